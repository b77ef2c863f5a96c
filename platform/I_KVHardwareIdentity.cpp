/*
 * Gives callers the installed identity or one shared system identity. Installing stores the bare
 * pointer, so the installer keeps the object alive.
 */
#include "platform/I_KVHardwareIdentity.h"

#include "platform/C_KVLinuxHardwareIdentity.h"

#include <atomic>

namespace {
std::atomic<I_KVHardwareIdentity*> g_identity { nullptr };
}

I_KVHardwareIdentity* GetHardwareIdentity()
{
    static C_KVLinuxHardwareIdentity system;
    I_KVHardwareIdentity* identity = g_identity.load();
    return identity ? identity : &system;
}

void SetHardwareIdentity(I_KVHardwareIdentity* identity)
{
    g_identity.store(identity);
}
