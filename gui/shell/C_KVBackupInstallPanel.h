// The base of the install wizards' panels: each opens at the page for an engine start result and
// shows the message line for it.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;

class C_KVBackupInstallPanel : public C_KVPanel
{
    Q_OBJECT
public:
    C_KVBackupInstallPanel() = default;

    virtual bool Init(C_KVBackupGUI* gui) = 0;
    virtual void LoadPanelConfig() { }
    virtual void SetInitState(e_KVStart start) = 0;
    virtual void SetInstallMessageError(e_KVStart start) = 0;
};
