// Installs what the core gives the foundation below it: the bus command buffer and the machine key
// of version-3 crypt buffers. The first install call of a program, before the service layer's.
#pragma once

// False, with an error line, when called twice.
bool KVInstallCoreLayer();
