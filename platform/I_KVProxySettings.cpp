/*
 * Returns the installed proxy reader, kept as a plain pointer that is not deleted here, or a
 * static system reader while none is installed.
 */
#include "platform/I_KVProxySettings.h"

#include "platform/C_KVSystemProxySettings.h"

#include <atomic>

namespace {
std::atomic<I_KVProxySettings*> g_proxySettings { nullptr };
}

I_KVProxySettings* GetProxySettings()
{
    static C_KVSystemProxySettings system;
    I_KVProxySettings* settings = g_proxySettings.load();
    return settings ? settings : &system;
}

void SetProxySettings(I_KVProxySettings* settings)
{
    g_proxySettings.store(settings);
}
