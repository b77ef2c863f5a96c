#include "gui/backup/C_KVBackupRestorePanelBehavior.h"

#include "gui/backup/C_KVBackupSaveRestoPanel.h"

C_KVBackupRestorePanelBehavior::C_KVBackupRestorePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_RESTORE)
{
}

void C_KVBackupRestorePanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_RESTORE);
}
