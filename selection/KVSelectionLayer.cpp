#include "selection/KVSelectionLayer.h"

#include "data/KVSelectionMaker.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/C_KVWatcherFS.h"
#include "vault/KVWatcherHook.h"

namespace {
I_KVWatchFileSystem* MakeWatcher()
{
    return new C_KVWatcherFS;
}

I_KVDataInfoSelection* MakeSelection()
{
    return new C_KVDataInfoSelection;
}
} // namespace

bool KVInstallSelectionLayer()
{
    SetWatcherMaker(&MakeWatcher);
    return SetDataInfoSelectionMaker(&MakeSelection);
}
