/*
 * Checks the life of an action object, from its handle and flags to its run on its own thread and
 * the commands it sends. The tests put a C_TestAction prototype into a C_KVDispatch, start it with
 * a command and read the outcome from the board, the recording scheduler and the captured log.
 * Handles come from one counter for the whole program, so an environment takes the first one
 * before any test runs. Tests that use the process's scheduler or dispatcher build their own as
 * locals, so nothing is left for the next test.
 */
#include "core/command/C_KVAction.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "core/command/C_KVDispatch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kvtest;

namespace {
// The handle of the first action object of the program, made before any test runs.
uint32_t g_firstHandle = 0;

// GoogleTest runs an environment's SetUp before the first test, which is the only point where
// handle 1 can still be observed. The action is a local and is gone when SetUp returns; just its
// number is kept.
class C_FirstAction : public ::testing::Environment
{
public:
    void SetUp() override
    {
        C_Board board;
        C_TestAction first(QStringLiteral("first"), &board, e_Mode::Immediate);
        g_firstHandle = first.GetHandle();
    }
};
// Registration happens while globals are initialised, before the test runner starts. GoogleTest
// takes ownership of the environment and deletes it.
const auto* g_environment = ::testing::AddGlobalTestEnvironment(new C_FirstAction);

// Gives the address in decimal, the form the life lines end with. The object is not touched, so a
// pointer to a destroyed one may be passed.
QString AddressOf(const void* object)
{
    return QString::number(reinterpret_cast<quintptr>(object));
}

class ActionTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDravonixID(15, 0); }

    C_Board m_board;
    C_KVReportCapture m_log;
};

TEST_F(ActionTest, HandlesCountFromOneAndNeverRepeat)
{
    EXPECT_EQ(g_firstHandle, 1u);
    C_TestAction a(QStringLiteral("a"), &m_board, e_Mode::Immediate);
    C_TestAction b(QStringLiteral("b"), &m_board, e_Mode::Immediate);
    // Only a larger handle is certain here, because tests that ran earlier in the same program
    // have taken handles too. The next two creations follow directly, so they must be exactly one
    // apart.
    EXPECT_GT(a.GetHandle(), g_firstHandle);
    EXPECT_EQ(b.GetHandle(), a.GetHandle() + 1);
    // A clone draws its own handle instead of sharing the prototype's, so a running copy can be
    // told from its source. The caller owns it.
    std::unique_ptr<I_KVAction> clone(b.Clone());
    EXPECT_EQ(clone->GetHandle(), b.GetHandle() + 1);
}

TEST_F(ActionTest, FlagsAreSetAndClearedByTheirOperations)
{
    C_TestAction action(QStringLiteral("flags"), &m_board, e_Mode::Immediate);
    EXPECT_FALSE(action.IsCancel());
    EXPECT_FALSE(action.PauseFlag());
    action.Cancel_old(3);
    EXPECT_TRUE(action.IsCancel());
    action.UnCancel();
    EXPECT_FALSE(action.IsCancel());
    action.Pause();
    EXPECT_TRUE(action.PauseFlag());
    action.Resume();
    EXPECT_FALSE(action.PauseFlag());
    EXPECT_TRUE(action.ReceiveCommand(nullptr));
}

TEST_F(ActionTest, LifeLinesNameTheActionAndItsAddress)
{
    // Declared outside the block so that the address is still known once the action is destroyed;
    // it is compared as a number and never dereferenced.
    const C_KVAction* address = nullptr;
    {
        C_TestAction action(QStringLiteral("C_KVActionLife"), &m_board, e_Mode::Immediate);
        address = &action;
    }
    EXPECT_TRUE(m_log.Texts().contains(QStringLiteral(" C_KVAction::C_KVAction() > this = ") + AddressOf(address)));
    EXPECT_TRUE(m_log.Texts().contains(QStringLiteral(" C_KVAction::~C_KVAction() >this = ") + AddressOf(address)));
    // Holds for every captured line, so a report with another level or tag during the test also
    // fails it.
    for (const C_KVReportCapture::Line& line : m_log.Lines()) {
        EXPECT_EQ(line.level, KVREPORT_FULL);
        EXPECT_EQ(line.tag, 16384u);
    }
}

