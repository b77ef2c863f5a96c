// The interface's mirror of where restored data goes (the original places or one chosen folder)
// and what happens to local files that exist already; kept in the engine's settings through the
// Conf behaviour, sent only by Save.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>
#include <QString>

enum e_KVBackupRestoreConf : int {
    KVRESTORECONF_ORIGIN = 0,
    KVRESTORECONF_FOLDER = 1,
};

class C_KVBackupRestoreConf : public QObject
{
    Q_OBJECT
public:
    C_KVBackupRestoreConf();

    bool Load();
    bool Save();

    e_KVBackupRestoreConf GetRestoreState() const { return m_state; }
    void SetRestoreState(e_KVBackupRestoreConf state) { m_state = state; }
    e_KVRestoreOverwriteType GetLocalFilesState() const { return m_localFiles; }
    void SetLocalFilesState(e_KVRestoreOverwriteType state) { m_localFiles = state; }
    // Empty while restoring to the original places, though the folder is kept.
    QString GetRestoreToPath() const { return m_state == KVRESTORECONF_FOLDER ? m_path : QString(); }
    void SetRestoreToPath(const QString& path) { m_path = path; }

signals:
    void ConfUpdate();

private slots:
    void ConfUpdate_Restore(bool toOrigin, const QString& path, e_KVRestoreOverwriteType mode, bool mailToOrigin);

private:
    e_KVBackupRestoreConf m_state = KVRESTORECONF_ORIGIN;
    e_KVRestoreOverwriteType m_localFiles = KVRESTORE_KEEP_RECENT;
    QString m_path;
};
