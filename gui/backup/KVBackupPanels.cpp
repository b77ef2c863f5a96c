/*
 * Gives the shell the functions that make the two tabs with their controllers and the
 * insufficient-space dialog. RegisterPanels only hands over makers and builds no widget itself, so
 * it has to run before the shell needs one of them.
 */
#include "gui/backup/KVBackupPanels.h"

#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/shell/I_KVBackupWarningDlg.h"
#include "gui/shell/KVShellPanels.h"

namespace kvbackup {

void RegisterPanels()
{
    kvshell::SetPanelMaker(KVGUITYPE_SAVE, &kvshell::MakePanelPair<C_KVBackupSavePanel, C_KVBackupSavePanelBehavior>);
    kvshell::SetPanelMaker(
        KVGUITYPE_RESTORE, &kvshell::MakePanelPair<C_KVBackupRestorePanel, C_KVBackupRestorePanelBehavior>);
    // Returned as the interface, so the caller needs no concrete dialog type; a non-null parent
    // owns the new dialog as it would any Qt child.
    kvshell::SetWarningDialogMaker(
        [](QWidget* parent, C_KVBackupGUI* gui, unsigned long long quota, unsigned long long used,
            unsigned long long free, unsigned long long queueSize, int queueCount) -> I_KVBackupWarningDlg* {
            return new C_KVBackupWarningDlg(parent, gui, quota, used, free, queueSize, queueCount);
        });
}

} // namespace kvbackup
