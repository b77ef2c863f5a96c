// The machine key text that binds version-3 crypt buffers to this computer. The system-information code
// that derives it from the hardware installs its source here, so the buffer format needs nothing above it.
#pragma once

#include <QString>

using KVMachineKeySource = QString (*)();

// Installs (or, with null, removes) the process-wide source; safe against concurrent readers.
void SetMachineKeySource(KVMachineKeySource source);
// The installed source's text; "" while none is installed.
QString GetCryptMachineKey();
