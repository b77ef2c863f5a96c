// Registers the Backup and Restore tabs with the shell's maker table.
#pragma once

namespace kvbackup {

void RegisterPanels();

} // namespace kvbackup
