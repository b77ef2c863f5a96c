/*
 * Runs a command scheduler together with a real switch, a dispatcher and test actions, and judges
 * it by its log lines and by a board on which the actions record their runs. Commands reach it
 * either through the switch, which delivers on its own thread, or straight through Receive on the
 * test's thread. Receiving only posts an event, so nothing is processed until the main thread
 * handles posted events: Process does that at once, while the tests that go through the switch
 * wait for a visible effect. The fixture builds a fresh set for each test, and actions start only
 * after Run has been called.
 */
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandEvent.h"
#include "core/command/C_KVCommandSwitch.h"
#include "core/command/C_KVDispatch.h"
#include "core/command/C_KVScheduler.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kvtest;

namespace {
// Error reports arrive in the capture with this prefix before their text, so an expected error
// line has to be put together from it.
const QString kErrorPrefix = QString::fromLatin1(KVREPORT_ERROR_PREFIX);
// Registered with the scheduler and without prototype: its log line shows that everything sent
// before it has been processed.
constexpr uint32_t kMarker = CMD_TOOL_SCAN_SET;

// Counts its destructions, to see who deletes a command.
class C_CountedCommand : public C_KVCommand
{
public:
    C_CountedCommand(uint32_t id, int& deleted)
        : C_KVCommand(id)
        , m_deleted(deleted)
    {
    }
    // Overrides a virtual destructor, so a deletion through a base class pointer is counted as
    // well.
    ~C_CountedCommand() override { ++m_deleted; }

private:
    // Refers to the test's own counter, which therefore has to outlive the command, even one that
    // a posted event still owns.
    int& m_deleted;
};

// A connection that accepts whatever is sent, keeps the identifiers and counts the attempts to
// connect, so a test can tell whether the scheduler used its link.
class C_TestLink : public I_KVConnect
{
public:
    bool Send(unsigned char* bytes, uint32_t length) override
    {
        // Lets Send and Sent run on different threads.
        QMutexLocker locker(&m_mutex);
        // Rebuilds a command from the raw bytes, so the recorded identifier also shows that the
        // buffer held a readable command. Parameters are not kept.
        m_sent.append(C_KVCommand(bytes, length).GetCommandID());
        return true;
    }
    e_KVConnectEvent GetConnectionStatus() override { return KVConnectEvent_Initialised; }
    bool Connect() override
    {
        // Not covered by the mutex: the test triggers the connection events and reads the count on
        // the same thread.
        ++connects;
        return false;
    }
    QList<uint32_t> Sent() const
    {
        QMutexLocker locker(&m_mutex);
        return m_sent;
    }

    int connects = 0;

private:
    // Mutable so that the const reader Sent can lock it.
    mutable QMutex m_mutex;
    QList<uint32_t> m_sent;
};

class SchedulerTest : public ::testing::Test
{
protected:
    // The order follows the pointers handed over: probe and scheduler need the switch, the
    // dispatcher takes the scheduler, and only then can the scheduler's Init take the dispatcher.
    void SetUp() override
    {
        SetDravonixID(15, 0);
        m_switch = std::make_unique<C_KVCommandSwitch>();
        // The probe shares CMD_ACTION_CALCULATE with the scheduler, which shows that a command
        // still travels on after the scheduler had it. CMD_TOOL_PURGE_END is not in the
        // scheduler's list below, so it can show how far the switch has got.
        m_probe.Listen(*m_switch, { CMD_TOOL_PURGE_END, CMD_ACTION_CALCULATE });
        // The pause and resume commands are not in this list, yet a test sends them through the
        // switch and expects the scheduler to obey.
        m_scheduler = std::make_unique<C_TestScheduler>(m_switch.get(),
            QList<uint32_t> { CMD_ACTION_UPDATE, CMD_ACTION_LOG_RAM, CMD_ACTION_CALCULATE, CMD_TOOL_BACKUP_NOW,
                CMD_ACTION_MULTI_BACKUP, CMD_ACTION_RESTORE, CMD_ACTION_PURGE, kMarker });
        m_dispatch = std::make_unique<C_KVDispatch>();
        m_dispatch->Init(m_scheduler.get());
        m_dispatch->SetShutTimes(20, C_KVDispatch::kShutLimitMs);
        // The null link makes outgoing commands take the switch; only the last test supplies a
        // link, to a second scheduler.
        ASSERT_TRUE(m_scheduler->Init(nullptr, m_dispatch.get()));
    }
    void TearDown() override
    {
        m_board.release.store(true);
        // One test has destroyed the scheduler by now, hence the check; another has already shut
        // it, so Shut must bear a second call.
        if (m_scheduler)
            m_scheduler->Shut();
        m_dispatch->Shut();
        // Taken down against the order of use: the dispatcher was given the scheduler, and the
        // scheduler was given the switch, both as raw pointers.
        m_dispatch.reset();
        m_scheduler.reset();
        m_switch.reset();
    }

