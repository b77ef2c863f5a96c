#include "gui/install/C_KVBackupInstallPanelBehavior.h"

#include "gui/install/C_KVBackupInstallPanel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"

C_KVBackupInstallPanelBehavior::C_KVBackupInstallPanelBehavior()
    : C_KVBackupPanelBehavior(KVGUITYPE_INSTALL)
{
}

void C_KVBackupInstallPanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (!m_panel)
        return;
    m_panel->setVisible(state == KVGUISTATE_INSTALL);
    m_panel->setEnabled(state == KVGUISTATE_INSTALL);
}

void C_KVBackupInstallPanelBehavior::SetInitState(e_KVStart start)
{
    if (m_panel)
        m_panel->SetInitState(start);
    // Only the user can go on from here: a window left hidden or minimised would hide the wizard.
    if (m_manager && m_manager->GetMainWindow())
        m_manager->GetMainWindow()->ShowGUI();
}

void C_KVBackupInstallPanelBehavior::SetInstallMessageError(e_KVStart start)
{
    if (m_panel)
        m_panel->SetInstallMessageError(start);
}
