/*
 * Keeps one process-wide registry pointer in an atomic; it is never deleted here.
 */
#include "data/I_KVMetaVaultInfo.h"

#include <atomic>

namespace {
std::atomic<I_KVMetaVaultInfo*> g_registry { nullptr };
}

void KVSetMetaVaultInfo(I_KVMetaVaultInfo* registry)
{
    g_registry.store(registry);
}

I_KVMetaVaultInfo* KVGetMetaVaultInfo()
{
    return g_registry.load();
}
