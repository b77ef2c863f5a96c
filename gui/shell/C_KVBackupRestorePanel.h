// The restore tab's panel as the shell needs it until the tab itself comes.
#pragma once

#include "gui/shell/C_KVBackupSaveRestoPanel.h"

class C_KVBackupRestorePanel : public C_KVBackupSaveRestoPanel
{
    Q_OBJECT
public:
    C_KVBackupRestorePanel();

    // The tab's floating popup; the window closes it when it hides itself.
    void PopupShow() { }
    void PopupHide() { }
};
