/*
 * Checks how cancel, pause and resume orders reach the objects that work on a transaction. A
 * C_KVCancel keeps the state of the transactions it has started and registers them with the
 * process's manager; the manager takes orders from the command switch and passes them to the
 * registered objects. It also remembers recent orders for single transactions and a pause for all,
 * so that an object starting later takes them up. Transaction 0 stands for all running
 * transactions. Tests without the fixture call the objects directly, while those with it send real
 * commands and wait until they are served.
 */
#include "core/command/C_KVCancel.h"
#include "core/command/C_KVCancelManager.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/core/command/KVActionTestKit.h"

#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace kvtest;

namespace {
// Taken before anything else of the program runs.
const uint64_t g_firstIDs[2] = { I_KVCancelManager::GetNewTransactionID(), I_KVCancelManager::GetNewTransactionID() };

// A manager on a real switch, with a probe registered after it for every order.
class CancelManagerTest : public ::testing::Test
{
protected:
    // Three orders name one transaction and three concern all. The probe listens to the whole
    // list, so Order can wait for any of them.
    static constexpr uint32_t kOrders[] = { CMD_TOOL_CANCEL_TRANSACTION, CMD_TOOL_PAUSE_TRANSACTION,
        CMD_TOOL_RESUME_TRANSACTION, CMD_TOOL_CANCEL_ALL, CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL };

    void SetUp() override
    {
        SetDravonixID(15, 0);
        m_switch = std::make_unique<C_KVCommandSwitch>();
        m_manager = std::make_unique<C_KVCancelManager>(m_switch.get());
        m_probe.Listen(*m_switch, QList<uint32_t>(std::begin(kOrders), std::end(kOrders)));
    }
    // The manager holds a pointer to the switch and goes first. Both are reset here because plain
    // member destruction would take the probe away before them, while the switch could still serve
    // it.
    void TearDown() override
    {
        m_manager.reset();
        m_switch.reset();
    }

    // Sends an order and waits until the probe, served after the manager, has seen it.
    void Order(uint32_t id, uint64_t transaction = 0)
    {
        // Read before sending, so that a repeated order waits for its own delivery: with one
        // already seen, the wait ends at two.
        const int before = m_probe.Count(id);
        C_KVCommand command(id);
        command.SetTransactionID(transaction);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_TRUE(m_switch->SendCommand(&command));
        ASSERT_TRUE(WaitUntil([&] { return m_probe.Count(id) > before; }));
    }

    std::unique_ptr<C_KVCommandSwitch> m_switch;
    std::unique_ptr<C_KVCancelManager> m_manager;
    C_KVCommandRecorder m_probe;
};

TEST(TransactionID, FirstOfTheProcessAreOneAndTwoAndNoneRepeats)
{
    EXPECT_EQ(g_firstIDs[0], 1u);
    EXPECT_EQ(g_firstIDs[1], 2u);

    constexpr int kThreads = 4;
    constexpr int kEach = 2000;
    // Sized in advance, so each thread appends only to its own inner vector and no lock is needed.
    std::vector<std::vector<uint64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                taken[t].push_back(I_KVCancelManager::GetNewTransactionID());
        });
    for (std::thread& thread : threads)
        thread.join();
    QSet<uint64_t> all;
    for (const auto& ids : taken)
        for (uint64_t id : ids) {
            // Numbers 1 and 2 were taken before the tests began, so a later one must be greater.
            EXPECT_GT(id, 2u);
            all.insert(id);
        }
    // A set drops duplicates, so 4 times 2000 draws leave 8000 entries only if none was repeated.
    EXPECT_EQ(all.size(), kThreads * kEach);
}

TEST(CancelState, OrdersApplyOnlyToOwnTransactions)
{
    // Without a switch no commands arrive; the object's methods are called directly.
    C_KVCancelManager manager(nullptr);
    C_KVCancel object;

    object.Cancel(9);
    EXPECT_FALSE(object.IsCancellled(9)) << "a cancel for a transaction it never started";

    object.StartTransaction(9);
    object.StartTransaction(10);
    object.Cancel(9);
    EXPECT_TRUE(object.IsCancellled(9));
    EXPECT_FALSE(object.IsCancellled(10));
    // Ending 9 removes it from the running ones but keeps its cancel mark, so a worker that asks
    // late still gets the right answer.
    object.EndTransaction(9);
    EXPECT_TRUE(object.IsCancellled(9)) << "the mark outlives the transaction";

    // Transaction 9 has ended, so 10 is the only one running and marked here. 11 starts afterwards
    // and stays unmarked.
    object.Cancel(0);
    EXPECT_TRUE(object.IsCancellled(10));
    object.StartTransaction(11);
    EXPECT_FALSE(object.IsCancellled(11)) << "a cancel for all marks only what ran at that moment";

    object.Pause(11);
    // Transaction 12 was never started, so the pause leaves no state behind.
    object.Pause(12);
    EXPECT_TRUE(object.IsPaused(11));
    EXPECT_FALSE(object.IsPaused(12));
    object.Resume(11);
    EXPECT_FALSE(object.IsPaused(11));
    // Reaches 10 and 11, both still running; the Resume with 0 releases the two together.
    object.Pause(0);
    EXPECT_TRUE(object.IsPaused(10));
    EXPECT_TRUE(object.IsPaused(11));
    object.Resume(0);
    EXPECT_FALSE(object.IsPaused(10));
    EXPECT_FALSE(object.IsPaused(11));
}

