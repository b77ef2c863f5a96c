#include "gui/shell/C_KVBackupInstallPanelBehavior.h"

#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupInstallPanel.h"

C_KVBackupInstallPanelBehavior::C_KVBackupInstallPanelBehavior()
    : C_KVBackupPanelBehavior(KVGUITYPE_INSTALL)
{
}

void C_KVBackupInstallPanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_INSTALL);
}

void C_KVBackupInstallPanelBehavior::SetInitState(e_KVStart start)
{
    if (m_panel)
        m_panel->SetInitState(start);
    // The wizard is what a new user must see: nothing else shows the window before a normal start.
    if (m_manager && m_manager->GetMainWindow())
        m_manager->GetMainWindow()->ShowGUI();
}

void C_KVBackupInstallPanelBehavior::SetInstallMessageError(e_KVStart start)
{
    if (m_panel)
        m_panel->SetInstallMessageError(start);
}
