// The Cleanup behaviour on a real switch over the real backup selection in a temporary HOME: a clean-up
// started by hand pauses the engine, runs the purge of every service vault in confirmation mode,
// reports its counts, passes on the go-ahead (also one given early) and resumes the engine at its
// purge's end, or when the purge never shows up (cancelling that purge if it starts late); commands of
// a purge it did not start, the end of the scheduled purge its start cancels among them, are not its.
#include "behavior/C_KVPrivateBehaviorCleanup.h"
#include "behavior/C_KVPrivateBehaviorSave.h"
#include "data/C_KVVaultToRestore.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/behavior/KVBehaviorTestKit.h"

#include <QMutex>

using namespace kvbehaviortest;

namespace {

class BehaviorCleanup : public SelectionBehaviorTest
{
protected:
    C_KVPrivateBehaviorCleanup& Cleanup()
    {
        return *static_cast<C_KVPrivateBehaviorCleanup*>(Manager().GetBehaviorCleanup());
    }
    void Follow()
    {
        C_KVPrivateBehaviorCleanup* cleanup = &Cleanup();
        auto* save = Manager().GetBehaviorSave();
        const auto note = [this](const QString& event) { m_log.Note(event); };
        const auto direct = Qt::DirectConnection;
        QObject::connect(
            cleanup, &C_KVBehaviorCleanup::CleanupStarted, cleanup, [=] { note("started"); }, direct);
        QObject::connect(
            cleanup, &C_KVBehaviorCleanup::CleanupEnded, cleanup, [=] { note("ended"); }, direct);
        QObject::connect(
            cleanup, &C_KVBehaviorCleanup::WaitForValidation, cleanup, [=] { note("confirm?"); }, direct);
        QObject::connect(
            cleanup, &C_KVBehaviorCleanup::CalculateCleanupProgress, cleanup,
            [=](e_KVBackupCategory c, ulong32 nb, ulong64 size) {
                note(QString("counted %1 %2 %3").arg(c).arg(nb).arg(size));
            },
            direct);
        QObject::connect(
            cleanup, &C_KVBehaviorCleanup::CleanupProgress, cleanup,
            [=](e_KVBackupCategory c, ulong32 nb, ulong64 size) {
                note(QString("deleted %1 %2 %3").arg(c).arg(nb).arg(size));
            },
            direct);
        QObject::connect(
            save, &C_KVBehaviorSave::BackupPaused, cleanup, [=] { note("engine paused"); }, direct);
        QObject::connect(
            save, &C_KVBehaviorSave::BackupResumed, cleanup, [=] { note("engine resumed"); }, direct);
    }
    QStringList Events() { return m_log.Events(); }
    QStringList Take()
    {
        Settle();
        return m_log.Take();
    }
    void Started(bool confirmation)
    {
        C_KVCommand command(CMD_TOOL_PURGE_START);
        command.AddParam(confirmation);
        Send(command);
    }
    void Counted(int32_t category, uint32_t nb, uint64_t size)
    {
        C_KVCommand command(CMD_TOOL_PURGE_CALC_PROGRESS);
        command.AddParam(category);
        command.AddParam(nb);
        command.AddParam(size);
        Send(command);
    }
    void Deleted(uint32_t category, uint64_t size, uint32_t nb)
    {
        C_KVCommand command(CMD_TOOL_PURGE_COUNTERS);
        command.AddParam(uint16_t(0));
        command.AddParam(category);
        command.AddParam(size);
        command.AddParam(nb);
        Send(command);
    }
    void PurgeEnded(bool confirmation) { PurgeEndedWith({ true, confirmation }); }
    void PurgeEndedWith(const QList<bool>& parameters)
    {
        C_KVCommand command(CMD_TOOL_PURGE_END);
        for (bool parameter : parameters)
            command.AddParam(parameter);
        Send(command);
    }
    void Ready()
    {
        C_KVCommand command(CMD_TOOL_PURGE_READY);
        Send(command);
    }

