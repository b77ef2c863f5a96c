// The machine key text that binds version-3 crypt buffers to this computer. The core layer installs
// the source that derives it from the hardware (foundation/KVCoreParts.h), so the buffer format
// needs nothing above it.
#pragma once

#include <QString>

using KVMachineKeySource = QString (*)();

// A replacement source for tests and benchmarks: while one is set (not null) it wins over the
// installed one. Safe against concurrent readers.
void SetMachineKeySource(KVMachineKeySource source);
// The source's text; "", with an error line, while neither a replacement nor the core layer's source
// is there.
QString GetCryptMachineKey();
