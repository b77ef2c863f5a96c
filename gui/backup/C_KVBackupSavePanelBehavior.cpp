#include "gui/backup/C_KVBackupSavePanelBehavior.h"

#include "gui/backup/C_KVBackupSaveRestoPanel.h"

C_KVBackupSavePanelBehavior::C_KVBackupSavePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_SAVE)
{
}

void C_KVBackupSavePanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_BACKUP);
}

quint64 C_KVBackupSavePanelBehavior::QueueGetPendingSize(int& count) const
{
    count = 0;
    return 0;
}
