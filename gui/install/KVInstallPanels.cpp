#include "gui/install/KVInstallPanels.h"

#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupConfigPanelBehavior.h"
#include "gui/shell/KVShellPanels.h"

namespace kvinstall {

void RegisterPanels()
{
    // Each wizard and the Settings tab add their maker here as they replace the shell's own panel.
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
}

} // namespace kvinstall