    void Register(uint32_t id, const QString& name, e_Mode mode)
    {
        // The action is handed over as a prototype and not deleted here. Each start shows up on
        // the board as a clone, which is why the tests count clones to see how often something
        // started.
        m_dispatch->RegisterAction(id, new C_TestAction(name, &m_board, mode));
    }
    // Returning does not mean that the scheduler has seen the command, since delivery happens on
    // the switch's thread. Follow it with Flush or a wait.
    void SendToSwitch(I_KVCommand& command) { ASSERT_TRUE(m_switch->SendCommand(&command)); }
    void SendToSwitch(uint32_t id)
    {
        // This local dies on return, possibly before delivery, so the tests rely on the switch not
        // needing the caller's object any longer.
        C_KVCommand command(id);
        SendToSwitch(command);
    }
    // Processes, on this thread, what was posted to the scheduler so far.
    void Process(I_KVCommand& command)
    {
        m_scheduler->Receive(command.GetBuffer(), command.GetBufferSize());
        // Limited to this receiver and to command events, so other events that are waiting are not
        // delivered as a side effect.
        QCoreApplication::sendPostedEvents(m_scheduler.get(), C_KVCommandEvent::kType);
    }
    void Process(uint32_t id)
    {
        C_KVCommand command(id);
        Process(command);
    }
    // Waits until everything sent through the switch before has been processed.
    void Flush()
    {
        const QString line = QStringLiteral("C_KVScheduler::ProcessCommand() invalid handle when starting ")
            + QString::number(kMarker);
        // The line may be there from an earlier call, so the count has to rise rather than just be
        // above zero: in the pause test the second Flush waits for it to go from 1 to 2.
        const int before = m_log.Texts().count(line);
        SendToSwitch(kMarker);
        ASSERT_TRUE(WaitUntil([&] { return m_log.Texts().count(line) > before; }));
    }
    // The handle of the action of that name, once its thread has begun; 0 when none began.
    uint32_t HandleOf(const QString& name) const
    {
        uint32_t handle = 0;
        // The result of the wait is ignored because a timeout simply leaves 0. The loop does not
        // stop at the first match, so the last matching entry gives the handle when a name ran
        // several times.
        WaitUntil([&] {
            for (const C_Board::s_Run& run : m_board.Runs())
                if (run.name == name)
                    handle = run.handle;
            return handle != 0;
        });
        return handle;
    }
    // Compares the whole text, level and tag, so the leading blank in some of the expected lines
    // counts.
    bool Logged(const QString& text, e_KVReportType level, unsigned long tag) const
    {
        for (const C_KVReportCapture::Line& line : m_log.Lines())
            if (line.text == text && line.level == level && line.tag == tag)
                return true;
        return false;
    }

