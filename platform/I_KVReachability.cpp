/*
 * Chooses between an installed reachability answer and a static system one on each call, so
 * callers that keep the pointer miss a later installation.
 */
#include "platform/I_KVReachability.h"

#include "platform/C_KVSocketReachability.h"

#include <atomic>

namespace {
std::atomic<I_KVReachability*> g_reachability { nullptr };
}

I_KVReachability* GetReachability()
{
    static C_KVSocketReachability system;
    I_KVReachability* reachability = g_reachability.load();
    return reachability ? reachability : &system;
}

void SetReachability(I_KVReachability* reachability)
{
    g_reachability.store(reachability);
}
