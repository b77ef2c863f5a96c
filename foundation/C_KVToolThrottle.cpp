/*
 * Turns the processor settings into a rhythm of sleeps: the constructor works out how many steps
 * pass between pauses and how long a pause is, and the increment operator counts steps and sleeps.
 */
#include "foundation/C_KVToolThrottle.h"

#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVShims.h"
#include "foundation/KVStringUtils.h"

#include <mutex>

namespace {
QString Setting(const QString& key)
{
    I_KVCentreAccess* access = GetCentreAccess();
    return access ? access->GetConfValue(key) : QString();
}

// "cpu_low" and "cpu_high" are read once per process.
struct Levels {
    int low = 10;
    int high = 100;
};

const Levels& ProcessLevels()
{
    static Levels levels;
    static std::once_flag once;
    std::call_once(once, [] {
        const int high = static_cast<int>(KVStrToInt(Setting("cpu_high")));
        const int low = static_cast<int>(KVStrToInt(Setting("cpu_low")));
        // Zero falls back to the default; low must not be 0, as the constructor divides by it.
        levels.high = high != 0 ? high : 100;
        levels.low = low != 0 ? low : 10;
    });
    return levels;
}
} // namespace

C_KVToolThrottle::C_KVToolThrottle(int steps, int basePause)
{
    const Levels& levels = ProcessLevels();
    const bool normal = StrToBool(Setting("normal_speed"));
    const int n = steps * (normal ? levels.low : levels.high);
    // One step at level 100 gives n = 100 and a pause every 2 steps; at level 10 it pauses on
    // every step.
    m_period = n <= 49 ? 1 : n / 50;
    // With low at 10, f is 5 and a base pause of 40 becomes 200; the factor is capped at 10.
    const float f = 50.0f / static_cast<float>(levels.low);
    m_pause = f < 10.0f ? static_cast<int>(static_cast<float>(basePause) * f) : basePause * 10;
}

C_KVToolThrottle& C_KVToolThrottle::operator++()
{
    if (++m_count >= m_period) {
        if (m_pause > 0)
            Sleep(static_cast<unsigned long>(m_pause));
        m_count = 0;
    }
    return *this;
}
