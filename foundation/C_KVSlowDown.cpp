#include "foundation/C_KVSlowDown.h"

#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVShims.h"
#include "foundation/KVStringUtils.h"

#include <atomic>

namespace {
std::atomic<int> g_low { 0 };
std::atomic<int> g_high { 0 };

void ReadSpeedSettings()
{
    if (g_high.load() != 0)
        return;
    const I_KVCentreAccess* centre = GetCentreAccess();
    // Without a settings store there is nothing to keep: the defaults apply until one exists.
    if (!centre)
        return;
    const int high = static_cast<int>(KVStrToInt(centre->GetConfValue("cpu_high")));
    const int low = static_cast<int>(KVStrToInt(centre->GetConfValue("cpu_low")));
    // high is the "read" mark, so low goes first.
    g_low.store(low ? low : 10);
    g_high.store(high ? high : 100);
}
} // namespace

C_KVSlowDown::C_KVSlowDown(int steps, int basePauseMs)
    : m_count(0)
{
    ReadSpeedSettings();
    const int low = g_low.load() ? g_low.load() : 10;
    const int high = g_high.load() ? g_high.load() : 100;
    const I_KVCentreAccess* centre = GetCentreAccess();
    const bool normal = centre && StrToBool(centre->GetConfValue("normal_speed"));
    m_period = Period(steps, normal ? low : high);
    m_pause = Pause(basePauseMs, low);
}

C_KVSlowDown& C_KVSlowDown::operator++()
{
    if (++m_count >= m_period) {
        Sleep(static_cast<unsigned long>(m_pause > 0 ? m_pause : 0));
        m_count = 0;
    }
    return *this;
}

int C_KVSlowDown::Period(int steps, int modeValue)
{
    // Signed 32-bit product, wrapping as the engine always computed it.
    const int n = static_cast<int>(static_cast<unsigned int>(steps) * static_cast<unsigned int>(modeValue));
    return n <= 49 ? 1 : n / 50;
}

int C_KVSlowDown::Pause(int basePauseMs, int low)
{
    const float f = 50.0f / static_cast<float>(low);
    // The factor is whole: a "cpu_low" above 50 gives no pause at all.
    return f < 10.0f ? basePauseMs * static_cast<int>(f) : basePauseMs * 10;
}

void C_KVSlowDown::ForgetSpeedSettings()
{
    g_low.store(0);
    g_high.store(0);
}
