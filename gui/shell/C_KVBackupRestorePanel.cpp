/*
 * Gives the shared tab panel the restore tab's object name and translated caption.
 */
#include "gui/shell/C_KVBackupRestorePanel.h"

C_KVBackupRestorePanel::C_KVBackupRestorePanel()
    : C_KVBackupSaveRestoPanel("IDPANEL_RESTORE", tr("Restore"))
{
}
