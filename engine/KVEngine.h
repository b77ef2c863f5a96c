// The engine's entry points for the application shell: InitCore builds the engine (centre, core, meta
// vault, behaviour manager), StartCore starts it, ShutCore stops and deletes it in reverse order.
#pragma once

#include <QString>

class C_KVMetaVault;
class I_KVBehaviorManager;

// Main thread. The customisation folder holds the core options (empty: the application folder).
// False when the start cannot go on: no valid core options, or another engine runs on the same data.
bool InitCore(const QString& customisationFolder);
// False when there is no core.
bool StartCore();
// Stops and deletes everything InitCore built. After a start refused because another engine runs,
// the settings file is left exactly as the running engine keeps it.
void ShutCore();

// Null without a behaviour layer and from the moment ShutCore begins.
I_KVBehaviorManager* GetBehaviorManager();
// Null before InitCore and after ShutCore.
C_KVMetaVault* GetEngineMetaVault();

// The banners of the three entry points in the log.
QString KVCoreBanner(const char* step);
