#include "core/command/C_KVCommand.h"
#include "core/command/C_KVDispatch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kvtest;

namespace {
const QString kErrorPrefix = QString::fromLatin1(KVREPORT_ERROR_PREFIX);

class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDravonixID(15, 0);
        m_dispatch = std::make_unique<C_KVDispatch>();
        m_dispatch->Init(&m_scheduler);
        m_dispatch->SetShutTimes(20, C_KVDispatch::kShutLimitMs);
    }
    void TearDown() override
    {
        m_board.release.store(true);
        m_dispatch->Shut();
        m_dispatch.reset();
    }

    C_TestAction* Prototype(const QString& name, e_Mode mode) { return new C_TestAction(name, &m_board, mode); }
    uint32_t Start(uint32_t id)
    {
        m_commands.push_back(std::make_unique<C_KVCommand>(id));
        return m_dispatch->DoAction(m_commands.back().get());
    }

    C_Board m_board;
    C_KVReportCapture m_log;
    C_EndRecorder m_scheduler;
    // Kept alive until the actions have ended, as the scheduler does.
    std::vector<std::unique_ptr<C_KVCommand>> m_commands;
    std::unique_ptr<C_KVDispatch> m_dispatch;
};

TEST_F(DispatchTest, IsTheProcessDispatcherUntilShut)
{
    EXPECT_EQ(GetDispatch(), m_dispatch.get());
    m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("p1"), e_Mode::Immediate));
    m_dispatch->RegisterAction(CMD_ACTION_BACKUP, Prototype(QStringLiteral("p2"), e_Mode::Immediate));

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(m_dispatch->Shut());
    EXPECT_LT(clock.elapsed(), 500) << "nothing running: returns at once";
    EXPECT_EQ(GetDispatch(), nullptr);
    EXPECT_EQ(m_board.destroyed.load(), 2) << "every prototype is deleted";
    EXPECT_EQ(Start(CMD_ACTION_PURGE), 0u) << "no prototype is left";
}

TEST_F(DispatchTest, RegistrationRefusesNullAndKeepsTheFirstOfDuplicates)
{
    EXPECT_FALSE(m_dispatch->RegisterAction(CMD_ACTION_PURGE, nullptr));
    EXPECT_TRUE(m_log.Texts().contains(kErrorPrefix + QStringLiteral("Error Register Action : Invalid Action")));

    EXPECT_TRUE(m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("first"), e_Mode::Immediate)));
    EXPECT_TRUE(m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("second"), e_Mode::Immediate)));
    ASSERT_NE(Start(CMD_ACTION_PURGE), 0u);
    ASSERT_TRUE(WaitUntil([&] { return m_scheduler.ended.size() == 1; }));
    EXPECT_EQ(m_board.Names(), QStringList { QStringLiteral("first") });
}

TEST_F(DispatchTest, NothingStartsWithoutAPrototypeOrAClone)
{
    m_dispatch->RegisterAction(0, Prototype(QStringLiteral("zero"), e_Mode::Immediate));
    m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("purge"), e_Mode::Immediate));
    const int linesBefore = m_log.Lines().size();
    EXPECT_EQ(Start(CMD_ACTION_BACKUP), 0u);
    EXPECT_EQ(Start(0), 0u) << "identifier 0 never matches";
    EXPECT_EQ(m_dispatch->DoAction(nullptr), 0u);
    EXPECT_EQ(m_board.clones.load(), 0);
    EXPECT_EQ(m_log.Lines().size(), linesBefore) << "a missing prototype is not logged";

    m_board.failClone.store(true);
    EXPECT_EQ(Start(CMD_ACTION_PURGE), 0u);
    EXPECT_TRUE(m_log.Texts().contains(kErrorPrefix + QStringLiteral("C_KVDispatch::DoAction() > Clone failed 10077")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_scheduler.ended.isEmpty());
}

TEST_F(DispatchTest, HandlesReachOnlyTheirRunningAction)
{
    m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("purge"), e_Mode::UntilCancel));
    const uint32_t a = Start(CMD_ACTION_PURGE);
    const uint32_t b = Start(CMD_ACTION_PURGE);
    ASSERT_NE(a, 0u);
    ASSERT_EQ(b, a + 1);
    ASSERT_TRUE(WaitUntil([&] { return m_board.IsLive(a) && m_board.IsLive(b); }));

    m_dispatch->CancelAction(0, 0);
    m_dispatch->CancelAction(b + 100, 0);
    m_dispatch->PauseAction(0);
    m_dispatch->InfoAction(0);
    EXPECT_EQ(m_board.cancelCalls.load(), 0);
    EXPECT_EQ(m_board.infoCalls.load(), 0);

    m_dispatch->PauseAction(a);
    EXPECT_TRUE(m_board.Paused(a));
    EXPECT_FALSE(m_board.Paused(b));
    m_dispatch->ResumeAction(a);
    EXPECT_FALSE(m_board.Paused(a));
    m_dispatch->InfoAction(b);
    EXPECT_EQ(m_board.infoCalls.load(), 1);

    m_dispatch->CancelAction(a, 4);
    ASSERT_TRUE(WaitUntil([&] { return m_scheduler.ended.size() == 1; }));
    EXPECT_EQ(m_scheduler.ended, QList<uint32_t> { a });
    EXPECT_EQ(m_board.EndCode(a), 4);
    EXPECT_TRUE(m_board.IsLive(b));
    EXPECT_EQ(m_board.destroyed.load(), 1);

    // Passed on even for a handle no action has.
    m_dispatch->ActionEnded(a);
    EXPECT_EQ(m_scheduler.ended, (QList<uint32_t> { a, a }));
}

