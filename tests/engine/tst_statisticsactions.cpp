// The statistics actions run directly against the stand-in and the real local disk: the remote count
// that moves the orphans into the service's trash, batch by batch and vault by vault, and is done once;
// and the sizing of the selection, which stays quiet while the strategy is being backed up.
#include "engine/actions/C_KVActionCalculate.h"
#include "engine/actions/C_KVActionSelectionCalculate.h"

#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/selection/KVScanRemoteKit.h"
#include "tests/support/KVCommandRecorder.h"

#include <QDir>
#include <gtest/gtest.h>

#include <map>

namespace {

using kvscan::kComputer;
using kvscan::kRemoteDocs;

// Reports the identifiers it is told as running.
class C_BusyScheduler : public kvtest::C_TestScheduler
{
public:
    using kvtest::C_TestScheduler::C_TestScheduler;
    bool IsRunning(uint32_t id) override { return running.contains(id); }
    QList<uint32_t> running;
};

class StatisticsActions : public kvscan::C_RemoteStage
{
protected:
    void SetUp() override
    {
        kvscan::C_RemoteStage::SetUp();
        if (HasFatalFailure())
            return;
        m_scheduler = std::make_unique<C_BusyScheduler>(Bus());
    }
    void TearDown() override
    {
        m_scheduler.reset();
        DeleteBackupSelection();
        kvscan::C_RemoteStage::TearDown();
    }
    // The selection model with these categories chosen automatically ("SR<mode>C<category>" = 1).
    void Choose(const QList<QPair<int, int>>& automatic)
    {
        for (const auto& [mode, category] : automatic)
            ASSERT_TRUE(GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(mode, category), "1", 3));
        ASSERT_TRUE(CreateBackupSelection());
        ASSERT_TRUE(InitBackupSelection());
    }
    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }

    // Runs the action on its own thread with a start command and waits for its end.
    template <typename Action, typename... Params> void Run(uint32_t id, Params... params)
    {
        Action action;
        C_KVCommand start(id);
        (start.AddParam(params), ...);
        action.DoAction(&start, nullptr);
        ASSERT_TRUE(action.wait(240000));
    }

    std::unique_ptr<C_BusyScheduler> m_scheduler;
};

TEST_F(StatisticsActions, OrphansGoToTheTrashInBatchesOfOneVaultAndTheCountIsDoneOnce)
{
    Choose({ { 0, 0 } });
    ASSERT_TRUE(QDir().mkpath(T("o")));
    ASSERT_TRUE(QDir().mkpath(Docs("d")));
    ASSERT_TRUE(kvscan::WriteBytes(T("o/kept.dat"), "here"));
    Seed(kComputer, T("o/kept.dat"), 4);
    for (int i = 0; i < 450; ++i)
        Seed(kComputer, T(QString("o/gone%1.dat").arg(i, 3, 10, QChar('0'))), 5);
    for (int i = 0; i < 30; ++i)
        Seed(kRemoteDocs, QString("/d/gone%1.doc").arg(i, 2, 10, QChar('0')), 7);

    C_KVCommandRecorder recorder(Bus(),
        { CMD_TOOL_ASK_VAULT_REMOVE, CMD_TOOL_PURGE_COUNTERS, CMD_TOOL_CALCULATE_START, CMD_TOOL_CALCULATE_END,
            CMD_TOOL_CALC_END });
    Run<C_KVActionCalculate>(CMD_ACTION_CALCULATE, true);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_CALCULATE_END, 1));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_PURGE_COUNTERS, 480));
    EXPECT_EQ(recorder.Count(CMD_TOOL_CALCULATE_START), 1);
    EXPECT_GE(recorder.Count(CMD_TOOL_CALC_END), 1);

    // Each removal: the requester, to the trash, then records of one vault, never more than 200.
    std::map<long, QList<int>> batches;
    for (const auto& request : recorder.Received(CMD_TOOL_ASK_VAULT_REMOVE)) {
        QString requester;
        bool toTrash = false;
        ASSERT_TRUE(request.command->GetParam(0, &requester) && request.command->GetParam(1, &toTrash));
        EXPECT_EQ(requester, "C_KVActionPurge");
        EXPECT_TRUE(toTrash);
        QSet<long> vaults;
        for (unsigned int p = 2; p < request.command->GetNbParam(); ++p) {
            I_KVSerialize* object = nullptr;
            ASSERT_TRUE(request.command->GetParam(p, &object));
            const std::unique_ptr<I_KVSerialize> owned(object);
            vaults << dynamic_cast<const I_KVDataInfo&>(*owned).GetVaultID();
        }
        ASSERT_EQ(vaults.size(), 1);
        batches[*vaults.begin()] << int(request.command->GetNbParam()) - 2;
    }
    std::sort(batches[kComputer].begin(), batches[kComputer].end());
    EXPECT_EQ(batches[kComputer], (QList<int> { 50, 200, 200 }));
    EXPECT_EQ(batches[kRemoteDocs], QList<int> { 30 });
    EXPECT_EQ(batches.size(), 2u);

    // In the service's trash, not deleted; the file still on the disk stays live.
    EXPECT_EQ(Stored(kComputer, true).size(), 450);
    EXPECT_EQ(Stored(kRemoteDocs, true).size(), 30);
    EXPECT_TRUE(Stored(kComputer, false).contains(T("o/kept.dat")));
    EXPECT_EQ(GetAppCenter()->GetConfValue("CalculateDone"), "1");

    // Done: a second start only says it ended.
    recorder.Clear();
    Run<C_KVActionCalculate>(CMD_ACTION_CALCULATE, true);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_CALCULATE_END, 1));
    EXPECT_EQ(recorder.Count(), 1);
}

