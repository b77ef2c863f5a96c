#include "gui/install/KVInstallPanels.h"

#include "gui/shell/KVShellPanels.h"

namespace kvinstall {

void RegisterPanels()
{
    // Each wizard and the Settings tab add their maker here as they replace the shell's own panel.
}

} // namespace kvinstall
