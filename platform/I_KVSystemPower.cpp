/*
 * Routes power requests to the installed control, or to one static system control for as long as
 * the atomic pointer is null.
 */
#include "platform/I_KVSystemPower.h"

#include "platform/C_KVSystemdPower.h"

#include <atomic>

namespace {
std::atomic<I_KVSystemPower*> g_power { nullptr };
}

I_KVSystemPower* GetSystemPower()
{
    static C_KVSystemdPower system;
    I_KVSystemPower* power = g_power.load();
    return power ? power : &system;
}

void SetSystemPower(I_KVSystemPower* power)
{
    g_power.store(power);
}
