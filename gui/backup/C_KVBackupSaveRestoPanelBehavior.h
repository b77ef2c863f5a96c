// The controller base of the Backup and Restore tabs: the link to the interface's behaviour
// manager, one selection mirror per category, whether anything at all is selected, and the browse
// dialog of what the backup holds.
#pragma once

#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/shell/C_KVBackupPanelBehavior.h"
#include "gui/shell/I_KVBackupTabBehavior.h"
#include "selection/C_KVBackupSelection.h"

#include <QHash>
#include <QPointer>

class C_KVBackupBehaviorManager;
class C_KVBackupGUI;
class C_KVBackupSaveRestoPanel;

class C_KVBackupSaveRestoPanelBehavior : public C_KVBackupPanelBehavior, public I_KVBackupTabBehavior
{
public:
    explicit C_KVBackupSaveRestoPanelBehavior(E_KVBackupGUIType type);
    ~C_KVBackupSaveRestoPanelBehavior() override = default;

    // True when no category 0 to 4 selects anything; a missing mirror ends the test with true.
    bool IsSelectionEmpty() const;
    // The "Files in Backup" dialog, after a waiting message while it reads the backup.
    void ShowSavedFilesDialog(C_KVBackupGUI* gui);

    I_KVBackupTab* GetTab() const override;

    C_KVBackupBehaviorManager* m_manager = nullptr;
    C_KVBackupSaveRestoPanel* m_panel = nullptr;
    // Made by the tab's controller and handed to the tiles, which delete them: kept, never deleted here.
    // Guarded, so a mirror its tile has deleted reads as missing rather than dangling.
    QHash<e_KVBackupCategory, QPointer<C_KVBackupCategoryConf>> m_categoryConf;
};
