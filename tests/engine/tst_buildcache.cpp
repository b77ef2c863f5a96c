// The listing-cache rebuild against the stand-in: every remote root of the correspondence table has
// its cache thrown away, 250 ms apart, then after a second one listing of its root, each waited for
// before the next; the end notice goes out whatever happened.
#include "engine/actions/C_KVActionBuildCache.h"

#include "core/command/C_KVCommand.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVaultToRestore.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVScheduledStage.h"
#include "tests/support/KVCommandRecorder.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using kvscan::kComputer;

class BuildCache : public kvengine::C_ScheduledStage
{
protected:
    // Runs one rebuild on its own thread and lets the object go, as the dispatcher does.
    static void RunRebuild()
    {
        auto action = std::make_unique<C_KVActionBuildCache>();
        C_KVCommand start(CMD_ACTION_BUILD_CACHE);
        action->DoAction(&start, nullptr);
        ASSERT_TRUE(action->wait(240000));
    }
};

TEST_F(BuildCache, EveryRemoteRootIsResetThenListedOnce)
{
    ASSERT_TRUE(GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(0, 4), "1", 3));
    ASSERT_TRUE(CreateBackupSelection());
    InitBackupSelection();
    const C_KVVaultToRestore* table = GetBackupSelection()->GetVaultToRestore();
    ASSERT_NE(table, nullptr);
    const QList<long> remotes = table->RemoteIDs();
    ASSERT_GE(remotes.size(), 3);

    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RESET_CACHE, CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_BUILD_CACHE_END });
    QElapsedTimer clock;
    clock.start();
    RunRebuild();
    // The pauses the action keeps: one after each reset, then one before the listings. Measured on
    // the action's side, as the bus may hand the commands on in bursts.
    EXPECT_GE(clock.elapsed(),
        qint64(C_KVActionBuildCache::kResetPauseMs) * remotes.size() + C_KVActionBuildCache::kSettleMs);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BUILD_CACHE_END, 1));
    // Every reset before the first listing.
    const auto order = recorder.Sequence({ CMD_TOOL_RESET_CACHE, CMD_TOOL_ASK_VAULT_LIST });
    ASSERT_EQ(order.size(), size_t(2 * remotes.size()));
    EXPECT_EQ(order[remotes.size() - 1], CMD_TOOL_RESET_CACHE);
    EXPECT_EQ(order[remotes.size()], CMD_TOOL_ASK_VAULT_LIST);

    const auto resets = recorder.Received(CMD_TOOL_RESET_CACHE);
    ASSERT_EQ(resets.size(), remotes.size());
    for (int i = 0; i < resets.size(); ++i) {
        int32_t vault = 0;
        ASSERT_TRUE(resets.at(i).command->GetParam(0, &vault));
        EXPECT_EQ(vault, remotes.at(i));
    }
    const auto lists = recorder.Received(CMD_TOOL_ASK_VAULT_LIST);
    ASSERT_EQ(lists.size(), remotes.size());
    for (int i = 0; i < lists.size(); ++i) {
        const auto& list = *lists.at(i).command;
        QString requester;
        I_KVSerialize* object = nullptr;
        uint32_t depth = 0;
        ASSERT_TRUE(list.GetParam(0, &requester) && list.GetParam(1, &object) && list.GetParam(2, &depth));
        const std::unique_ptr<I_KVSerialize> owned(object);
        const auto* root = dynamic_cast<const C_KVDataFolderInfo*>(owned.get());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(requester, "BuildCache");
        EXPECT_EQ(root->GetVaultID(), remotes.at(i));
        EXPECT_EQ(root->GetAbsoluteName(), "/");
        EXPECT_EQ(depth, 1u);
        ASSERT_EQ(list.GetNbParam(), 9u);
        QList<bool> flags;
        for (unsigned int p = 3; p < 9; ++p) {
            bool flag = false;
            ASSERT_TRUE(list.GetParam(p, &flag));
            flags << flag;
        }
        EXPECT_EQ(flags, (QList<bool> { false, false, false, false, true, true }));
    }
    EXPECT_EQ(
        recorder.Sequence({ CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_BUILD_CACHE_END }).back(), CMD_TOOL_BUILD_CACHE_END);
}

// Without a selection model there is nothing to rebuild: no request, and still the end notice. A
// prototype that the dispatcher only cloned never ran and tells no end.
TEST_F(BuildCache, WithoutASelectionOnlyTheEndIsSent)
{
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RESET_CACHE, CMD_TOOL_ASK_VAULT_LIST, CMD_TOOL_BUILD_CACHE_END });
    delete new C_KVActionBuildCache;
    RunRebuild();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BUILD_CACHE_END, 1));
    EXPECT_EQ(recorder.Count(), 1);
    EXPECT_FALSE(recorder.WaitFor(CMD_TOOL_BUILD_CACHE_END, 2, 500));
}

} // namespace
