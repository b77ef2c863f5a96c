// The Settings tab's controller: shows the tab in the settings state and passes the main panel's
// free-space checks on to its status box. The tab connects itself to the behaviours.
#pragma once

#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/shell/I_KVConfigPanelBehavior.h"

#include <QObject>

class C_KVBackupBehaviorManager;
class C_KVBackupConfigPanel;

class C_KVBackupConfigPanelBehavior : public QObject, public C_KVBackupPanelBehavior, public I_KVConfigPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupConfigPanelBehavior();

    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }
    void WarningPanelConfigStatusBox(bool warning) override;
    void SavePanelConfig();
    void LoadPanelConfig();

    C_KVBackupConfigPanel* m_panel = nullptr;
    C_KVBackupBehaviorManager* m_manager = nullptr;
};
