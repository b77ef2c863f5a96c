/*
 * Checks the static settings of C_KVCPUUsage, which constructing an object resets, and
 * GetCurrentCPUUsage, which averages the load of the processors. The load is the busy share of the
 * ticks since the previous reading, so each expected value depends on the calls before it.
 */
#include "foundation/C_KVCPUUsage.h"
#include "foundation/KVCPULoad.h"
#include "platform/I_KVProcessorTicks.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

namespace {
void Callback(quint32, quint32) { }

// Installs itself as the tick source for its lifetime. The destructor sets null and not the
// previous source, so two of these should not overlap.
class C_FakeTicks : public I_KVProcessorTicks
{
public:
    C_FakeTicks() { SetProcessorTicks(this); }
    ~C_FakeTicks() override { SetProcessorTicks(nullptr); }
    int ProcessorCount() const override { return m_count; }
    bool Read(QVector<s_Ticks>& ticks) const override
    {
        ticks = m_ticks;
        return m_readable;
    }
    // Adds busy (spread over user, system and nice) and idle ticks to one processor.
    void Run(int cpu, quint64 user, quint64 system, quint64 nice, quint64 idle)
    {
        m_ticks[cpu].user += user;
        m_ticks[cpu].system += system;
        m_ticks[cpu].nice += nice;
        m_ticks[cpu].idle += idle;
    }
    // Separate from the size of m_ticks, so a test can report no count while ticks exist.
    int m_count = 0;
    bool m_readable = true;
    QVector<s_Ticks> m_ticks;
};
} // namespace

TEST(CPUUsage, ConstructionResetsTheSharedSettings)
{
    C_KVCPUUsage first;
    EXPECT_EQ(C_KVCPUUsage::GetTargetPercent(), 20u);
    C_KVCPUUsage::SetTargetPercent(70);
    C_KVCPUUsage::SetTimerTick(500);
    C_KVCPUUsage::SetCallback(&Callback);
    EXPECT_EQ(C_KVCPUUsage::GetTargetPercent(), 70u);

    // The settings are static, so a second object resets them for the first as well.
    C_KVCPUUsage second;
    EXPECT_EQ(C_KVCPUUsage::GetTargetPercent(), 20u);
    EXPECT_EQ(C_KVCPUUsage::GetTimerTick(), 0u);
}

TEST(CPUUsage, TheTimerNeverStartsSoTheTickStaysChangeable)
{
    C_KVCPUUsage usage;
    C_KVCPUUsage::SetTimerTick(500);
    C_KVCPUUsage::StartTimer();
    EXPECT_FALSE(C_KVCPUUsage::IsTimerStarted());
    C_KVCPUUsage::SetTimerTick(250);
    EXPECT_EQ(C_KVCPUUsage::GetTimerTick(), 250u);
    C_KVCPUUsage::ComputeCPUUsage();
    C_KVCPUUsage::StopTimer();
    EXPECT_EQ(C_KVCPUUsage::GetTimerTick(), 250u);
}

TEST(CPUUsage, SettingTheTargetLogsIt)
{
    C_KVCPUUsage usage;
    // Starts after the object is built, so just the line from SetTargetPercent is counted.
    C_KVReportCapture capture;
    C_KVCPUUsage::SetTargetPercent(35);
    EXPECT_EQ(C_KVCPUUsage::GetTargetPercent(), 35u);
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_EQ(capture.Lines().first().text, QString(" CPU set target percent -> 35%"));
    EXPECT_EQ(capture.Lines().first().level, KVREPORT_PRIMARY);
    EXPECT_EQ(capture.Lines().first().tag, 1u);
}

TEST(CPULoad, AverageOfTheProcessorsSinceThePreviousCall)
{
    C_FakeTicks ticks;
    ticks.m_count = 2;
    ticks.m_ticks.resize(2);
    ticks.Run(0, 300, 100, 100, 500); // 50 % since start-up
    ticks.Run(1, 100, 0, 0, 900); // 10 %
    // 500 of 1000 ticks and 100 of 1000 ticks were busy: (50 + 10) / 2 = 30.
    EXPECT_EQ(GetCurrentCPUUsage(), 30);

    ticks.Run(0, 10, 10, 5, 75); // 25 %
    ticks.Run(1, 90, 0, 0, 10); // 90 %
    EXPECT_EQ(GetCurrentCPUUsage(), 57); // 57.5 truncated

    // Nothing ran in between: no division by zero, a load of 0.
    EXPECT_EQ(GetCurrentCPUUsage(), 0);

    // Counters that cannot be read give 0 and keep the previous reading.
    ticks.m_readable = false;
    EXPECT_EQ(GetCurrentCPUUsage(), 0);
    ticks.m_readable = true;
    ticks.Run(0, 100, 0, 0, 0);
    ticks.Run(1, 100, 0, 0, 0);
    // Both processors were busy for all 100 ticks since the last reading that succeeded.
    EXPECT_EQ(GetCurrentCPUUsage(), 100);
}

TEST(CPULoad, AnUnknownProcessorCountReadsAsOne)
{
    C_FakeTicks ticks;
    ticks.m_ticks.resize(2);
    // Takes a first reading, so the ticks added below are the whole difference for the next one.
    GetCurrentCPUUsage();
    ticks.m_count = 0;
    ticks.Run(0, 40, 0, 0, 60);
    ticks.Run(1, 100, 0, 0, 0);
    // Just processor 0 counts, with 40 of 100 ticks busy; averaging in the second would give 70.
    EXPECT_EQ(GetCurrentCPUUsage(), 40);
}

TEST(CPULoad, TheSystemsLoadIsAPercentage)
{
    GetCurrentCPUUsage();
    // Volatile keeps the loop from being optimised away, so processor time passes between the two
    // readings.
    volatile double spin = 0;
    for (int i = 0; i < 2000000; ++i)
        spin = spin + i;
    const int load = GetCurrentCPUUsage();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}
