/*
 * Keeps one process-wide folders pointer, read and replaced atomically, without owning it.
 */
#include "foundation/I_KVCentreFolders.h"

#include <atomic>

namespace {
std::atomic<I_KVCentreFolders*> g_folders { nullptr };
}

void SetCentreFolders(I_KVCentreFolders* folders)
{
    g_folders.store(folders);
}

I_KVCentreFolders* GetCentreFolders()
{
    return g_folders.load();
}
