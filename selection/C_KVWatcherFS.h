// The change watcher of the client: one pipe reader per watched drive, whose lines it wraps into
// change notices for the notification filter, on the thread that created it.
#pragma once

#include "data/I_KVWatchFileSystem.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

class C_KVDirectoryWatcher;

class C_KVWatcherFS : public QObject, public I_KVWatchFileSystem
{
    Q_OBJECT

public:
    C_KVWatcherFS();
    // Shuts and deletes every reader; no notice is handed on afterwards.
    ~C_KVWatcherFS() override;
    C_KVWatcherFS(const C_KVWatcherFS&) = delete;
    C_KVWatcherFS& operator=(const C_KVWatcherFS&) = delete;

    bool Init(I_KVNotifier* notifier) override;
    // A reader per drive not watched yet; drives left out keep theirs. The readers are children of
    // the watcher set.
    void SetDrive(const QStringList& drives) override;
    void Start() override;
    void Stop() override;

private slots:
    void Renamed(const QString& path, const QString& newPath);
    void Added(const QString& path);
    void Removed(const QString& path);
    void Modified(const QString& path);

private:
    void Hand(int32_t kind, const QString& path, const QString& secondPath);

    QHash<QString, C_KVDirectoryWatcher*> m_readers;
    I_KVNotifier* m_notifier = nullptr;
    bool m_started = false;
};
