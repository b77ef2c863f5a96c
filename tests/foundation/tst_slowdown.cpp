/*
 * Checks a step counter that sleeps each time its count reaches a period and then starts again
 * from zero. The static Period and Pause formulas are tried on plain numbers first; the fixture
 * tests then build counters from fake settings and step them. The two cpu values are kept from one
 * counter to the next, while normal_speed is read at each construction, so a test must forget the
 * kept pair before it sets its own.
 */
#include "foundation/C_KVSlowDown.h"
#include "tests/foundation/KVFakeSettings.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
// A counter made under the given settings, as the first of a process.
class SlowDown : public ::testing::Test
{
protected:
    // Forgotten before and after: values kept from an earlier test would hide the ones set here,
    // and those set here would leak into the next test.
    SlowDown() { C_KVSlowDown::ForgetSpeedSettings(); }
    ~SlowDown() override { C_KVSlowDown::ForgetSpeedSettings(); }
    C_KVFakeSettings m_settings;
};
} // namespace

TEST(SlowDownArithmetic, PeriodAndPause)
{
    struct Case {
        int steps;
        int modeValue;
        int period;
    };
    // The period is steps * modeValue / 50 in whole numbers, raised to at least 1: 4 * 100 / 50 =
    // 8, while 49 * 1 / 50 = 0 becomes 1. Zero and negative steps also end at 1.
    const Case periods[] = {
        { 5, 10, 1 },
        { 5, 100, 10 },
        { 1, 10, 1 },
        { 1, 100, 2 },
        { 50, 10, 10 },
        { 50, 100, 100 },
        { 4, 100, 8 },
        { 49, 1, 1 },
        { 50, 1, 1 },
        { 51, 1, 1 },
        { 100, 1, 2 },
        { 0, 100, 1 },
        { -5, 100, 1 },
        { 10, 60, 12 },
    };
    for (const Case& c : periods)
        EXPECT_EQ(C_KVSlowDown::Period(c.steps, c.modeValue), c.period) << c.steps << " x " << c.modeValue;

    struct PauseCase {
        int base;
        int low;
        int pause;
    };
    // The factor 50 / low is cut to a whole number before it multiplies the base: 50 / 6 gives 8
    // and 30 * 8 = 240, where multiplying first would give 250.
    const PauseCase pauses[] = {
        { 30, 10, 150 },
        { 40, 10, 200 },
        { 10, 10, 50 },
        { 20, 10, 100 },
        // 50 / 60 = 0.83: no pause at all.
        { 30, 60, 0 },
        { 40, 50, 40 },
        // 50 / 2 = 25 is capped at 10.
        { 30, 2, 300 },
        { 30, 5, 300 },
        { 30, 6, 240 },
        // 50 / 15 = 3.33: the whole factor 3.
        { 30, 15, 90 },
        { 0, 10, 0 },
    };
    for (const PauseCase& c : pauses)
        EXPECT_EQ(C_KVSlowDown::Pause(c.base, c.low), c.pause) << c.base << " / " << c.low;
}

TEST_F(SlowDown, TheWorkedExamplesWithTheDefaults)
{
    struct Case {
        int steps;
        int base;
        const char* normal;
        int period;
        int pause;
    };
    // "1" and "-1" select the low value, 10, for the period; "0" and "true" select the high one,
    // 100. The pause uses the low value in both modes, hence base * 5 throughout.
    const Case cases[] = {
        { 5, 30, "1", 1, 150 },
        { 5, 30, "0", 10, 150 },
        { 1, 40, "1", 1, 200 },
        { 1, 40, "0", 2, 200 },
        { 50, 10, "1", 10, 50 },
        { 50, 10, "0", 100, 50 },
        { 4, 20, "0", 8, 100 },
        { 50, 40, "-1", 10, 200 },
        { 50, 40, "true", 100, 200 },
    };
    for (const Case& c : cases) {
        m_settings.Set("normal_speed", c.normal);
        const C_KVSlowDown counter(c.steps, c.base);
        EXPECT_EQ(counter.GetPeriod(), c.period) << c.steps << "," << c.base << " normal " << c.normal;
        EXPECT_EQ(counter.GetPause(), c.pause) << c.steps << "," << c.base << " normal " << c.normal;
        EXPECT_EQ(counter.GetCount(), 0);
    }
}

