// Registers the builders of this library's serialisable types with the object factory. Called by the
// application and by tests before any record text is rebuilt; a builder left to a static initialiser
// would be dropped by the linker with the unused object file of a static library.
#pragma once

void RegisterDataTypes();