TEST_F(ActionTest, SendWithoutSchedulerSendsNothing)
{
    // The refusals below mean something only while no scheduler exists in the process.
    ASSERT_EQ(GetScheduler(), nullptr);
    C_TestAction action(QStringLiteral("lonely"), &m_board, e_Mode::Immediate);
    EXPECT_FALSE(action.Send(CMD_TOOL_PURGE_END));
    EXPECT_FALSE(action.Send(CMD_TOOL_PURGE_END, QStringLiteral("text")));
    EXPECT_FALSE(action.Send(CMD_TOOL_PURGE_END, 5u));
    EXPECT_FALSE(action.Send(CMD_TOOL_PURGE_END, true));
    C_KVCommand next(CMD_ACTION_LOG_RAM);
    // Returns nothing to check; the call just has to come back without a scheduler.
    action.NewAction(&next);
}

// Runs on its own thread at the lowest priority and reports its end on the main thread, where the
// dispatcher deletes it.
TEST_F(ActionTest, RunsOnItsThreadAndEndsOnTheMainThread)
{
    C_EndRecorder scheduler;
    C_KVDispatch dispatch;
    dispatch.Init(&scheduler);
    // The registered object is a prototype: DoAction runs a clone of it. That is why one
    // destruction is counted below, and why the returned handle is the clone's.
    dispatch.RegisterAction(
        CMD_ACTION_LOG_RAM, new C_TestAction(QStringLiteral("C_KVActionRam"), &m_board, e_Mode::Immediate));
    C_KVCommand command(CMD_ACTION_LOG_RAM);
    const uint32_t handle = dispatch.DoAction(&command);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitUntil([&] { return scheduler.ended.size() == 1; }));
    EXPECT_EQ(scheduler.ended, QList<uint32_t> { handle });
    EXPECT_EQ(m_board.destroyed.load(), 1) << "the clone is deleted, the prototype stays";

    const QList<C_Board::s_Run> runs = m_board.Runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].handle, handle);
    EXPECT_EQ(runs[0].commandID, CMD_ACTION_LOG_RAM);
    EXPECT_EQ(runs[0].priority, QThread::LowestPriority);
    EXPECT_FALSE(runs[0].onMainThread);

    // Stays -1 if a line is missing. The first check needs an index of at least 0 and the others a
    // strictly larger one, so together they prove that all three lines exist and are in order.
    int doAction = -1;
    int runBegin = -1;
    int ended = -1;
    const QStringList texts = m_log.Texts();
    for (int i = 0; i < texts.size(); ++i) {
        if (texts[i].startsWith(QStringLiteral(" C_KVActionRam::DoAction() > this = ")))
            doAction = i;
        if (texts[i].startsWith(QStringLiteral(" C_KVActionRam::run() > Run begin - this = ")))
            runBegin = i;
        if (texts[i].startsWith(QStringLiteral(" C_KVActionRam::ended() > this = ")))
            ended = i;
    }
    EXPECT_GE(doAction, 0);
    EXPECT_GT(runBegin, doAction);
    EXPECT_GT(ended, runBegin);
}

// An action started without a dispatcher reports to the process's dispatcher, if any.
TEST_F(ActionTest, EndWithoutOwnDispatcherGoesToTheProcessOne)
{
    C_KVCommand command(CMD_ACTION_LOG_RAM);
    auto orphan = std::make_unique<C_TestAction>(QStringLiteral("orphan"), &m_board, e_Mode::Immediate);
    orphan->DoAction(&command, nullptr);
    // The thread must have finished before events are processed, otherwise its end might not be
    // posted yet. With no dispatcher in the process nobody deletes the action, and the unique_ptr
    // stays its owner.
    ASSERT_TRUE(orphan->wait(kWaitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_board.destroyed.load(), 0);

    C_EndRecorder scheduler;
    C_KVDispatch dispatch;
    dispatch.Init(&scheduler);
    auto adopted = std::make_unique<C_TestAction>(QStringLiteral("adopted"), &m_board, e_Mode::Immediate);
    // The action gets no dispatcher of its own, yet its end reaches the scheduler through the one
    // initialised above. Had the dispatcher deleted it, the unique_ptr would delete it a second
    // time.
    adopted->DoAction(&command, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return scheduler.ended.size() == 1; }));
    // Not one of its running actions: the dispatcher only passes the end on.
    EXPECT_EQ(scheduler.ended, QList<uint32_t> { adopted->GetHandle() });
    EXPECT_EQ(m_board.destroyed.load(), 0);
}

