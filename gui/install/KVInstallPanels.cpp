#include "gui/install/KVInstallPanels.h"

#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupConfigPanelBehavior.h"
#include "gui/install/C_KVBackupInstallMonoSessionBehavior.h"
#include "gui/install/C_KVBackupInstallMonoSessionPanel.h"
#include "gui/install/C_KVBackupInstallMultiBehavior.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/KVShellPanels.h"

namespace kvinstall {

namespace {

template <typename Panel, typename Controller> s_KVShellPanelPair MakeWizard(C_KVBackupBehaviorManager* manager)
{
    auto* controller = new Controller;
    auto* panel = new Panel;
    panel->m_behavior = controller;
    controller->m_panel = panel;
    controller->m_manager = manager;
    return { panel, controller };
}

// The deployment's install mode picks the wizard; a mode without one builds no install pair.
s_KVShellPanelPair MakeInstallPair(C_KVBackupBehaviorManager* manager)
{
    switch (C_KVBackupBehaviorManager::InstallMode()) {
    case 2:
        return MakeWizard<C_KVBackupInstallMultiPanel, C_KVBackupInstallMultiBehavior>(manager);
    case 1:
        return MakeWizard<C_KVBackupInstallMonoSessionPanel, C_KVBackupInstallMonoSessionBehavior>(manager);
    default:
        return {};
    }
}

} // namespace

void RegisterPanels()
{
    kvshell::SetPanelMaker(KVGUITYPE_CONFIG, [](C_KVBackupBehaviorManager* manager) {
        auto* controller = new C_KVBackupConfigPanelBehavior;
        auto* panel = new C_KVBackupConfigPanel;
        controller->m_panel = panel;
        controller->m_manager = manager;
        s_KVShellPanelPair pair;
        pair.panel = panel;
        pair.behavior = controller;
        return pair;
    });
    kvshell::SetPanelMaker(KVGUITYPE_INSTALL, MakeInstallPair);
}

} // namespace kvinstall
