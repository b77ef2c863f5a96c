#include "gui/backup/KVBackupPanels.h"

#include "gui/shell/KVShellPanels.h"

namespace kvbackup {

void RegisterPanels()
{
    // Each tab adds its maker here as it replaces the shell's own panel.
}

} // namespace kvbackup
