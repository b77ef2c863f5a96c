// Registers the install wizards and the Settings tab with the shell's maker table.
#pragma once

namespace kvinstall {

void RegisterPanels();

} // namespace kvinstall
