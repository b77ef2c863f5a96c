#include "selection/KVSelectionLayer.h"

#include "selection/C_KVWatcherFS.h"
#include "vault/KVSelectionParts.h"

namespace {
I_KVWatchFileSystem* MakeWatcher()
{
    return new C_KVWatcherFS;
}
} // namespace

// Every part the selection layer gives is filled in here.
bool KVInstallSelectionLayer()
{
    s_KVSelectionParts parts;
    parts.makeWatcher = &MakeWatcher;
    return KVInstallSelectionParts(parts);
}