    // Declared first and thus destroyed last: actions hold a pointer to the board, and the objects
    // declared below may still log while they go.
    C_Board m_board;
    C_KVReportCapture m_log;
    C_KVCommandRecorder m_probe;
    std::unique_ptr<C_KVCommandSwitch> m_switch;
    std::unique_ptr<C_TestScheduler> m_scheduler;
    std::unique_ptr<C_KVDispatch> m_dispatch;
};

TEST(CommandEvent, OwnsItsCommand)
{
    SetDravonixID(15, 0);
    int deleted = 0;
    {
        C_KVCommandEvent event(C_KVCommandEvent::kType);
        // 1000 is QEvent::User, where Qt's range for application events begins.
        EXPECT_EQ(int(event.type()), 1000);
        EXPECT_EQ(event.GetCommand(), nullptr);
        event.SetCommand(new C_CountedCommand(CMD_ACTION_PURGE, deleted));
        // Setting a second command deletes the first, so the count is 1 here and becomes 2 when
        // the event leaves its scope.
        event.SetCommand(new C_CountedCommand(CMD_ACTION_BACKUP, deleted));
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(event.GetCommand()->GetCommandID(), CMD_ACTION_BACKUP);
    }
    EXPECT_EQ(deleted, 2);

    // Posted: Qt deletes the event after delivery, and with it the command.
    QObject target;
    auto* posted = new C_KVCommandEvent(C_KVCommandEvent::kType);
    posted->SetCommand(new C_CountedCommand(CMD_ACTION_PURGE, deleted));
    // The event must come from the heap, because postEvent takes ownership of it.
    QCoreApplication::postEvent(&target, posted);
    // Delivers before returning, so the count can be checked at once. The plain QObject does
    // nothing with the event, and the command is deleted all the same.
    QCoreApplication::sendPostedEvents(&target, C_KVCommandEvent::kType);
    EXPECT_EQ(deleted, 3);
}

TEST_F(SchedulerTest, IsTheProcessSchedulerUntilShut)
{
    EXPECT_EQ(GetScheduler(), m_scheduler.get());
    EXPECT_EQ(C_KVScheduler::GetTheScheduler(), m_scheduler.get());
    // Shut, not destruction, withdraws the process-wide pointer: both ways of asking give null
    // while the object still exists.
    EXPECT_TRUE(m_scheduler->Shut());
    EXPECT_EQ(GetScheduler(), nullptr);
    EXPECT_EQ(C_KVScheduler::GetTheScheduler(), nullptr);
    // Destroyed early so that the destructor's log line can be checked; TearDown then finds a null
    // pointer.
    m_scheduler.reset();
    EXPECT_TRUE(Logged(QStringLiteral("C_KVScheduler::~C_KVScheduler()"), KVREPORT_PRIMARY, 1));
    // Without switch, link and dispatcher Init reports failure. A missing link alone is accepted,
    // as SetUp shows.
    C_KVScheduler noDispatcher(nullptr);
    EXPECT_FALSE(noDispatcher.Init(nullptr, nullptr));
}

// The switch's thread only copies and posts; the command is processed on the main thread, and
// later receivers still see it.
TEST_F(SchedulerTest, CommandsFromTheSwitchStartActionsOnTheMainThread)
{
    Register(CMD_ACTION_CALCULATE, QStringLiteral("calc"), e_Mode::Immediate);
    m_scheduler->Run();
    SendToSwitch(CMD_ACTION_CALCULATE);
    // Three separate waits, because the action's thread, the switch's thread and the scheduler's
    // own record of what runs move on independently.
    ASSERT_TRUE(WaitUntil([&] { return m_board.finished.load() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count(CMD_ACTION_CALCULATE) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return !m_scheduler->IsRunning(CMD_ACTION_CALCULATE); }));
    EXPECT_TRUE(Logged(QStringLiteral(" C_KVScheduler::ProcessCommand() > 10118 started"), KVREPORT_SECONDARY, 16392));
    EXPECT_EQ(m_scheduler->preprocessed, QList<uint32_t> { CMD_ACTION_CALCULATE });
    EXPECT_FALSE(m_scheduler->offMainThread);

    EXPECT_FALSE(m_scheduler->ReceiveCommand(nullptr));
    // Too short for a readable command. It is offered as a command object and as raw bytes, and
    // neither way may post an event.
    const unsigned char junk[5] = { 'K', 'V', 15, 0, 0 };
    C_KVCommand unreadable(junk, sizeof junk);
    EXPECT_FALSE(m_scheduler->ReceiveCommand(&unreadable));
    m_scheduler->Receive(const_cast<unsigned char*>(junk), sizeof junk);
    // Counted after the refusals, so that lines they may have logged do not matter; only
    // processing a posted event could add one now.
    const int lines = m_log.Lines().size();
    QCoreApplication::sendPostedEvents(m_scheduler.get(), C_KVCommandEvent::kType);
    EXPECT_EQ(m_log.Lines().size(), lines) << "nothing was posted";
}

TEST_F(SchedulerTest, NothingStartsBeforeRun)
{
    Register(CMD_ACTION_LOG_RAM, QStringLiteral("ram"), e_Mode::Immediate);
    m_scheduler->AddCmdAfter(CMD_ACTION_UPDATE, CMD_ACTION_LOG_RAM);
    // The follow-up's follow-up has no action registered, so the list of names at the end must
    // still hold only "ram".
    m_scheduler->AddCmdAfter(CMD_ACTION_LOG_RAM, CMD_ACTION_LOG_RAM + 100000);

    // Although this command has a prototype, it gets an invalid handle before Run. Neither it nor
    // the next one triggers its follow-up.
    Process(CMD_ACTION_LOG_RAM);
    Process(CMD_ACTION_UPDATE);
    EXPECT_TRUE(Logged(
        QStringLiteral("C_KVScheduler::ProcessCommand() invalid handle when starting 10136"), KVREPORT_FULL, 16392));
    EXPECT_TRUE(Logged(
        QStringLiteral("C_KVScheduler::ProcessCommand() invalid handle when starting 10092"), KVREPORT_FULL, 16392));
    EXPECT_FALSE(m_log.Contains(QStringLiteral("RunAfter")));
    EXPECT_EQ(m_board.clones.load(), 0);

    // Once running, a command without prototype counts as an action that ended at once.
    m_scheduler->Run();
    Process(CMD_ACTION_UPDATE);
    const QStringList texts = m_log.Texts();
    // Takes the last occurrence, since the same line was already logged for the attempt before
    // Run.
    const int invalid
        = texts.lastIndexOf(QStringLiteral("C_KVScheduler::ProcessCommand() invalid handle when starting 10092"));
    const int after = texts.indexOf(QStringLiteral("C_KVScheduler::RunAfter(10092) > 10136"));
    EXPECT_GT(after, invalid);
    EXPECT_TRUE(Logged(QStringLiteral("C_KVScheduler::RunAfter(10092) > 10136"), KVREPORT_SECONDARY, 16384));
    // Waits until the action's thread has begun; comparing the names earlier could find an empty
    // list.
    EXPECT_NE(HandleOf(QStringLiteral("ram")), 0u);
    EXPECT_EQ(m_board.Names(), QStringList { QStringLiteral("ram") });
}

TEST_F(SchedulerTest, AfterRulesFollowTheEndInListOrder)
{
    Register(CMD_ACTION_UPDATE, QStringLiteral("update"), e_Mode::UntilCancel);
    Register(CMD_ACTION_LOG_RAM, QStringLiteral("ram"), e_Mode::Immediate);
    Register(CMD_ACTION_PURGE, QStringLiteral("purge"), e_Mode::Immediate);
    const uint32_t afters[] = { CMD_ACTION_LOG_RAM, CMD_ACTION_PURGE };
    // The order in this array is the order in which the follow-ups are expected to start.
    m_scheduler->AddCmdAfter(CMD_ACTION_UPDATE, afters, 2);
    m_scheduler->Run();

    Process(CMD_ACTION_UPDATE);
    ASSERT_TRUE(WaitUntil([&] { return m_board.LiveCount() == 1; }));
    EXPECT_TRUE(m_scheduler->IsRunning(CMD_ACTION_UPDATE));
    EXPECT_EQ(m_board.Names(), QStringList { QStringLiteral("update") }) << "no follow-up before the end";

    m_dispatch->CancelAction(HandleOf(QStringLiteral("update")), 0);
    // Three runs: "update" ended by the cancel, then its two follow-ups.
    ASSERT_TRUE(WaitUntil([&] { return m_board.finished.load() == 3 && m_board.destroyed.load() == 3; }));
    QStringList names = m_board.Names();
    names.sort();
    EXPECT_EQ(names, (QStringList { QStringLiteral("purge"), QStringLiteral("ram"), QStringLiteral("update") }));
    EXPECT_FALSE(m_scheduler->IsRunning(CMD_ACTION_UPDATE));
    // Started in list order (their threads may then begin in either order).
    const QStringList texts = m_log.Texts();
    // The expected sequence is: rule for 10136, start of 10136, rule for 10077, start of 10077.
    // Each follow-up is thus started before the next rule is taken up.
    const int ram = texts.indexOf(QStringLiteral(" C_KVScheduler::ProcessCommand() > 10136 started"));
    const int purge = texts.indexOf(QStringLiteral(" C_KVScheduler::ProcessCommand() > 10077 started"));
    EXPECT_GT(ram, texts.indexOf(QStringLiteral("C_KVScheduler::RunAfter(10092) > 10136")));
    EXPECT_GT(purge, ram);
    EXPECT_GT(texts.indexOf(QStringLiteral("C_KVScheduler::RunAfter(10092) > 10077")), ram);
}

TEST_F(SchedulerTest, ExclusionDropsTheCommandWhileItsBlockerRuns)
{
    Register(CMD_ACTION_CALCULATE, QStringLiteral("calc"), e_Mode::UntilCancel);
    // The command is its own blocker, so at most one of it can run at a time.
    m_scheduler->AddCmdExclusion(CMD_ACTION_CALCULATE, CMD_ACTION_CALCULATE);
    m_scheduler->Run();

    Process(CMD_ACTION_CALCULATE);
    Process(CMD_ACTION_CALCULATE);
    EXPECT_EQ(m_board.clones.load(), 1);
    // Only the first command is in the list, so the exclusion is decided before Preprocess is
    // asked.
    EXPECT_EQ(m_scheduler->preprocessed, QList<uint32_t> { CMD_ACTION_CALCULATE });
    EXPECT_TRUE(
        Logged(QStringLiteral("C_KVScheduler::HasExclusionRunning() running : 10118"), KVREPORT_SECONDARY, 16384));
    EXPECT_TRUE(Logged(QStringLiteral(" C_KVScheduler::ProcessCommand() > command 10118 has exlusion running"),
        KVREPORT_SECONDARY, 16392));

    // Once the blocker has ended, the command starts again.
    m_dispatch->CancelAction(HandleOf(QStringLiteral("calc")), 0);
    // Waits for the scheduler's record rather than for the board, because the exclusion goes by
    // what the scheduler believes to be running.
    ASSERT_TRUE(WaitUntil([&] { return !m_scheduler->IsRunning(CMD_ACTION_CALCULATE); }));
    Process(CMD_ACTION_CALCULATE);
    EXPECT_EQ(m_board.clones.load(), 2);
}

TEST_F(SchedulerTest, DeleteRuleCancelsTheRunningVictimFirst)
{
    Register(CMD_ACTION_MULTI_BACKUP, QStringLiteral("multi"), e_Mode::UntilCancel);
    Register(CMD_TOOL_BACKUP_NOW, QStringLiteral("now"), e_Mode::UntilCancel);
    // The first argument is the arriving command, the second the running one it ends.
    m_scheduler->AddCmdDelete(CMD_TOOL_BACKUP_NOW, CMD_ACTION_MULTI_BACKUP);
    m_scheduler->Run();

    Process(CMD_ACTION_MULTI_BACKUP);
    const uint32_t victim = HandleOf(QStringLiteral("multi"));
    ASSERT_NE(victim, 0u);
    QElapsedTimer clock;
    clock.start();
    Process(CMD_TOOL_BACKUP_NOW);
    // With a victim to cancel, processing holds the calling thread for at least 200 ms before it
    // returns.
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_TRUE(m_scheduler->IsRunning(CMD_TOOL_BACKUP_NOW));
    // The victim ends with code 0, whereas a command's own cancel flag passes on its value, as the
    // next test shows.
    ASSERT_TRUE(WaitUntil([&] { return m_board.EndCode(victim) == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !m_scheduler->IsRunning(CMD_ACTION_MULTI_BACKUP); }));
    EXPECT_TRUE(m_board.IsLive(HandleOf(QStringLiteral("now"))));
}

// A command with the cancel flag stops the running action an identical command started.
TEST_F(SchedulerTest, CancelFlagReachesTheActionOfTheSameCommand)
{
    Register(CMD_ACTION_RESTORE, QStringLiteral("restore"), e_Mode::UntilCancel);
    m_scheduler->Run();
    C_KVCommand start(CMD_ACTION_RESTORE);
    start.AddParam(uint16_t(7));
    Process(start);
    const uint32_t handle = HandleOf(QStringLiteral("restore"));
    ASSERT_NE(handle, 0u);

    // Same identifier but parameter 8 instead of 7, so it is not the same command and no action
    // may be cancelled.
    C_KVCommand other(CMD_ACTION_RESTORE);
    other.AddParam(uint16_t(8));
    other.SetCancel(2);
    Process(other);
    EXPECT_EQ(m_board.cancelCalls.load(), 0);

    C_KVCommand same(CMD_ACTION_RESTORE);
    same.AddParam(uint16_t(7));
    // The 2 given here comes back as the end code of the action.
    same.SetCancel(2);
    Process(same);
    EXPECT_EQ(m_board.clones.load(), 1) << "a cancel starts nothing";
    ASSERT_TRUE(WaitUntil([&] { return m_board.EndCode(handle) == 2; }));
    // One entry for three commands: those with the cancel flag do not pass through Preprocess.
    EXPECT_TRUE(m_scheduler->preprocessed == QList<uint32_t> { CMD_ACTION_RESTORE });
}

TEST_F(SchedulerTest, PauseAllHoldsRunningAndNewActionsUntilResumeAll)
{
    Register(CMD_ACTION_RESTORE, QStringLiteral("restore"), e_Mode::UntilCancel);
    Register(CMD_ACTION_PURGE, QStringLiteral("purge"), e_Mode::UntilCancel);
    m_scheduler->Run();
    Process(CMD_ACTION_RESTORE);
    const uint32_t first = HandleOf(QStringLiteral("restore"));
    // Having a handle only means that the thread has begun; the test pauses only once the action
    // counts as live.
    ASSERT_TRUE(WaitUntil([&] { return m_board.IsLive(first); }));

    SendToSwitch(CMD_TOOL_PAUSE_ALL);
    Flush();
    EXPECT_TRUE(m_board.Paused(first));
    // Sent while everything is paused: the scheduler has to remember that state for actions that
    // start later.
    Process(CMD_ACTION_PURGE);
    const uint32_t second = HandleOf(QStringLiteral("purge"));
    ASSERT_TRUE(WaitUntil([&] { return m_board.IsLive(second); }));
    EXPECT_TRUE(m_board.Paused(second)) << "paused as soon as it started";

    SendToSwitch(CMD_TOOL_RESUME_ALL);
    Flush();
    EXPECT_FALSE(m_board.Paused(first));
    EXPECT_FALSE(m_board.Paused(second));
    EXPECT_TRUE(m_scheduler->preprocessed.count(CMD_TOOL_PAUSE_ALL) == 0);
}

TEST_F(SchedulerTest, PreprocessVetoEndsTheCommand)
{
    Register(CMD_ACTION_PURGE, QStringLiteral("purge"), e_Mode::Immediate);
    Register(CMD_ACTION_LOG_RAM, QStringLiteral("ram"), e_Mode::Immediate);
    // This rule is here to show that a vetoed command does not count as ended, unlike a command
    // without prototype, which does trigger its follow-ups.
    m_scheduler->AddCmdAfter(CMD_ACTION_PURGE, CMD_ACTION_LOG_RAM);
    m_scheduler->vetoed = { CMD_ACTION_PURGE };
    m_scheduler->Run();
    Process(CMD_ACTION_PURGE);
    EXPECT_TRUE(
        Logged(QStringLiteral(" C_KVScheduler::ProcessCommand() > Preprocess for 10077 return false : end command"),
            KVREPORT_SECONDARY, 16392));
    EXPECT_EQ(m_board.clones.load(), 0);
    EXPECT_FALSE(m_log.Contains(QStringLiteral("RunAfter")));
}

TEST_F(SchedulerTest, ShutCancelsRunningActionsAndProcessesNothingMore)
{
    Register(CMD_ACTION_RESTORE, QStringLiteral("restore"), e_Mode::UntilCancel);
    Register(CMD_ACTION_LOG_RAM, QStringLiteral("ram"), e_Mode::Immediate);
    m_scheduler->AddCmdAfter(CMD_ACTION_RESTORE, CMD_ACTION_LOG_RAM);
    m_scheduler->Run();
    Process(CMD_ACTION_RESTORE);
    const uint32_t handle = HandleOf(QStringLiteral("restore"));
    ASSERT_NE(handle, 0u);

    EXPECT_TRUE(m_scheduler->Shut());
    EXPECT_EQ(GetScheduler(), nullptr);
    // The action ends on its own thread after Shut has returned, so its end code and its
    // destruction have to be waited for.
    ASSERT_TRUE(WaitUntil([&] { return m_board.EndCode(handle) == 0 && m_board.destroyed.load() == 1; }));
    EXPECT_FALSE(m_scheduler->IsRunning(CMD_ACTION_RESTORE)) << "its end is still recorded";
    EXPECT_FALSE(m_log.Contains(QStringLiteral("RunAfter"))) << "no follow-ups while shutting down";

    // From here on, a line that does not come from the switch would betray a scheduler still at
    // work.
    m_log.Clear();
    // Tries both ways in: directly through Receive, then through the switch.
    Process(CMD_ACTION_LOG_RAM);
    SendToSwitch(CMD_ACTION_LOG_RAM);
    // The switch no longer delivers to it: the probe, registered for another identifier, shows that
    // the switch has moved past the command.
    C_KVCommand after(CMD_TOOL_PURGE_END);
    SendToSwitch(after);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count(CMD_TOOL_PURGE_END) == 1; }));
    // Handles anything that might have been posted after all, so that it would leave its line
    // before the check.
    QCoreApplication::sendPostedEvents(m_scheduler.get(), C_KVCommandEvent::kType);
    for (const QString& text : m_log.Texts())
        EXPECT_TRUE(text.startsWith(QStringLiteral("C_KVCommandSwitch"))) << text.toStdString();
    EXPECT_EQ(m_board.clones.load(), 1);
}

