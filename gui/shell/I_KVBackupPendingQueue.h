// What the main controller asks of the Backup tab's controller before it compares the account's free
// space with what still waits for upload.
#pragma once

#include <QtGlobal>

class I_KVBackupPendingQueue
{
public:
    virtual ~I_KVBackupPendingQueue() = default;
    // The size of the uploads still waiting and, through count, their number.
    virtual quint64 QueueGetPendingSize(int& count) const = 0;
};
