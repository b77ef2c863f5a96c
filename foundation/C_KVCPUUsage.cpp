/*
 * Keeps the regulation settings in static members, so a change through any caller holds for the
 * whole process. Building an object puts them back to their defaults; settings made before that
 * are lost.
 */
#include "foundation/C_KVCPUUsage.h"

#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

quint32 C_KVCPUUsage::s_targetPercent = 20;
quint32 C_KVCPUUsage::s_timerTick = 0;
qint32 C_KVCPUUsage::s_timerId = 0;
bool C_KVCPUUsage::s_timerStarted = false;
qint32 C_KVCPUUsage::s_globalIdle = 0;
qint32 C_KVCPUUsage::s_globalSystem = 0;
qint32 C_KVCPUUsage::s_globalKernel = 0;
qint32 C_KVCPUUsage::s_threadsSystem = 0;
qint32 C_KVCPUUsage::s_threadsKernel = 0;
KVCPUUsageCallback C_KVCPUUsage::s_callback = nullptr;

C_KVCPUUsage::C_KVCPUUsage()
{
    s_globalIdle = 0;
    s_globalSystem = 0;
    s_globalKernel = 0;
    s_threadsSystem = 0;
    s_threadsKernel = 0;
    s_timerId = 0;
    s_timerTick = 0;
    s_timerStarted = false;
    s_callback = nullptr;
    s_targetPercent = 20;
}

void C_KVCPUUsage::SetTimerTick(quint32 milliseconds)
{
    // The period may change only while the timer is stopped.
    if (!s_timerStarted)
        s_timerTick = milliseconds;
}

void C_KVCPUUsage::StartTimer()
{
    // Zero stands for no timer, and then the started flag stays false.
    if (s_timerId != 0)
        s_timerStarted = true;
}

void C_KVCPUUsage::StopTimer() { }

void C_KVCPUUsage::ComputeCPUUsage() { }

void C_KVCPUUsage::SetCallback(KVCPUUsageCallback callback)
{
    s_callback = callback;
}

void C_KVCPUUsage::SetTargetPercent(quint32 percent)
{
    // Stored as given, with no upper bound applied; the range is the caller's to keep.
    s_targetPercent = percent;
    KVReport(" CPU set target percent -> " + IntToStr(percent) + "%", KVREPORT_PRIMARY, 1);
}
