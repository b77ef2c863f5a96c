// The process-wide settings of processor-use regulation: the share the engine means to stay under
// and the measuring period. On this platform they are only kept: no timer runs, nothing is measured.
#pragma once

#include <QtGlobal>

typedef void (*KVCPUUsageCallback)(quint32 percent, quint32 target);

class C_KVCPUUsage
{
public:
    // Resets every shared value: target 20, tick 0, timer stopped, no callback.
    C_KVCPUUsage();

    // Kept unless the timer runs (it never does here).
    static void SetTimerTick(quint32 milliseconds);
    // Starts only with a timer identifier, which this platform never has.
    static void StartTimer();
    static void StopTimer();
    static void ComputeCPUUsage();
    static void SetCallback(KVCPUUsageCallback callback);
    // Stores the target and logs it.
    static void SetTargetPercent(quint32 percent);

    static quint32 GetTargetPercent() { return s_targetPercent; }
    static quint32 GetTimerTick() { return s_timerTick; }
    static bool IsTimerStarted() { return s_timerStarted; }

private:
    static quint32 s_targetPercent;
    static quint32 s_timerTick;
    static qint32 s_timerId;
    static bool s_timerStarted;
    static qint32 s_globalIdle;
    static qint32 s_globalSystem;
    static qint32 s_globalKernel;
    static qint32 s_threadsSystem;
    static qint32 s_threadsKernel;
    static KVCPUUsageCallback s_callback;
};