TEST_F(SlowDown, SpeedSettingsAreReadOnceAndNormalSpeedEveryTime)
{
    m_settings.Set("cpu_low", "20");
    m_settings.Set("cpu_high", "200");
    m_settings.Set("normal_speed", "1");
    // 50 * 20 / 50 = 20 steps, and a pause of 10 * (50 / 20) = 20.
    EXPECT_EQ(C_KVSlowDown(50, 10).GetPeriod(), 20);
    EXPECT_EQ(C_KVSlowDown(50, 10).GetPause(), 20);
    EXPECT_EQ(m_settings.Reads("cpu_high"), 1);

    m_settings.Set("cpu_low", "5");
    m_settings.Set("cpu_high", "50");
    m_settings.Set("normal_speed", "0");
    // Only the switch to "0" takes effect: the period comes from the kept 200, not the new 50, and
    // the pause from the kept 20.
    const C_KVSlowDown later(50, 10);
    EXPECT_EQ(later.GetPeriod(), 200);
    EXPECT_EQ(later.GetPause(), 20);
    EXPECT_EQ(m_settings.Reads("cpu_high"), 1);
    EXPECT_EQ(m_settings.Reads("normal_speed"), 3);
}

TEST_F(SlowDown, ZeroOrMissingSpeedSettingsReadAsDefaults)
{
    struct Case {
        const char* low;
        const char* high;
    };
    for (const Case c : { Case { "0", "0" }, Case { nullptr, nullptr }, Case { "abc", "" } }) {
        C_KVSlowDown::ForgetSpeedSettings();
        // A new set for each round, so that the null case finds the settings missing and not left
        // over from the round before.
        C_KVFakeSettings settings;
        if (c.low)
            settings.Set("cpu_low", c.low);
        if (c.high)
            settings.Set("cpu_high", c.high);
        const C_KVSlowDown counter(50, 10);
        EXPECT_EQ(counter.GetPeriod(), 100);
        EXPECT_EQ(counter.GetPause(), 50);
    }
}

TEST_F(SlowDown, LowAboveFiftyCountsWithoutPausing)
{
    m_settings.Set("cpu_low", "60");
    m_settings.Set("normal_speed", "1");
    C_KVSlowDown counter(10, 30);
    EXPECT_EQ(counter.GetPeriod(), 12);
    EXPECT_EQ(counter.GetPause(), 0);
    // The count still runs and wraps without a pause: eleven steps leave 11, the twelfth completes
    // the period.
    for (int i = 0; i < 11; ++i)
        ++counter;
    EXPECT_EQ(counter.GetCount(), 11);
    ++counter;
    EXPECT_EQ(counter.GetCount(), 0);
}

TEST_F(SlowDown, EveryStepPausesWithAPeriodOfOne)
{
    m_settings.Set("normal_speed", "1");
    C_KVSlowDown counter(1, 2);
    ASSERT_EQ(counter.GetPeriod(), 1);
    ASSERT_EQ(counter.GetPause(), 10);
    QElapsedTimer clock;
    clock.start();
    ++counter;
    EXPECT_EQ(counter.GetCount(), 0);
    counter++;
    EXPECT_EQ(counter.GetCount(), 0);
    // Two pauses of 10 ms, one for each form of the operator. Only a lower bound is checked, since
    // a sleep may last longer than asked.
    EXPECT_GE(clock.elapsed(), 20);
}

TEST_F(SlowDown, APauseEveryPeriodSteps)
{
    m_settings.Set("normal_speed", "0");
    // 1 * 100 / 50 = 2 steps, so the first step only counts and the second one pauses for 4 * 5 =
    // 20 ms.
    C_KVSlowDown counter(1, 4);
    ASSERT_EQ(counter.GetPeriod(), 2);
    ASSERT_EQ(counter.GetPause(), 20);
    QElapsedTimer clock;
    clock.start();
    ++counter;
    EXPECT_EQ(counter.GetCount(), 1);
    ++counter;
    EXPECT_EQ(counter.GetCount(), 0);
    EXPECT_GE(clock.elapsed(), 20);
}
