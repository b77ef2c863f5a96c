/*
 * Shows the settings panel in the CONFIG state and in state 0, hides it in the others, and passes
 * the space warning on; without a panel both calls do nothing.
 */
#include "gui/shell/C_KVBackupConfigPanelBehavior.h"

#include "gui/shell/C_KVBackupConfigPanel.h"

C_KVBackupConfigPanelBehavior::C_KVBackupConfigPanelBehavior()
    : C_KVBackupPanelBehavior(KVGUITYPE_CONFIG)
{
}

void C_KVBackupConfigPanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_CONFIG || int(state) == 0);
}

void C_KVBackupConfigPanelBehavior::WarningPanelConfigStatusBox(bool warn)
{
    if (m_panel)
        m_panel->ShowSpaceWarning(warn);
}
