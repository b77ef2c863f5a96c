// The backup tab's panel as the shell needs it until the tab itself comes.
#pragma once

#include "gui/shell/C_KVBackupSaveRestoPanel.h"

class C_KVBackupSavePanel : public C_KVBackupSaveRestoPanel
{
    Q_OBJECT
public:
    C_KVBackupSavePanel();
};
