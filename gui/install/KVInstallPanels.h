// Registers the install wizards, the Settings tab and the re-login dialog with the shell's maker tables.
#pragma once

namespace kvinstall {

void RegisterPanels();

} // namespace kvinstall