    C_EventLog m_log;
};

TEST_F(BehaviorCleanup, AHandStartedCleanupCountsWaitsForTheGoAheadAndResumesTheEngine)
{
    C_KVCommandRecorder& recorder
        = Record({ CMD_TOOL_PAUSE_ALL, CMD_ACTION_PURGE_CLEANUP, CMD_TOOL_PURGE_CONFIRMED, CMD_TOOL_RESUME_ALL });
    Follow();
    Cleanup().Start();
    Drain();
    EXPECT_EQ(recorder.Sequence({ CMD_TOOL_PAUSE_ALL, CMD_ACTION_PURGE_CLEANUP }),
        std::vector<uint32_t>({ CMD_TOOL_PAUSE_ALL, CMD_ACTION_PURGE_CLEANUP }));
    // First vault, purge on, no minimum age, no recovery, the further vaults, the strategy, confirmation.
    const QList<long> vaults = GetBackupSelection()->GetVaultToRestore()->RemoteIDs();
    ASSERT_GE(vaults.size(), 2);
    const C_KVCommand& purge = *recorder.First(CMD_ACTION_PURGE_CLEANUP);
    ASSERT_EQ(purge.GetNbParam(), uint32_t(vaults.size() + 5));
    int32_t vault = 0;
    bool flag = false;
    uint16_t days = 9;
    EXPECT_TRUE(purge.GetParam(0, &vault));
    EXPECT_EQ(vault, vaults.at(0));
    EXPECT_TRUE(purge.GetParam(1, &flag) && flag);
    EXPECT_TRUE(purge.GetParam(2, &days));
    EXPECT_EQ(days, 0);
    EXPECT_TRUE(purge.GetParam(3, &flag) && !flag);
    for (int i = 1; i < vaults.size(); ++i) {
        EXPECT_TRUE(purge.GetParam(3 + i, &vault));
        EXPECT_EQ(vault, vaults.at(i));
    }
    EXPECT_TRUE(purge.GetParam(3 + vaults.size(), &flag) && flag);
    EXPECT_TRUE(purge.GetParam(4 + vaults.size(), &flag) && flag);

    // The go-ahead given before the list is complete is held until it is.
    Started(false);
    Started(true);
    Settle();
    Cleanup().OkToDelete();
    Counted(2, 1, 1000);
    Counted(2, 3, 3000);
    EXPECT_EQ(Take(), QStringList({ "engine paused", "started", "counted 2 1 1000", "counted 2 3 3000" }))
        << "the scheduled purge's start is not this clean-up's";
    EXPECT_EQ(recorder.Count(CMD_TOOL_PURGE_CONFIRMED), 0);
    Ready();
    EXPECT_EQ(Take(), QStringList({ "confirm?" }));
    EXPECT_EQ(recorder.Count(CMD_TOOL_PURGE_CONFIRMED), 1);

    Deleted(2, 1000, 1);
    Deleted(2, 1000, 1);
    Deleted(9, 1000, 1);
    PurgeEnded(true);
    EXPECT_EQ(Take(), QStringList({ "deleted 2 1 1000", "deleted 2 2 2000", "ended", "engine resumed" }));
    EXPECT_EQ(recorder.Count(CMD_TOOL_RESUME_ALL), 1);

    // Once it ended, the purge's commands are no longer its own.
    Started(true);
    Counted(2, 1, 1);
    Ready();
    Deleted(2, 1, 1);
    PurgeEnded(true);
    EXPECT_EQ(Take(), QStringList());
    EXPECT_EQ(recorder.Count(CMD_TOOL_RESUME_ALL), 1);
}

TEST_F(BehaviorCleanup, TheEngineIsResumedAtItsPurgesEndAndWhenThePurgeNeverShowsUp)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_RESUME_ALL, CMD_TOOL_PURGE_CONFIRMED, CMD_TOOL_CANCEL_PURGE });
    Follow();
    Cleanup().Start();
    // The scheduled purge that the start cancels ends as the clean-up's own begins, and ends without the
    // confirmation flag; neither that nor an end that does not say its mode is the clean-up's.
    PurgeEnded(false);
    PurgeEndedWith({ true });
    PurgeEndedWith({});
    Started(true);
    Counted(2, 2, 7000);
    Ready();
    EXPECT_EQ(Take(), QStringList({ "engine paused", "started", "counted 2 2 7000", "confirm?" }));
    EXPECT_EQ(recorder.Count(CMD_TOOL_RESUME_ALL), 0);
    // A go-ahead given while the list is ready is sent at once.
    Cleanup().OkToDelete();
    Drain();
    EXPECT_EQ(recorder.Count(CMD_TOOL_PURGE_CONFIRMED), 1);
    PurgeEnded(true);
    EXPECT_EQ(Take(), QStringList({ "ended", "engine resumed" }));
    EXPECT_EQ(recorder.Count(CMD_TOOL_RESUME_ALL), 1);

    Cleanup().SetStartTimeout(300);
    Cleanup().Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return recorder.Count(CMD_TOOL_RESUME_ALL) == 2; }));
    // Ended on this thread, resumed on the delivery thread: in either order.
    QStringList events = Take();
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, QStringList({ "ended", "engine paused", "engine resumed" }));
    EXPECT_TRUE(m_capture->Contains("the purge never started"));

    // Its purge starting after all is cancelled at once, no other one.
    Started(true);
    Started(true);
    Started(false);
    EXPECT_EQ(Take(), QStringList());
    EXPECT_EQ(recorder.Count(CMD_TOOL_CANCEL_PURGE), 1);
    EXPECT_EQ(recorder.Count(CMD_TOOL_RESUME_ALL), 2);
}

} // namespace
