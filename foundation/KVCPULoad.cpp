#include "foundation/KVCPULoad.h"

#include "platform/I_KVProcessorTicks.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
struct s_LoadState {
    QMutex mutex;
    QVector<I_KVProcessorTicks::s_Ticks> kept;
    QVector<double> loads;
};

s_LoadState& State()
{
    static s_LoadState state;
    return state;
}

// Growth since the kept value; a counter that went back (a processor brought back online) counts whole.
quint64 Growth(quint64 now, quint64 kept)
{
    return now >= kept ? now - kept : now;
}
} // namespace

int GetCurrentCPUUsage()
{
    const I_KVProcessorTicks* source = GetProcessorTicks();
    int processors = source->ProcessorCount();
    if (processors <= 0)
        processors = 1;
    QVector<I_KVProcessorTicks::s_Ticks> now;
    if (!source->Read(now))
        return 0;
    // Never more processors than there are counters for.
    const int count = qMin(processors, now.size());
    if (count == 0)
        return 0;

    s_LoadState& state = State();
    QMutexLocker locker(&state.mutex);
    const bool haveKept = state.kept.size() == now.size();
    state.loads.resize(count);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        const I_KVProcessorTicks::s_Ticks& tick = now.at(i);
        const I_KVProcessorTicks::s_Ticks base = haveKept ? state.kept.at(i) : I_KVProcessorTicks::s_Ticks();
        const quint64 busy
            = Growth(tick.user, base.user) + Growth(tick.system, base.system) + Growth(tick.nice, base.nice);
        const quint64 idle = Growth(tick.idle, base.idle);
        // No tick at all since the last call: nothing ran, nothing to divide.
        state.loads[i] = busy + idle ? static_cast<double>(busy) / static_cast<double>(busy + idle) : 0.0;
        sum += state.loads.at(i);
    }
    state.kept = now;
    return static_cast<int>(sum / count * 100.0);
}
