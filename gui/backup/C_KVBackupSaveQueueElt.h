// One entry of the Backup tab's upload log, with its state: announced (pending), uploading, then
// added (updated for an item the service held in another state) or skipped.
#pragma once

#include <QDateTime>
#include <QString>

enum e_KVBackupSaveState : int {
    KVSAVESTATE_UPLOADING = 0,
    KVSAVESTATE_UPDATED = 1,
    KVSAVESTATE_ADDED = 2,
    KVSAVESTATE_PENDING = 3,
    KVSAVESTATE_SKIPPED = 4,
};

struct st_BackupSaveQueueElt {
    // Never 0.
    quint64 id = 0;
    // As announced; the size the upload reported once it ended.
    quint64 size = 0;
    long root = 0;
    e_KVBackupSaveState state = KVSAVESTATE_PENDING;
    // The upload replaces a state the service holds: it ends updated, not added.
    bool update = false;
    QString name;
    // Added, then started, then ended.
    QDateTime date;
};
