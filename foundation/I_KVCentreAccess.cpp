/*
 * Keeps one process-wide centre pointer, swapped atomically; replacing it deletes nothing.
 */
#include "foundation/I_KVCentreAccess.h"

#include <atomic>

namespace {
std::atomic<I_KVCentreAccess*> g_access { nullptr };
}

void SetCentreAccess(I_KVCentreAccess* access)
{
    g_access.store(access);
}

I_KVCentreAccess* GetCentreAccess()
{
    return g_access.load();
}
