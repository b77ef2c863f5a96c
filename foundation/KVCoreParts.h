// What the lowest layer takes from the core above it: the maker of the bus command buffer and the
// hardware-derived machine key of version-3 crypt buffers. The core installs both at start-up with
// KVInstallCoreLayer(), before any other layer.
#pragma once

#include "foundation/I_KVCommand.h"
#include "foundation/KVMachineKey.h"

struct s_KVCoreParts {
    KVCommandMaker makeCommand = nullptr;
    KVMachineKeySource machineKey = nullptr;
};

// False, with an error line, when core parts are installed already.
bool KVInstallCoreParts(const s_KVCoreParts& parts);
// Null until installed.
const s_KVCoreParts* KVGetCoreParts();
// For tests and the end of the process.
void KVUninstallCoreParts();
