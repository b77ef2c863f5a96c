// What a category tile asks of the tab view that holds it: the Backup tab restarts its backup timer
// after a selection change, the Restore tab refreshes its restore button and its settings line.
#pragma once

class I_KVBackupTileHost
{
public:
    virtual ~I_KVBackupTileHost() = default;
    virtual void ActivateBackupTimer() = 0;
    virtual void EnableRestoreButton() = 0;
    virtual void InitRestoConfig() = 0;
};
