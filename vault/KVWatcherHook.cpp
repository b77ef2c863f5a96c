/*
 * Holds one maker pointer in an atomic, so readers need no lock; null until set.
 */
#include "vault/KVWatcherHook.h"

#include <atomic>

namespace {
std::atomic<KVWatcherMaker> g_watcherMaker { nullptr };
} // namespace

void SetWatcherMaker(KVWatcherMaker maker)
{
    g_watcherMaker.store(maker);
}

KVWatcherMaker GetWatcherMaker()
{
    return g_watcherMaker.load();
}
