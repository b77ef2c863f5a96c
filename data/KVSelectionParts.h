// What the records and the vaults take from the selection layer above them: the selection the
// multi-selections and strategies make, and the change watcher a meta vault makes when it watches
// the disk. The selection layer installs its parts once at start-up with KVInstallSelectionLayer(),
// after the vault layer.
#pragma once

class I_KVDataInfoSelection;
class I_KVWatchFileSystem;

// A new watcher, owned by the caller.
using KVWatcherMaker = I_KVWatchFileSystem* (*)();
// A new empty selection, owned by the caller.
using KVDataInfoSelectionMaker = I_KVDataInfoSelection* (*)();

struct s_KVSelectionParts {
    KVWatcherMaker makeWatcher = nullptr;
    KVDataInfoSelectionMaker makeSelection = nullptr;
};

// False, with an error line, when installed twice or before the vault layer.
bool KVInstallSelectionParts(const s_KVSelectionParts& parts);
// Null until installed.
const s_KVSelectionParts* KVGetSelectionParts();
// For tests and the end of the process.
void KVUninstallSelectionParts();

// The watcher maker; null while the selection layer is not installed.
KVWatcherMaker GetWatcherMaker();
