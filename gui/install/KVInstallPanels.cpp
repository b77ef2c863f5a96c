/*
 * Plugs the wizards, the Settings tab and the login dialog into the shell, which knows them only
 * through maker functions. RegisterPanels fills the tables; the behaviour manager later asks them
 * for a maker and calls it with itself as argument.
 */
#include "gui/install/KVInstallPanels.h"

#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupConfigPanelBehavior.h"
#include "gui/install/C_KVBackupInstallMonoSessionBehavior.h"
#include "gui/install/C_KVBackupInstallMonoSessionPanel.h"
#include "gui/install/C_KVBackupInstallMultiBehavior.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVBackupInstallTovelPanel.h"
#include "gui/install/C_KVBackupInstallTovelPanelBehavior.h"
#include "gui/install/C_KVBackupLoginDlg.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/KVShellLogin.h"
#include "gui/shell/KVShellPanels.h"

namespace kvinstall {

namespace {

// The deployment's install mode picks the wizard; a mode without one builds no install pair.
s_KVShellPanelPair MakeInstallPair(C_KVBackupBehaviorManager* manager)
{
    // Read when the pair is made, not at registration. An empty option gives mode 2, the multi
    // wizard.
    switch (C_KVBackupBehaviorManager::InstallMode()) {
    case 2:
        return kvshell::MakePanelPair<C_KVBackupInstallMultiPanel, C_KVBackupInstallMultiBehavior>(manager);
    case 1:
        return kvshell::MakePanelPair<C_KVBackupInstallMonoSessionPanel, C_KVBackupInstallMonoSessionBehavior>(manager);
    case 0:
        return kvshell::MakePanelPair<C_KVBackupInstallTovelPanel, C_KVBackupInstallTovelPanelBehavior>(manager);
    default:
        return {};
    }
}

} // namespace

// Has to run before the manager creates its panels: a type without a maker at that moment is only
// reported as an error and gets no panel.
void RegisterPanels()
{
    kvshell::SetPanelMaker(
        KVGUITYPE_CONFIG, &kvshell::MakePanelPair<C_KVBackupConfigPanel, C_KVBackupConfigPanelBehavior>);
    kvshell::SetPanelMaker(KVGUITYPE_INSTALL, MakeInstallPair);
    // Each call builds a new dialog.
    kvshell::SetLoginDialogMaker([](QWidget* parent, C_KVBackupGUI* gui, s_KVLoginInfo* record) -> QDialog* {
        return new C_KVBackupLoginDlg(parent, gui, record);
    });
}

} // namespace kvinstall
