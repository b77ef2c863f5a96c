// Registers the builders of this library's serialisable types with the object factory. Called by the
// application and by tests before any record text is rebuilt; a builder left to a static initialiser
// would be dropped by the linker with the unused object file of a static library.
#pragma once

void RegisterDataTypes();

class I_KVDataInfo;
class QString;
// The item record of a text read back from a queue or a record file; null for a text that is no
// record. A container text is refused before anything is built: making one opens, and may create,
// the record file its text names.
I_KVDataInfo* KVRebuildDataInfo(const QString& text);