// Each pass waits for a running thread, cancels it again and sleeps; the pass that finds nothing
// running ends the shut-down.
TEST_F(DispatchTest, ShutCancelsAndWaitsInPasses)
{
    constexpr unsigned long kPass = 100;
    constexpr qint64 kEndsAfter = 250;
    m_dispatch->SetShutTimes(kPass, C_KVDispatch::kShutLimitMs);
    m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("slow"), e_Mode::IgnoreCancel));
    const uint32_t handle = Start(CMD_ACTION_PURGE);
    ASSERT_TRUE(WaitUntil([&] { return m_board.IsLive(handle); }));

    QElapsedTimer clock;
    clock.start();
    // One more millisecond: the board's clock reads whole milliseconds, so its end may come up to one
    // sooner than the count says.
    m_board.endAtMs.store(m_board.clock.elapsed() + kEndsAfter + 1);
    EXPECT_TRUE(m_dispatch->Shut());
    const qint64 took = clock.elapsed();
    EXPECT_EQ(m_board.finished.load(), 1);
    EXPECT_GE(took, kEndsAfter) << "returns only once the thread has ended";
    // One cancel when Shut begins, then one per pass that found the thread running (three on an idle
    // machine; a loaded one may stretch the sleeps).
    EXPECT_GE(m_board.cancelCalls.load(), 2);
    EXPECT_EQ(m_board.EndCode(handle), 0);

    // Ended during Shut: never reported, so not deleted before the dispatcher goes.
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_scheduler.ended.isEmpty());
    EXPECT_EQ(m_board.destroyed.load(), 1) << "only the prototype";
    m_dispatch.reset();
    EXPECT_EQ(m_board.destroyed.load(), 2);
    m_dispatch = std::make_unique<C_KVDispatch>();
}

// A thread that ends within its pass's wait ends the shut-down there: no pause follows it, however
// long a pass is.
TEST_F(DispatchTest, ShutReturnsOnceTheLastThreadEndedWithinItsWait)
{
    constexpr unsigned long kLongPass = 120000;
    m_dispatch->SetShutTimes(kLongPass, C_KVDispatch::kShutLimitMs);
    m_dispatch->RegisterAction(CMD_ACTION_PURGE, Prototype(QStringLiteral("slow"), e_Mode::IgnoreCancel));
    const uint32_t handle = Start(CMD_ACTION_PURGE);
    ASSERT_TRUE(WaitUntil([&] { return m_board.IsLive(handle); }));
    QElapsedTimer clock;
    clock.start();
    m_board.endAtMs.store(m_board.clock.elapsed() + 100);
    EXPECT_TRUE(m_dispatch->Shut());
    EXPECT_EQ(m_board.finished.load(), 1);
    EXPECT_LT(clock.elapsed(), qint64(kLongPass)) << "paused a whole pass after the thread had ended";
}

// An action that never ends must not hang the end of the process: Shut gives up and says so.
TEST_F(DispatchTest, ShutGivesUpOnAStuckAction)
{
    m_dispatch->SetShutTimes(20, 150);
    m_dispatch->RegisterAction(CMD_ACTION_RESTORE, Prototype(QStringLiteral("C_KVActionStuck"), e_Mode::IgnoreCancel));
    const uint32_t handle = Start(CMD_ACTION_RESTORE);
    ASSERT_TRUE(WaitUntil([&] { return m_board.IsLive(handle); }));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(m_dispatch->Shut());
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(m_board.IsLive(handle));
    EXPECT_EQ(GetDispatch(), nullptr);
    bool logged = false;
    for (const C_KVReportCapture::Line& line : m_log.Lines())
        if (line.text.startsWith(kErrorPrefix + QStringLiteral("C_KVDispatch::Shut() > C_KVActionStuck (handle ")
                + QString::number(handle) + QStringLiteral(") still running after ")))
            logged = line.level == KVREPORT_ERROR && line.tag == 2048;
    EXPECT_TRUE(logged);

    // Once it ends at last, its end reaches nobody, and the dispatcher's destruction deletes it.
    m_board.release.store(true);
    ASSERT_TRUE(m_board.LastStarted()->wait(kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_board.destroyed.load(), 1) << "only the prototype";
    m_dispatch.reset();
    EXPECT_EQ(m_board.destroyed.load(), 2);
    EXPECT_TRUE(m_scheduler.ended.isEmpty());
    m_dispatch = std::make_unique<C_KVDispatch>();
}
} // namespace
