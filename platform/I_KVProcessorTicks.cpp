/*
 * Holds the installed tick source in an atomic pointer; while that is null, callers get a system
 * source built on first use.
 */
#include "platform/I_KVProcessorTicks.h"

#include "platform/C_KVProcStatTicks.h"

#include <atomic>

namespace {
std::atomic<I_KVProcessorTicks*> g_ticks { nullptr };
}

I_KVProcessorTicks* GetProcessorTicks()
{
    static C_KVProcStatTicks system;
    I_KVProcessorTicks* ticks = g_ticks.load();
    return ticks ? ticks : &system;
}

void SetProcessorTicks(I_KVProcessorTicks* ticks)
{
    g_ticks.store(ticks);
}
