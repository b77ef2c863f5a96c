// What the engine takes from the behaviour layer above it: the maker of the core-side behaviour
// manager. The behaviour layer installs it with its install call before InitCore; until that layer
// exists, InitCore installs the engine's parts itself with no maker, and the engine runs without
// behaviours (the hand-overs to them are logged and skipped).
#pragma once

class I_KVBehaviorManager;

// A new behaviour manager owned by the caller.
using KVBehaviorManagerMaker = I_KVBehaviorManager* (*)();

struct s_KVEngineParts {
    KVBehaviorManagerMaker makeBehaviorManager = nullptr;
};

// False, with an error line, when installed twice or before the selection layer.
bool KVInstallEngineParts(const s_KVEngineParts& parts);
// Null until installed.
const s_KVEngineParts* KVGetEngineParts();
// For tests and the end of the process.
void KVUninstallEngineParts();

// Installs, in layer order, every layer below the engine and the engine's own parts, each unless it
// is installed already (a program may install some of them itself). False when one of them fails.
bool KVInstallEngineLayers();
