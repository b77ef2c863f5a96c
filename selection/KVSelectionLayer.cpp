#include "selection/KVSelectionLayer.h"

#include "selection/C_KVWatcherFS.h"
#include "vault/KVWatcherHook.h"

namespace {
I_KVWatchFileSystem* MakeWatcher()
{
    return new C_KVWatcherFS;
}
} // namespace

void KVInstallSelectionLayer()
{
    SetWatcherMaker(&MakeWatcher);
}