TEST_F(SchedulerTest, OutgoingCommandsTakeTheLinkOrTheSwitch)
{
    EXPECT_FALSE(m_scheduler->SendCommand(nullptr));
    EXPECT_TRUE(Logged(
        kErrorPrefix + QStringLiteral("C_KVScheduler::SendCommand() par_command is NULL"), KVREPORT_ERROR, 2048));

    C_KVCommand out(CMD_TOOL_PURGE_END);
    EXPECT_TRUE(m_scheduler->SendCommand(&out));
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count(CMD_TOOL_PURGE_END) == 1; }));
    // With no link there is nothing to connect, and the event must simply be survived.
    m_scheduler->ConnectionEvent(KVConnectEvent_Initialised);

    C_TestLink link;
    // Declared after the link, so it is destroyed before the link it points to.
    C_TestScheduler linked(m_switch.get());
    linked.Init(&link, m_dispatch.get());
    EXPECT_TRUE(linked.SendCommand(&out));
    // Needs no wait, because the link is called within SendCommand.
    EXPECT_EQ(link.Sent(), QList<uint32_t> { CMD_TOOL_PURGE_END });
    linked.ConnectionEvent(KVConnectEvent_Connected);
    EXPECT_EQ(link.connects, 0);
    // Only the initialised state makes the scheduler connect; the connected state before it left
    // the count at 0.
    linked.ConnectionEvent(KVConnectEvent_Initialised);
    EXPECT_EQ(link.connects, 1);
    // The link took it: the switch saw only the first one.
    C_KVCommand marker(CMD_ACTION_CALCULATE);
    // The probe gets this after anything sent earlier, so a stray copy of the linked command would
    // have been counted by then.
    SendToSwitch(marker);
    ASSERT_TRUE(WaitUntil([&] { return m_probe.Count(CMD_ACTION_CALCULATE) == 1; }));
    EXPECT_EQ(m_probe.Count(CMD_TOOL_PURGE_END), 1);
    linked.Shut();
}
} // namespace
