/*
 * Ties the shared tab controller to the restore kind and state.
 */
#include "gui/shell/C_KVBackupRestorePanelBehavior.h"

C_KVBackupRestorePanelBehavior::C_KVBackupRestorePanelBehavior()
    : C_KVBackupSaveRestoPanelBehavior(KVGUITYPE_RESTORE, KVGUISTATE_RESTORE)
{
}
