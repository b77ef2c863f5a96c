// The change watcher comes from the selection layer, which sits above the vaults: it installs its
// maker here at start-up, and a meta vault built with change watching asks for one.
#pragma once

class I_KVWatchFileSystem;

// A new watcher, owned by the caller.
using KVWatcherMaker = I_KVWatchFileSystem* (*)();

// Installs (or, with null, removes) the maker; safe against concurrent readers.
void SetWatcherMaker(KVWatcherMaker maker);
KVWatcherMaker GetWatcherMaker();
