// What the shell asks of the Backup and Restore tab controllers: the view they drive.
#pragma once

class I_KVBackupTab;

class I_KVBackupTabBehavior
{
public:
    virtual ~I_KVBackupTabBehavior() = default;
    // Null before the pair is linked.
    virtual I_KVBackupTab* GetTab() const = 0;
};
