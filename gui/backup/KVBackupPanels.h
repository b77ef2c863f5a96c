// Registers the Backup and Restore tabs and the insufficient-space dialog with the shell.
#pragma once

namespace kvbackup {

void RegisterPanels();

} // namespace kvbackup
