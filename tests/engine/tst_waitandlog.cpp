// The wait between two backup runs and the memory log, each behind a test clock that counts their
// sleeps of a second: the pause from the setting or the scheduler, the memory line's interval by
// report level, no sleep after a cancel; then both on their own threads in real time, where a cancel
// wakes them in the middle of a second.
#include "core/C_KVAppCenter.h"
#include "core/I_KVReportManager.h"
#include "core/command/C_KVCommand.h"
#include "engine/actions/C_KVActionLogRam.h"
#include "engine/actions/C_KVActionWaitForBackup.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <functional>

using namespace kvengine;

namespace {

// At rest each wakes once a second, no more.
constexpr int kSlicesPerSecond = 1000 / C_KVActionWaitForBackup::kSliceMs;
static_assert(kSlicesPerSecond == 1 && C_KVActionLogRam::kSliceMs == C_KVActionWaitForBackup::kSliceMs);
constexpr unsigned long kMemoryTag = 64;

// Runs an action's body on the test thread; each short sleep only counts, and may cancel.
template <typename Action> class C_Clocked : public Action
{
public:
    explicit C_Clocked(I_KVCommand* command) { this->m_command = command; }
    void RunHere() { this->Action(); }

    int slices = 0;
    // Sleeps taken once the cancel flag was set: none, when a cancel ends the action at once.
    int slicesAfterCancel = 0;
    std::function<void(int)> onSlice;

protected:
    void SleepSlice() override
    {
        if (this->IsCancel())
            ++slicesAfterCancel;
        ++slices;
        if (onSlice)
            onSlice(slices);
    }
};

class WaitAndLog : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NE(StartCentre(), nullptr);
    }
    void SetLevel(int level)
    {
        GetAppCenter()->GetReportManager()->SetReportTypeLevel(static_cast<e_KVReportType>(level));
    }
    QStringList WaitLines(const C_KVReportCapture& capture)
    {
        QStringList lines;
        for (const auto& line : capture.Lines())
            if (line.tag == 8192)
                lines << line.text;
        return lines;
    }
    static int MemoryLines(const C_KVReportCapture& capture)
    {
        int count = 0;
        for (const auto& line : capture.Lines())
            count += line.tag == kMemoryTag && line.text.startsWith("  ") ? 1 : 0;
        return count;
    }
};

TEST_F(WaitAndLog, TheWaitLastsTheSettingsMinutesOrTheSecondsTheSchedulerAsked)
{
    struct Case {
        const char* setting;
        // -1: the command has no parameter.
        int64_t asked;
        uint32_t seconds;
    };
    const Case cases[] = {
        { "30", -1, 1800 },
        { "30", 1, 1 },
        { "2", 60, 60 },
        { "", -1, 0 },
        { "30", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " / " + std::to_string(c.asked));
        GetAppCenter()->SetConf("pause_betwen_backup", c.setting, KVCONF_KEEP);
        C_KVCommand command(CMD_ACTION_WAIT_FOR_BACKUP);
        if (c.asked >= 0)
            command.AddParam(static_cast<uint32_t>(c.asked));
        C_KVReportCapture capture;
        C_Clocked<C_KVActionWaitForBackup> wait(&command);
        wait.RunHere();
        EXPECT_EQ(wait.slices, int(c.seconds) * kSlicesPerSecond);
        EXPECT_EQ(WaitLines(capture),
            QStringList({ "\nSleeping for " + QString::number(c.seconds) + "s ...",
                "\nC_KVActionWaitForBackup::Action() > waiting achieved !" }));
    }
}

TEST_F(WaitAndLog, ACancelEndsTheWaitAtOnceAndTheEndIsStillLogged)
{
    GetAppCenter()->SetConf("pause_betwen_backup", "30", KVCONF_KEEP);
    C_KVCommand command(CMD_ACTION_WAIT_FOR_BACKUP);
    C_KVReportCapture capture;
    C_Clocked<C_KVActionWaitForBackup> wait(&command);
    // A cancel 125 s in.
    wait.onSlice = [&](int slice) {
        if (slice == 125)
            wait.Cancel_old(0);
    };
    wait.RunHere();
    EXPECT_EQ(wait.slices, 125);
    EXPECT_EQ(wait.slicesAfterCancel, 0);
    EXPECT_EQ(WaitLines(capture).value(0), QString("\nSleeping for 1800s ..."));
    EXPECT_EQ(WaitLines(capture).value(1), QString("\nC_KVActionWaitForBackup::Action() > waiting achieved !"));
}

