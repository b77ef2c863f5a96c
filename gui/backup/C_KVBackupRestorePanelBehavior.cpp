#include "gui/backup/C_KVBackupRestorePanelBehavior.h"

#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupSaveRestoPanel.h"

C_KVBackupRestorePanelBehavior::C_KVBackupRestorePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_RESTORE)
{
}

C_KVBackupRestorePanelBehavior::~C_KVBackupRestorePanelBehavior() = default;

C_KVBackupRestoreConf* C_KVBackupRestorePanelBehavior::GetRestoreConf()
{
    if (!m_restoreConf) {
        m_restoreConf = std::make_unique<C_KVBackupRestoreConf>();
        m_restoreConf->Load();
    }
    return m_restoreConf.get();
}

void C_KVBackupRestorePanelBehavior::SetState(E_KVBackupGUIState state)
{
    if (m_panel)
        m_panel->setVisible(state == KVGUISTATE_RESTORE);
}
