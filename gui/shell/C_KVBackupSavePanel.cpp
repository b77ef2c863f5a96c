/*
 * Gives the shared tab panel the backup tab's object name and translated caption.
 */
#include "gui/shell/C_KVBackupSavePanel.h"

C_KVBackupSavePanel::C_KVBackupSavePanel()
    : C_KVBackupSaveRestoPanel("IDPANEL_SAVE", tr("Backup"))
{
}