// Send and NewAction leave through the scheduler: Send to the switch, NewAction back to the scheduler.
TEST_F(ActionTest, SendAndNewActionGoThroughTheScheduler)
{
    C_KVCommandRecorder probe;
    C_KVCommandSwitch commandSwitch;
    // No action sends the scan end; listening for it lets a stray one show up in the total of five
    // checked later.
    probe.Listen(commandSwitch, { CMD_TOOL_PURGE_END, CMD_TOOL_SCAN_END });
    C_TestScheduler scheduler(&commandSwitch);
    C_KVDispatch dispatch;
    // Scheduler and dispatcher each need the other, so both are constructed before either is
    // initialised.
    dispatch.Init(&scheduler);
    scheduler.Init(nullptr, &dispatch);
    scheduler.Run();

    dispatch.RegisterAction(CMD_ACTION_PURGE,
        new C_TestAction(QStringLiteral("sender"), &m_board, e_Mode::Immediate, [](C_TestAction& self) {
            EXPECT_TRUE(self.Send(CMD_TOOL_PURGE_END));
            EXPECT_TRUE(self.Send(CMD_TOOL_PURGE_END, QStringLiteral("é text")));
            // A char pointer would convert to bool before it converted to QString, so this form is
            // sent separately and its type is checked below to be text.
            EXPECT_TRUE(self.Send(CMD_TOOL_PURGE_END, "plain"));
            EXPECT_TRUE(self.Send(CMD_TOOL_PURGE_END, 77u));
            EXPECT_TRUE(self.Send(CMD_TOOL_PURGE_END, true));
            C_KVCommand next(CMD_ACTION_LOG_RAM);
            self.NewAction(&next);
        }));
    dispatch.RegisterAction(
        CMD_ACTION_LOG_RAM, new C_TestAction(QStringLiteral("follower"), &m_board, e_Mode::Immediate));

    C_KVCommand start(CMD_ACTION_PURGE);
    // Enters as raw bytes: the scheduler has the sender started, whose NewAction then leads to the
    // follower.
    scheduler.Receive(start.GetBuffer(), start.GetBufferSize());
    ASSERT_TRUE(
        WaitUntil([&] { return m_board.Names().contains(QStringLiteral("follower")) && m_board.LiveCount() == 0; }));
    // Waited for separately, because the follower's end alone does not show that all five sent
    // commands have reached the probe.
    ASSERT_TRUE(WaitUntil([&] { return probe.Count(CMD_TOOL_PURGE_END) == 5; }));

    const QList<C_KVCommandRecorder::s_Received> seen = probe.Received();
    ASSERT_EQ(seen.size(), 5);
    // Each received buffer is parsed into a command again, in order of arrival, so index n stands
    // for the n-th Send of the action.
    std::vector<std::unique_ptr<C_KVCommand>> sent;
    for (const C_KVCommandRecorder::s_Received& one : seen)
        sent.push_back(std::make_unique<C_KVCommand>(
            reinterpret_cast<const unsigned char*>(one.bytes.constData()), uint32_t(one.bytes.size())));
    EXPECT_EQ(sent[0]->GetNbParam(), 0u);
    QString text;
    ASSERT_TRUE(sent[1]->GetParam(0, &text));
    EXPECT_EQ(text, QStringLiteral("é text"));
    EXPECT_EQ(sent[1]->GetParamType(0), C_KVCommand::KVPARAM_TEXT);
    ASSERT_TRUE(sent[2]->GetParam(0, &text));
    EXPECT_EQ(text, QStringLiteral("plain"));
    EXPECT_EQ(sent[2]->GetParamType(0), C_KVCommand::KVPARAM_TEXT);
    uint32_t value = 0;
    ASSERT_TRUE(sent[3]->GetParam(0, &value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(sent[3]->GetParamType(0), C_KVCommand::KVPARAM_UINT32);
    bool flag = false;
    ASSERT_TRUE(sent[4]->GetParam(0, &flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(sent[4]->GetParamType(0), C_KVCommand::KVPARAM_BOOL);

    // The scheduler stops first, since it hands commands to the dispatcher.
    scheduler.Shut();
    dispatch.Shut();
}
} // namespace
