/*
 * Turns a request into a systemctl call behind a process-wide switch that starts off.
 */
#include "platform/C_KVSystemdPower.h"

#include <QProcess>

#include <atomic>

namespace {
std::atomic<bool> g_real { false };
}

void C_KVSystemdPower::SetRealRequests(bool on)
{
    g_real.store(on);
}

bool C_KVSystemdPower::RealRequests()
{
    return g_real.load();
}

I_KVSystemPower::e_Result C_KVSystemdPower::Request(e_Action action)
{
    if (!RealRequests())
        return REQUEST_NOT_ARMED;
    const QString verb = action == ACTION_RESTART ? "reboot" : "poweroff";
    // Blocks until systemctl ends; a failed start or a crash gives a negative code and so counts
    // as REQUEST_FAILED.
    return QProcess::execute("systemctl", { verb }) == 0 ? REQUEST_SENT : REQUEST_FAILED;
}