TEST_F(WaitAndLog, TheMemoryLineComesAtTheIntervalOfTheReportLevelUntilACancel)
{
    struct Case {
        int level;
        int interval;
        bool logs;
    };
    const Case cases[] = { { 5, 60, true }, { 4, 300, true }, { 3, 300, true }, { 2, 900, true }, { 1, 900, false },
        { 0, 900, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        SetLevel(c.level);
        C_KVCommand command(CMD_ACTION_LOG_RAM);
        C_KVReportCapture capture;
        C_Clocked<C_KVActionLogRam> log(&command);
        EXPECT_EQ(log.Interval(), c.interval) << "taken when the action is made";
        const int period = c.interval * kSlicesPerSecond;
        // Where each memory line came, in slices; the cancel falls half-way through the fourth period.
        QList<int> linesAt;
        int seen = 0;
        log.onSlice = [&](int slice) {
            if (MemoryLines(capture) != seen) {
                seen = MemoryLines(capture);
                linesAt << slice - 1;
            }
            if (slice == 3 * period + period / 2)
                log.Cancel_old(0);
        };
        log.RunHere();
        EXPECT_EQ(log.slices, 3 * period + period / 2);
        EXPECT_EQ(log.slicesAfterCancel, 0);
        if (c.logs) {
            EXPECT_EQ(linesAt, QList<int>({ period, 2 * period, 3 * period })) << "no last line after the cancel";
        } else {
            EXPECT_EQ(MemoryLines(capture), 0) << "the action still wakes, and logs nothing";
        }
    }
}

TEST_F(WaitAndLog, OnTheirOwnThreadsBothEndSoonAfterACancel)
{
    SetLevel(5);
    GetAppCenter()->SetConf("pause_betwen_backup", "30", KVCONF_KEEP);
    C_KVCommand waitCommand(CMD_ACTION_WAIT_FOR_BACKUP);
    C_KVCommand logCommand(CMD_ACTION_LOG_RAM);
    C_KVReportCapture capture;
    C_KVActionWaitForBackup wait;
    C_KVActionLogRam log;
    wait.DoAction(&waitCommand, nullptr);
    log.DoAction(&logCommand, nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return capture.Contains("Sleeping for 1800s ..."); }));
    EXPECT_FALSE(wait.wait(300)) << "the pause is half an hour";
    wait.Cancel_old(0);
    log.Cancel_old(0);
    // Generous for a loaded machine; without the cancel they would run half an hour and for ever.
    EXPECT_TRUE(wait.wait(20000));
    EXPECT_TRUE(log.wait(20000));
    EXPECT_TRUE(capture.Contains("waiting achieved !"));
    EXPECT_EQ(MemoryLines(capture), 0);
}

TEST_F(WaitAndLog, ACancelWakesASleepOfAnHourAtOnce)
{
    struct C_Sleeper : C_KVAction {
        I_KVAction* Clone() const override { return nullptr; }
        void Action() override
        {
            short_ = SleepUnlessCancelled(1);
            long_ = SleepUnlessCancelled(3600000);
        }
        std::atomic<bool> short_ { false };
        std::atomic<bool> long_ { true };
    } sleeper;
    C_KVCommand command(CMD_ACTION_WAIT_FOR_BACKUP);
    sleeper.DoAction(&command, nullptr);
    EXPECT_FALSE(sleeper.wait(300)) << "an hour's sleep";
    sleeper.Cancel_old(0);
    // Without the wake it would sleep its hour.
    EXPECT_TRUE(sleeper.wait(20000));
    EXPECT_TRUE(sleeper.short_) << "a sleep that ran its time";
    EXPECT_FALSE(sleeper.long_) << "a sleep a cancel cut short";
}

} // namespace