TEST(CancelState, FirstManagerIsTheProcessOne)
{
    // Needs every manager of earlier tests to be gone.
    EXPECT_EQ(GetCancelManager(), nullptr);
    {
        C_KVCancelManager first(nullptr);
        // Does not replace the first. Locals are destroyed in reverse order, so the second goes
        // before the first, and after both there is none.
        C_KVCancelManager second(nullptr);
        EXPECT_EQ(GetCancelManager(), &first);
    }
    EXPECT_EQ(GetCancelManager(), nullptr);

    // Without a manager an object still keeps its own state.
    C_KVCancel object;
    object.StartTransaction(3);
    object.Cancel(3);
    EXPECT_TRUE(object.IsCancellled(3));
    object.EndTransaction(3);
}

TEST_F(CancelManagerTest, CancelBeforeStartAppliesAtStartUntilForgotten)
{
    Order(CMD_TOOL_CANCEL_TRANSACTION, 9);
    {
        // Did not exist when the order was served, so its mark can only come from what the manager
        // remembers.
        C_KVCancel late;
        late.StartTransaction(9);
        EXPECT_TRUE(late.IsCancellled(9));
        late.EndTransaction(9);
    }

    // 25 later cancels push transaction 9 out of the remembered ones.
    for (uint64_t t = 100; t < 100 + C_KVCancelManager::kRemembered; ++t)
        m_manager->Cancel(t);
    // A fresh object without marks of its own, so the result shows only the manager's memory.
    C_KVCancel later;
    later.StartTransaction(9);
    EXPECT_FALSE(later.IsCancellled(9));
    // With 25 remembered, this is 124, the newest cancel of the loop, which must still apply.
    later.StartTransaction(100 + C_KVCancelManager::kRemembered - 1);
    EXPECT_TRUE(later.IsCancellled(100 + C_KVCancelManager::kRemembered - 1));
}

TEST_F(CancelManagerTest, CancelReachesEveryObjectOfTheTransactionOnly)
{
    C_KVCancel a;
    C_KVCancel b;
    C_KVCancel other;
    a.StartTransaction(40);
    b.StartTransaction(40);
    other.StartTransaction(41);

    Order(CMD_TOOL_CANCEL_TRANSACTION, 40);
    EXPECT_TRUE(a.IsCancellled(40));
    EXPECT_TRUE(b.IsCancellled(40));
    EXPECT_FALSE(other.IsCancellled(41));

    // An ended transaction is no longer registered.
    other.EndTransaction(41);
    // Called directly, so its effect is complete on return and needs no wait.
    m_manager->Cancel(41);
    EXPECT_FALSE(other.IsCancellled(41));
}

TEST_F(CancelManagerTest, PauseAllHoldsUntilResumeAll)
{
    C_KVCancel running;
    running.StartTransaction(50);
    Order(CMD_TOOL_PAUSE_ALL);
    EXPECT_TRUE(running.IsPaused(50));

    // Starts two transactions to show that the pause for all is a lasting state, not used up by
    // the first start.
    C_KVCancel starter;
    starter.StartTransaction(51);
    starter.StartTransaction(52);
    EXPECT_TRUE(starter.IsPaused(51));
    EXPECT_TRUE(starter.IsPaused(52));

    Order(CMD_TOOL_RESUME_ALL);
    EXPECT_FALSE(running.IsPaused(50));
    EXPECT_FALSE(starter.IsPaused(51));
    EXPECT_FALSE(starter.IsPaused(52));

    // After the resume for all a new start must find no pause left over.
    C_KVCancel after;
    after.StartTransaction(53);
    EXPECT_FALSE(after.IsPaused(53));
}

