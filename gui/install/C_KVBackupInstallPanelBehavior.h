// The base of the install wizards' controllers: hands the engine's start result on to its panel,
// shows the panel in the install state, and carries the re-login flag of the behaviour manager.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/shell/I_KVInstallController.h"

#include <QObject>

class C_KVBackupBehaviorManager;
class C_KVBackupInstallPanel;

class C_KVBackupInstallPanelBehavior : public QObject, public C_KVBackupPanelBehavior, public I_KVInstallController
{
    Q_OBJECT
public:
    C_KVBackupInstallPanelBehavior();

    // Visible and enabled in the install state, hidden and disabled otherwise.
    void SetState(E_KVBackupGUIState state) override;
    bool Init() override = 0;
    void SetInitState(e_KVStart start) override;
    void SetInstallMessageError(e_KVStart start) override;
    void SetReloginPending(bool pending) override { m_relogin = pending; }
    void ResetSizeAndNb() { }

    C_KVBackupBehaviorManager* m_manager = nullptr;
    s_KVLoginInfo m_login;
    C_KVBackupInstallPanel* m_panel = nullptr;
    bool m_relogin = false;
};
