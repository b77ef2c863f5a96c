/*
 * Forwards state changes, space warnings and load and save calls to the tab's widget, and does
 * nothing while m_panel is null.
 */
#include "gui/install/C_KVBackupConfigPanelBehavior.h"

#include "gui/install/C_KVBackupConfigPanel.h"

C_KVBackupConfigPanelBehavior::C_KVBackupConfigPanelBehavior()
    : C_KVBackupPanelBehavior(KVGUITYPE_CONFIG)
{
}

void C_KVBackupConfigPanelBehavior::SetState(E_KVBackupGUIState state)
{
    // State 0 shows the tab as well as KVGUISTATE_CONFIG does; other values hide it.
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_CONFIG || int(state) == 0);
}

void C_KVBackupConfigPanelBehavior::WarningPanelConfigStatusBox(bool warning)
{
    if (m_panel)
        m_panel->WarningStatusBox(warning);
}

void C_KVBackupConfigPanelBehavior::SavePanelConfig()
{
    if (m_panel)
        m_panel->SavePanelConfig();
}

void C_KVBackupConfigPanelBehavior::LoadPanelConfig()
{
    if (m_panel)
        m_panel->LoadPanelConfig();
}
