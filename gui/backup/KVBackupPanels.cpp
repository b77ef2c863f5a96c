#include "gui/backup/KVBackupPanels.h"

#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/shell/KVShellPanels.h"

namespace {

// The view and its controller, linked both ways and to the manager.
template <typename Panel, typename Controller> s_KVShellPanelPair MakePair(C_KVBackupBehaviorManager* manager)
{
    auto* panel = new Panel;
    auto* controller = new Controller;
    panel->m_behavior = controller;
    controller->m_panel = panel;
    controller->m_manager = manager;
    s_KVShellPanelPair pair;
    pair.panel = panel;
    pair.behavior = controller;
    return pair;
}

} // namespace

namespace kvbackup {

void RegisterPanels()
{
    kvshell::SetPanelMaker(KVGUITYPE_SAVE, &MakePair<C_KVBackupSavePanel, C_KVBackupSavePanelBehavior>);
    kvshell::SetPanelMaker(KVGUITYPE_RESTORE, &MakePair<C_KVBackupRestorePanel, C_KVBackupRestorePanelBehavior>);
}

} // namespace kvbackup
