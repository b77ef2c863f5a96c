// The engine's scheduler with small test actions registered in place of the real ones: the backup
// cycle's trace from the first command, the waits it passes on, a backup-now that cancels the running
// run, and the runs it holds back until a start-up ended with a session.
#include "core/command/C_KVAction.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVDispatch.h"
#include "engine/C_KVBackupScheduler.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineRunKit.h"

#include <QMutex>
#include <QThread>

using namespace kvrun;

namespace {

// What the test actions saw: "id" or "id(param,...)" per start, in order.
struct s_Trace {
    QMutex mutex;
    QStringList starts;
    void Add(const QString& entry)
    {
        QMutexLocker locker(&mutex);
        starts << entry;
    }
    QStringList Get()
    {
        QMutexLocker locker(&mutex);
        return starts;
    }
};

class C_TestAction : public C_KVAction
{
public:
    C_TestAction(uint32_t id, s_Trace& trace, bool untilCancel, QList<uint32_t> sends = {})
        : m_id(id)
        , m_trace(trace)
        , m_untilCancel(untilCancel)
        , m_sends(sends)
    {
    }
    I_KVAction* Clone() const override { return new C_TestAction(m_id, m_trace, m_untilCancel, m_sends); }

protected:
    void Action() override
    {
        QStringList params;
        for (unsigned i = 0; i < m_command->GetNbParam(); ++i) {
            uint32_t number = 0;
            bool flag = false;
            if (m_command->GetParam(i, &number))
                params << QString::number(number);
            else if (m_command->GetParam(i, &flag))
                params << (flag ? "true" : "false");
        }
        m_trace.Add(QString::number(m_id) + (params.isEmpty() ? QString() : "(" + params.join(",") + ")"));
        for (uint32_t id : m_sends) {
            if (id == CMD_TOOL_BACKUP_INIT_END)
                Send(id, true);
            else
                Send(id);
        }
        while (m_untilCancel && !IsCancel())
            QThread::msleep(10);
    }

private:
    uint32_t m_id;
    s_Trace& m_trace;
    bool m_untilCancel;
    QList<uint32_t> m_sends;
};

class BackupScheduler : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        CreateAppCenter(15, 0x27, m_app);
        ASSERT_NE(GetAppCenter(), nullptr);
        m_scheduler = C_KVBackupScheduler::GetKVScheduler();
        m_scheduler->InstallRules();
    }
    void TearDown() override
    {
        if (m_scheduler)
            m_scheduler->Shut();
        m_dispatch.Shut();
        delete m_scheduler;
        EngineRun::TearDown();
    }
    void Register(uint32_t id, bool untilCancel, QList<uint32_t> sends = {})
    {
        m_dispatch.RegisterAction(id, new C_TestAction(id, m_trace, untilCancel, sends));
    }
    void Start()
    {
        m_dispatch.Init(m_scheduler);
        m_scheduler->Init(nullptr, &m_dispatch);
        m_scheduler->Run();
    }
    bool WaitForStarts(int count)
    {
        return kvtest::WaitUntil([&] { return m_trace.Get().size() >= count; }, 30000);
    }
    void SendOnBus(C_KVCommand& command) { GetAppCenter()->GetCmdSwitch()->SendCommand(&command); }

    s_Trace m_trace;
    C_KVDispatch m_dispatch;
    C_KVBackupScheduler* m_scheduler = nullptr;
};

TEST_F(BackupScheduler, TheCycleRunsFromTheUpdateToTheRunAndABackupNowCancelsIt)
{
    Register(CMD_ACTION_UPDATE, false);
    // The start-up signs in and starts the calculation.
    Register(CMD_ACTION_BACKUP_INIT, false, { CMD_TOOL_BACKUP_INIT_END, CMD_ACTION_CALCULATE });
    Register(CMD_ACTION_CALCULATE, false);
    Register(CMD_ACTION_WAIT_FOR_BACKUP, false);
    Register(CMD_ACTION_MULTI_BACKUP, true);
    Register(CMD_ACTION_LOG_RAM, true);
    Start();
    ASSERT_TRUE(WaitForStarts(7)) << m_trace.Get().join(" ").toStdString();
    // The memory log starts on threads of its own, so only its count is fixed, not its place.
    const auto withoutMemoryLog = [](QStringList starts) {
        starts.removeAll(QStringLiteral("10136"));
        return starts;
    };
    const QStringList first = m_trace.Get().mid(0, 7);
    EXPECT_EQ(withoutMemoryLog(first), QStringList({ "10092", "10124", "10118", "10111(1)", "10112(false)" }))
        << "the first wait is 1 s";
    EXPECT_EQ(first.count(QStringLiteral("10136")), 2) << "the memory log restarts after each wait";
    EXPECT_TRUE(m_scheduler->IsLoggedIn());

    // A backup-now with clean-up cancels the run; its end starts the wait, 1 s again, then a run with
    // the clean-up flag.
    C_KVCommand now(CMD_TOOL_BACKUP_NOW);
    now.AddParam(false);
    now.AddParam(true);
    SendOnBus(now);
    ASSERT_TRUE(WaitForStarts(10)) << m_trace.Get().join(" ").toStdString();
    const QStringList second = m_trace.Get().mid(7, 3);
    EXPECT_EQ(withoutMemoryLog(second), QStringList({ "10111(1)", "10112(true)" }));
    EXPECT_EQ(second.count(QStringLiteral("10136")), 1);
    EXPECT_EQ(GetAppCenter()->GetConf("last_scan_end"), QString());
}

TEST_F(BackupScheduler, RunsWaitForASessionAndWaitsFollowWhatWasAsked)
{
    Register(CMD_ACTION_WAIT_FOR_BACKUP, false);
    Register(CMD_ACTION_MULTI_BACKUP, false);
    Start();
    // Before any start-up end: the run is dropped, and no wait follows it.
    C_KVCommand run(CMD_ACTION_MULTI_BACKUP);
    SendOnBus(run);
    // A refused sign-in does not count as a session either.
    C_KVCommand refused(CMD_TOOL_BACKUP_INIT_END);
    refused.AddParam(false);
    SendOnBus(refused);
    SendOnBus(run);
    C_KVCommand next(CMD_TOOL_SCHEDULE_NEXT);
    next.AddParam(uint32_t(42));
    SendOnBus(next);
    C_KVCommand wait(CMD_ACTION_WAIT_FOR_BACKUP);
    SendOnBus(wait);
    ASSERT_TRUE(WaitForStarts(1));
    // The wait's end starts a run, which is still dropped: nothing more starts.
    C_KVCommand marker(CMD_TOOL_ASK_VAULT_TO_RESTORE);
    C_KVCommandRecorder answers(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_RET_VAULT_TO_RESTORE });
    SendOnBus(marker);
    // The scheduler works on this thread: wait while running its events.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return answers.Count(CMD_TOOL_RET_VAULT_TO_RESTORE) == 1; }));
    kvtest::WaitUntil([&] { return !m_scheduler->IsRunning(CMD_ACTION_WAIT_FOR_BACKUP); });
    EXPECT_EQ(m_trace.Get(), QStringList({ "10111(42)" }));
    EXPECT_FALSE(m_scheduler->IsLoggedIn());
}

} // namespace