TEST_F(CancelManagerTest, RememberedPauseAndResumeApplyInOrderAtStart)
{
    Order(CMD_TOOL_PAUSE_TRANSACTION, 60);
    C_KVCancel paused;
    paused.StartTransaction(60);
    EXPECT_TRUE(paused.IsPaused(60));

    Order(CMD_TOOL_RESUME_TRANSACTION, 60);
    EXPECT_FALSE(paused.IsPaused(60));
    // Paused and then resumed before it started: a late starter ends up resumed.
    C_KVCancel late;
    // The manager replays pause and then resume for 60. Replayed the other way round, the object
    // would stay paused for good.
    late.StartTransaction(60);
    EXPECT_FALSE(late.IsPaused(60));
}

TEST_F(CancelManagerTest, CancelAllIsNotRemembered)
{
    C_KVCancel a;
    C_KVCancel b;
    a.StartTransaction(70);
    b.StartTransaction(71);
    b.StartTransaction(72);
    // Marks 70, 71 and 72, which are running now, including both of the one object b; 73 starts
    // later and is untouched.
    Order(CMD_TOOL_CANCEL_ALL);
    EXPECT_TRUE(a.IsCancellled(70));
    EXPECT_TRUE(b.IsCancellled(71));
    EXPECT_TRUE(b.IsCancellled(72));

    C_KVCancel late;
    late.StartTransaction(73);
    EXPECT_FALSE(late.IsCancellled(73));

    // Transaction 0 in a cancel order means all.
    late.StartTransaction(74);
    Order(CMD_TOOL_CANCEL_TRANSACTION, 0);
    EXPECT_TRUE(late.IsCancellled(73));
    EXPECT_TRUE(late.IsCancellled(74));
}

TEST_F(CancelManagerTest, OrdersPassOnToLaterReceivers)
{
    // No object works on transaction 5, so the orders change nothing and only their passage to the
    // probe counts. One delivery each shows that the manager neither holds nor doubles them.
    for (uint32_t id : kOrders)
        Order(id, 5);
    for (uint32_t id : kOrders)
        EXPECT_EQ(m_probe.Count(id), 1) << id;
    // A null command gives false, while a command that is none of its orders gives true.
    EXPECT_FALSE(m_manager->ReceiveCommand(nullptr));
    C_KVCommand unrelated(CMD_TOOL_SCAN_FOUND);
    EXPECT_TRUE(m_manager->ReceiveCommand(&unrelated));
}

TEST_F(CancelManagerTest, DestroyedObjectLeavesTheRegistry)
{
    {
        C_KVCancel forgotten;
        forgotten.StartTransaction(80);
        // Started twice and never ended, so the destructor has to clear the registration by
        // itself, however often it was made.
        forgotten.StartTransaction(80);
    }
    // Would reach a destroyed object if it were still registered.
    Order(CMD_TOOL_CANCEL_TRANSACTION, 80);
    Order(CMD_TOOL_PAUSE_ALL);
    Order(CMD_TOOL_RESUME_ALL);
    Order(CMD_TOOL_CANCEL_ALL);
}

TEST_F(CancelManagerTest, WorkersAndOrdersRunConcurrently)
{
    constexpr int kWorkers = 4;
    constexpr int kRounds = 300;
    // Not compared with a number, because the hits depend on timing. The test is about shared
    // access to the registry while objects come, go and receive orders.
    std::atomic<int> cancelled { 0 };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            C_KVCancel object;
            for (int i = 0; i < kRounds; ++i) {
                // Seven transactions, 1000 to 1006, shared by all workers, so several objects
                // often hold the same one at once.
                const uint64_t t = 1000 + i % 7;
                object.StartTransaction(t);
                if (object.IsCancellled(t))
                    ++cancelled;
                // The answer is unused; the call reads the pause state while orders may be
                // changing it.
                object.IsPaused(t);
                object.EndTransaction(t);
            }
        });
    for (int i = 0; i < 50; ++i) {
        // Odd rounds cancel one transaction, even rounds pause all. Transaction 1001 is cancelled
        // at i = 1, 15, 29 and 43, and seven different numbers fit into the 25 remembered.
        C_KVCommand order(i % 2 ? CMD_TOOL_CANCEL_TRANSACTION : CMD_TOOL_PAUSE_ALL);
        order.SetTransactionID(1000 + i % 7);
        m_switch->SendCommand(&order);
    }
    for (std::thread& worker : workers)
        worker.join();
    // Sent last and waited for, as the check below relies on the earlier orders having been served
    // by then.
    Order(CMD_TOOL_RESUME_ALL);
    // Every transaction that was cancelled stays remembered: a new start sees it.
    C_KVCancel probe;
    probe.StartTransaction(1001);
    EXPECT_TRUE(probe.IsCancellled(1001));
}
} // namespace
