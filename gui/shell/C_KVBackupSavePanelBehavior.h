// The backup tab's controller as the shell needs it until the tab itself comes.
#pragma once

#include "gui/shell/C_KVBackupSaveRestoPanelBehavior.h"

class C_KVBackupSavePanelBehavior : public C_KVBackupSaveRestoPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupSavePanelBehavior();

    // The size of the uploads still waiting and, through count, their number.
    quint64 QueueGetPendingSize(int& count) const;
};
