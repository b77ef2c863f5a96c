// The restore tab's controller as the shell needs it until the tab itself comes.
#pragma once

#include "gui/shell/C_KVBackupSaveRestoPanelBehavior.h"

class C_KVBackupRestorePanelBehavior : public C_KVBackupSaveRestoPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupRestorePanelBehavior();
};
