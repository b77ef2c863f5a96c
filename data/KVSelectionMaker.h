// The selection comes from the selection layer, which sits above the records: it installs its maker
// here at start-up, and the multi-selections and strategies of this layer ask for selections.
#pragma once

class I_KVDataInfoSelection;

// A new empty selection, owned by the caller.
using KVDataInfoSelectionMaker = I_KVDataInfoSelection* (*)();

// Installs the maker; a second maker is refused (error line, false). Null removes it (true).
bool SetDataInfoSelectionMaker(KVDataInfoSelectionMaker maker);
// A new selection; null, with an error line, while no maker is installed.
I_KVDataInfoSelection* NewDataInfoSelection();
