// The base of the install wizards' controllers: forwards the engine's start result to its panel and
// carries the re-login flag the behaviour manager sets around its log-in dialog.
#pragma once

#include "gui/shell/C_KVBackupPanelBehavior.h"

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBackupBehaviorManager;
class C_KVBackupInstallPanel;

class C_KVBackupInstallPanelBehavior : public QObject, public C_KVBackupPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupInstallPanelBehavior();

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }
    void SetInitState(e_KVStart start);
    void SetInstallMessageError(e_KVStart start);

    C_KVBackupInstallPanel* m_panel = nullptr;
    C_KVBackupBehaviorManager* m_manager = nullptr;
    // Set while the manager's log-in dialog signs in again: its answer is not the wizard's.
    bool m_relogin = false;
};
