// The base of the install wizards' panels: each opens at the page for an engine start result and
// shows the message line for it.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;

class C_KVBackupInstallPanel : public C_KVPanel, public I_KVShellPanel
{
    Q_OBJECT
public:
    C_KVBackupInstallPanel() = default;

    virtual void SetInitState(e_KVStart start) = 0;
    virtual void SetInstallMessageError(e_KVStart start) = 0;
};