// While the backup side is empty (nothing chosen) every remote item would look orphaned: none is
// collected, the count still runs.
TEST_F(StatisticsActions, NoOrphanIsRemovedWhileTheBackupSideIsEmpty)
{
    Choose({});
    ASSERT_EQ(GetAppCenter()->GetConfValue("EmptySelection"), "1");
    ASSERT_TRUE(QDir().mkpath(T("o")));
    Seed(kComputer, T("o/gone.dat"), 5);
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_ASK_VAULT_REMOVE, CMD_TOOL_CALCULATE_END, CMD_TOOL_CALC_END });
    Run<C_KVActionCalculate>(CMD_ACTION_CALCULATE, true);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_CALCULATE_END, 1));
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_VAULT_REMOVE), 0);
    EXPECT_GE(recorder.Count(CMD_TOOL_CALC_END), 1);
    EXPECT_TRUE(Stored(kComputer, true).isEmpty());
}

// Sizing the strategy (mode 0) waits for no backup or purge; a restore-side mode is sized over the
// service and reported under the sizing's own identifier.
TEST_F(StatisticsActions, SizingStaysQuietDuringABackupAndReportsUnderItsOwnIdentifier)
{
    Choose({ { 1, 4 } });
    Seed(kComputer, T("o/item.dat"), 9);
    C_KVCommandRecorder recorder(
        Bus(), { CMD_TOOL_SELECTION_CALC_START, CMD_TOOL_SELECTION_CALC_END, CMD_TOOL_CALC_END });
    for (uint32_t busy : { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_PURGE, CMD_ACTION_PURGE_CLEANUP }) {
        m_scheduler->running = { busy };
        Run<C_KVActionSelectionCalculate>(CMD_ACTION_SELECTION_CALCULATE, uint16_t(0));
    }
    EXPECT_EQ(recorder.Count(), 0);
    Run<C_KVActionSelectionCalculate>(CMD_ACTION_SELECTION_CALCULATE, uint16_t(KVSELECTMODE_RESTORE));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_SELECTION_CALC_END, 1));
    EXPECT_EQ(recorder.Sequence({ CMD_TOOL_SELECTION_CALC_START, CMD_TOOL_SELECTION_CALC_END }),
        (std::vector<uint32_t> { CMD_TOOL_SELECTION_CALC_START, CMD_TOOL_SELECTION_CALC_END }));
    bool cancelled = true;
    ASSERT_TRUE(recorder.First(CMD_TOOL_SELECTION_CALC_END)->GetParam(0, &cancelled));
    EXPECT_FALSE(cancelled);
    uint64_t size = 0;
    ASSERT_GE(recorder.Count(CMD_TOOL_CALC_END), 1);
    for (const auto& end : recorder.Received(CMD_TOOL_CALC_END)) {
        const kvscan::s_Counters counters = kvscan::CountersOf(*end.command);
        EXPECT_EQ(counters.scanID, 100000);
        size += counters.size;
    }
    EXPECT_EQ(size, 9u);
}

} // namespace
