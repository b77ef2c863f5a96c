// Every disk-mode record file of the process, by name: keeps objects over the same files coherent
// and writes back changes that have waited too long, from a flush thread of its own.
#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <mutex>

class C_KVDataInfoFile;

class C_KVDataInfoFileRegistry
{
public:
    static C_KVDataInfoFileRegistry& Instance();

    // The first registration starts the flush thread.
    void Register(C_KVDataInfoFile* file);
    // Waits until no thread works on the file on another's behalf any more.
    void Unregister(C_KVDataInfoFile* file);
    // Every object over name except self writes back (or drops, with discard) what it holds.
    void Sync(const C_KVDataInfoFile* self, const QString& name, bool discard);

private:
    C_KVDataInfoFileRegistry() = default;

    void Unpin(const QVector<C_KVDataInfoFile*>& files);
    // The flush thread: every half second, writes back the files whose changes have waited too long.
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_wake;
    QHash<QString, QVector<C_KVDataInfoFile*>> m_byName;
    bool m_started = false;
};
