// What the Settings tab's controller knows of the current backup set, for the dialogs of the tabs
// above the shell that must not include it.
#pragma once

#include "behavior/KVBridgeRecords.h"

class I_KVBackupSetHolder
{
public:
    virtual ~I_KVBackupSetHolder() = default;
    virtual s_KVBackupInfo CurrentBackupSet() const = 0;
};
