// The engine's scheduler with small test actions registered in place of the real ones: the backup
// cycle's trace from the first command, the waits it passes on, a backup-now that cancels the running
// run, and the runs it holds back until a start-up ended with a session.
#include "core/command/C_KVAction.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVDispatch.h"
#include "data/C_KVVaultToRestore.h"
#include "engine/C_KVBackupScheduler.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"

#include <QMutex>
#include <QThread>

using namespace kvrun;

namespace {

// What the test actions saw: "id" or "id(param,...)" per start, in order; and, as the scheduler's
// thread made and cancelled them, the identifiers of the clones and of the cancelled actions.
struct s_Trace {
    QMutex mutex;
    QStringList starts;
    // Identifier of each clone, in the order made; a clone is known by its place here.
    QList<uint32_t> clones;
    QList<int> cancels;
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
    int Clone(uint32_t id)
    {
        QMutexLocker locker(&mutex);
        clones << id;
        return clones.size() - 1;
    }
    void Cancel(int clone)
    {
        QMutexLocker locker(&mutex);
        cancels << clone;
    }
    int Clones(uint32_t id)
    {
        QMutexLocker locker(&mutex);
        return clones.count(id);
    }
    int LastClone(uint32_t id)
    {
        QMutexLocker locker(&mutex);
        return clones.lastIndexOf(id);
    }
    bool Cancelled(int clone)
    {
        QMutexLocker locker(&mutex);
        return cancels.contains(clone);
    }
};

class C_TestAction : public C_KVAction
{
public:
    C_TestAction(uint32_t id, s_Trace& trace, bool untilCancel, QList<uint32_t> sends = {}, int clone = -1)
        : m_id(id)
        , m_clone(clone)
        , m_trace(trace)
        , m_untilCancel(untilCancel)
        , m_sends(sends)
    {
    }
    I_KVAction* Clone() const override
    {
        return new C_TestAction(m_id, m_trace, m_untilCancel, m_sends, m_trace.Clone(m_id));
    }
    void Cancel_old(unsigned char code) override
    {
        m_trace.Cancel(m_clone);
        C_KVAction::Cancel_old(code);
    }

protected:
    void Action() override
    {
        QStringList params;
        for (unsigned i = 0; i < m_command->GetNbParam(); ++i) {
            uint32_t number = 0;
            uint16_t small = 0;
            bool flag = false;
            if (m_command->GetParam(i, &number))
                params << QString::number(number);
            else if (m_command->GetParam(i, &small))
                params << QString::number(small);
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
    int m_clone;
    s_Trace& m_trace;
    bool m_untilCancel;
    QList<uint32_t> m_sends;
};

class BackupScheduler : public CentreRun
{
protected:
    void SetUp() override
    {
        CentreRun::SetUp();
        if (HasFatalFailure())
            return;
        m_scheduler = C_KVBackupScheduler::GetKVScheduler();
        m_scheduler->InstallRules();
    }
    void TearDown() override
    {
        if (m_scheduler)
            m_scheduler->Shut();
        if (m_dispatch)
            m_dispatch->Shut();
        delete m_scheduler;
        m_dispatch.reset();
        CentreRun::TearDown();
    }
    // A new centre with these core options, and a new dispatcher and scheduler with the rule table, once
    // the old ones have ended every action.
    void Restart(const QStringList& options = {})
    {
        if (m_dispatch)
            m_dispatch->Shut();
        m_dispatch.reset();
        delete m_scheduler;
        m_scheduler = nullptr;
        delete GetAppCenter();
        WriteOptions(options);
        CreateAppCenter(15, 0x27, m_app);
        ASSERT_NE(GetAppCenter(), nullptr);
        m_dispatch = std::make_unique<C_KVDispatch>();
        // The test actions end at once when cancelled: no need to wait a second between passes.
        m_dispatch->SetShutTimes(10, C_KVDispatch::kShutLimitMs);
        m_scheduler = C_KVBackupScheduler::GetKVScheduler();
        ASSERT_NE(m_scheduler, nullptr);
        m_scheduler->InstallRules();
    }
    void Register(uint32_t id, bool untilCancel, QList<uint32_t> sends = {})
    {
        m_dispatch->RegisterAction(id, new C_TestAction(id, m_trace, untilCancel, sends));
    }
    void Start()
    {
        m_dispatch->Init(m_scheduler);
        m_scheduler->Init(nullptr, m_dispatch.get());
        m_scheduler->Run();
    }
    void SendOnBus(uint32_t id)
    {
        C_KVCommand command(id);
        SendOnBus(command);
    }
    void SignIn()
    {
        C_KVCommand end(CMD_TOOL_BACKUP_INIT_END);
        end.AddParam(true);
        SendOnBus(end);
    }
    // Every command sent so far has been processed once the scheduler answered a question sent after it.
    void Settle()
    {
        C_KVCommandRecorder answers(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_RET_VAULT_TO_RESTORE });
        SendOnBus(CMD_TOOL_ASK_VAULT_TO_RESTORE);
        // The scheduler works on this thread: wait while running its events.
        ASSERT_TRUE(kvtest::WaitUntil([&] { return answers.Count(CMD_TOOL_RET_VAULT_TO_RESTORE) == 1; }));
    }
    bool WaitForStarts(int count)
    {
        return kvtest::WaitUntil([&] { return m_trace.Get().size() >= count; }, 30000);
    }
    void SendOnBus(C_KVCommand& command) { GetAppCenter()->GetCmdSwitch()->SendCommand(&command); }

    s_Trace m_trace;
    std::unique_ptr<C_KVDispatch> m_dispatch = std::make_unique<C_KVDispatch>();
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

// An engine stopped and started again in one process: once the stopped scheduler is gone, the next
// one is made, becomes the process's scheduler and runs the cycle from its start.
TEST_F(BackupScheduler, AfterAStoppedSchedulerIsGoneTheNextOneIsMadeAndRuns)
{
    ASSERT_TRUE(m_scheduler->Shut());
    EXPECT_EQ(GetScheduler(), nullptr);
    EXPECT_EQ(C_KVBackupScheduler::GetKVScheduler(), nullptr) << "none while the old one stops";
    Restart();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(GetScheduler(), m_scheduler);
    Register(CMD_ACTION_UPDATE, false);
    Register(CMD_ACTION_BACKUP_INIT, false, { CMD_TOOL_BACKUP_INIT_END });
    Register(CMD_ACTION_LOG_RAM, false);
    Start();
    ASSERT_TRUE(WaitForStarts(3)) << m_trace.Get().join(" ").toStdString();
    // The memory log starts on threads of its own: only the order of the others is fixed.
    QStringList starts = m_trace.Get();
    starts.removeAll(QStringLiteral("10136"));
    EXPECT_EQ(starts.mid(0, 2), QStringList({ "10092", "10124" }));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_scheduler->IsLoggedIn(); }, 30000));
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

TEST_F(BackupScheduler, TheFirstCommandIsTheUpdateOrWithManualUpdatesTheStartUp)
{
    struct Case {
        bool manualUpgrade;
        QStringList starts;
    };
    const Case cases[] = {
        { false, { "10092", "10124" } },
        { true, { "10124", "10092" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manualUpgrade ? "manual updates" : "automatic updates");
        Restart(c.manualUpgrade ? QStringList { kvengine::Option("MANUAL_UPGRADE", "true") } : QStringList());
        const int before = m_trace.Get().size();
        Register(CMD_ACTION_UPDATE, false);
        Register(CMD_ACTION_BACKUP_INIT, false);
        Register(CMD_ACTION_LOG_RAM, true);
        Start();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_trace.Get().size() >= before + 3; }))
            << m_trace.Get().join(" ").toStdString();
        QStringList starts = m_trace.Get().mid(before);
        EXPECT_EQ(starts.removeAll("10136"), 1) << "the memory log follows the update";
        EXPECT_EQ(starts, c.starts);
    }
}

TEST_F(BackupScheduler, EachDeleteRuleCancelsAndEachExclusionRuleDrops)
{
    enum e_Effect {
        // The running action is cancelled and the new command's action starts.
        kCancels,
        // The new command is dropped and the running action goes on.
        kDropped,
        // Both run.
        kNeither,
    };
    struct Case {
        uint32_t command;
        uint32_t running;
        e_Effect effect;
        bool manualUpgrade;
    };
    const Case cases[] = {
        { CMD_TOOL_BACKUP_NOW, CMD_ACTION_MULTI_BACKUP, kCancels, false },
        { CMD_TOOL_BACKUP_NOW, CMD_ACTION_PURGE, kCancels, false },
        { CMD_TOOL_BACKUP_NOW, CMD_ACTION_COMPARE, kCancels, false },
        { CMD_TOOL_BACKUP_NOW, CMD_ACTION_BACKUP, kCancels, false },
        { CMD_TOOL_BACKUP_NOW, CMD_ACTION_WAIT_FOR_BACKUP, kCancels, false },
        { CMD_ACTION_SELECTION_CALCULATE, CMD_ACTION_SELECTION_CALCULATE, kCancels, false },
        { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_WAIT_FOR_BACKUP, kCancels, false },
        { CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_WAIT_FOR_BACKUP, kCancels, false },
        { CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_LOG_RAM, kCancels, false },
        { CMD_ACTION_PURGE, CMD_ACTION_PURGE, kCancels, false },
        { CMD_ACTION_PURGE, CMD_ACTION_CALCULATE, kCancels, false },
        { CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_CALCULATE, kCancels, false },
        { CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_PURGE, kCancels, false },
        { CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_WAIT_FOR_BACKUP, kCancels, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_CALCULATE, kCancels, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_WAIT_FOR_BACKUP, kCancels, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_MULTI_BACKUP, kCancels, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_PURGE, kCancels, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_COMPARE, kCancels, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_BACKUP, kCancels, false },
        { CMD_ACTION_UPDATE, CMD_ACTION_RESTORE, kDropped, false },
        { CMD_ACTION_CALCULATE, CMD_ACTION_CALCULATE, kDropped, false },
        { CMD_ACTION_CALCULATE, CMD_ACTION_PURGE, kDropped, false },
        { CMD_ACTION_CALCULATE, CMD_ACTION_PURGE_CLEANUP, kDropped, false },
        { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_CALCULATE, kDropped, false },
        { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_MULTI_BACKUP, kDropped, false },
        { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_RESTORE, kDropped, false },
        { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_UPDATE, kDropped, false },
        { CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_RESTORE, kDropped, false },
        { CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_CALCULATE, kDropped, false },
        { CMD_ACTION_PURGE, CMD_ACTION_PURGE_CLEANUP, kDropped, false },
        { CMD_ACTION_RESTORE, CMD_ACTION_RESTORE, kDropped, false },
        { CMD_ACTION_LOG_RAM, CMD_ACTION_WAIT_FOR_BACKUP, kDropped, false },
        // The rules go one way only, and a manual update never holds back a run.
        { CMD_ACTION_MULTI_BACKUP, CMD_ACTION_UPDATE, kNeither, true },
        { CMD_ACTION_RESTORE, CMD_ACTION_UPDATE, kNeither, false },
        { CMD_ACTION_CALCULATE, CMD_ACTION_WAIT_FOR_BACKUP, kNeither, false },
        { CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_MULTI_BACKUP, kNeither, false },
        { CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_PURGE_CLEANUP, kNeither, false },
        { CMD_ACTION_SELECTION_CALCULATE, CMD_ACTION_CALCULATE, kNeither, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " while " + std::to_string(c.running) + " runs"
            + (c.manualUpgrade ? ", manual updates" : ""));
        Restart(c.manualUpgrade ? QStringList { kvengine::Option("MANUAL_UPGRADE", "true") } : QStringList());
        // Only the two actions of the case exist, so that no other rule takes part.
        Register(c.running, true);
        const bool hasAction = c.command != CMD_TOOL_BACKUP_NOW;
        if (c.command != c.running && hasAction)
            Register(c.command, true);
        Start();
        // Signed in only where a run takes part: otherwise the runs that the after rules of a cancelled
        // action ask for are dropped and start nothing more.
        if (c.command == CMD_ACTION_MULTI_BACKUP || c.running == CMD_ACTION_MULTI_BACKUP)
            SignIn();
        SendOnBus(c.running);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_scheduler->IsRunning(c.running); }));
        Settle();
        const int clonesBefore = m_trace.Clones(c.command);
        const int running = m_trace.LastClone(c.running);
        ASSERT_FALSE(m_trace.Cancelled(running));
        SendOnBus(c.command);
        Settle();
        EXPECT_EQ(m_trace.Clones(c.command) - clonesBefore, c.effect != kDropped && hasAction ? 1 : 0);
        // That very action: the after rules of a cancelled one may cancel the next in their turn.
        EXPECT_EQ(m_trace.Cancelled(running), c.effect == kCancels);
    }
}

TEST_F(BackupScheduler, TheStepsAddTheirParametersAndAnswerWhatTheyAreAsked)
{
    Register(CMD_ACTION_BACKUP, false);
    Start();
    GetAppCenter()->SetConf("send_crypted", "KV3DESCBC", KVCONF_KEEP);
    GetAppCenter()->SetConf("unlimited", "0", KVCONF_KEEP);
    SendOnBus(CMD_ACTION_BACKUP);
    Settle();
    GetAppCenter()->SetConf("send_crypted", "none", KVCONF_KEEP);
    GetAppCenter()->SetConf("unlimited", "1", KVCONF_KEEP);
    SendOnBus(CMD_ACTION_BACKUP);
    ASSERT_TRUE(WaitForStarts(2));
    QStringList uploads = m_trace.Get();
    QStringList expected = { "10078(true," + QString::number(StringToCrypto("KV3DESCBC")) + ",false)",
        "10078(true," + QString::number(StringToCrypto("none")) + ",true)" };
    // The two uploads run on threads of their own: their order is not fixed.
    uploads.sort();
    expected.sort();
    EXPECT_EQ(uploads, expected) << "regulated, the cipher by name, the space limit";
    EXPECT_NE(StringToCrypto("KV3DESCBC"), StringToCrypto("none"));

    // The vault table, or nothing while there is none.
    C_KVCommandRecorder answers(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_RET_VAULT_TO_RESTORE });
    SendOnBus(CMD_TOOL_ASK_VAULT_TO_RESTORE);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return answers.Count(CMD_TOOL_RET_VAULT_TO_RESTORE) == 1; }));
    EXPECT_EQ(answers.First(CMD_TOOL_RET_VAULT_TO_RESTORE)->GetNbParam(), 0u);
    ASSERT_NE(CreateBackupSelection(), nullptr);
    ASSERT_TRUE(InitBackupSelection());
    const C_KVVaultToRestore* table = GetBackupSelection()->GetVaultToRestore();
    ASSERT_NE(table, nullptr);
    SendOnBus(CMD_TOOL_ASK_VAULT_TO_RESTORE);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return answers.Count(CMD_TOOL_RET_VAULT_TO_RESTORE) == 2; }));
    ASSERT_EQ(answers.Received(CMD_TOOL_RET_VAULT_TO_RESTORE).at(1).texts, QStringList({ table->Serialize() }));
    DeleteBackupSelection();
}

TEST_F(BackupScheduler, ALoginErrorSignsOutAndForgetsTheLoginUnlessItsCodeKeepsIt)
{
    struct Case {
        const char* what;
        bool signedInFirst;
        // -1: no parameter.
        int code;
        bool signedOut;
        bool forgotten;
    };
    const Case cases[] = {
        { "a refused session", true, 29, true, true },
        { "a code that keeps the login", true, 17, true, false },
        { "no code", true, -1, false, false },
        { "code 0", true, 0, false, false },
        { "an error during the start-up", false, 29, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        Start();
        GetAppCenter()->SetConf("LoginInfo", "the record", KVCONF_LOCAL);
        GetAppCenter()->SetConf("CalculateDone", "1", KVCONF_LOCAL);
        GetAppCenter()->SaveConf(false);
        if (c.signedInFirst)
            SignIn();
        Settle();
        ASSERT_EQ(m_scheduler->IsLoggedIn(), c.signedInFirst);
        C_KVCommandRecorder cancels(GetAppCenter()->GetCmdSwitch(), { CMD_TOOL_CANCEL_BACKUP, CMD_ACTION_CALCULATE });
        C_KVCommand error(CMD_TOOL_START_LOGIN_ERROR);
        if (c.code >= 0)
            error.AddParam(static_cast<uint16_t>(c.code));
        SendOnBus(error);
        Settle();
        EXPECT_EQ(m_scheduler->IsLoggedIn(), c.signedInFirst && !c.signedOut);
        EXPECT_EQ(m_scheduler->IsStartupPending(), !c.signedInFirst || c.signedOut);
        EXPECT_EQ(GetAppCenter()->GetConf("LoginInfo"), QString(c.forgotten ? "" : "the record"));
        EXPECT_EQ(GetAppCenter()->GetConf("CalculateDone"), QString(c.forgotten ? "0" : "1"));
        EXPECT_EQ(kvtest::ReadStoredPairs(SettingsFile()).value("3LoginInfo"), QString(c.forgotten ? "" : "the record"))
            << "saved at once";
        // Any real code stops the run and the calculation the start-up started.
        const bool stops = c.code > 0;
        EXPECT_EQ(cancels.Count(CMD_TOOL_CANCEL_BACKUP), stops ? 1 : 0);
        ASSERT_EQ(cancels.Count(CMD_ACTION_CALCULATE), stops ? 1 : 0);
        if (stops) {
            EXPECT_TRUE(cancels.First(CMD_ACTION_CALCULATE)->IsCancel());
        }
    }
}

TEST_F(BackupScheduler, ARestoreAtStartUpLeadsToTheCalculationAndAFiveSecondWait)
{
    Register(CMD_ACTION_UPDATE, false);
    Register(CMD_ACTION_BACKUP_INIT, false, { CMD_TOOL_BACKUP_INIT_END, CMD_ACTION_RESTORE });
    Register(CMD_ACTION_RESTORE, false);
    Register(CMD_ACTION_CALCULATE, false);
    Register(CMD_ACTION_WAIT_FOR_BACKUP, false);
    Register(CMD_ACTION_MULTI_BACKUP, true);
    GetAppCenter()->SetConf("last_scan_end", "2026-03-01", KVCONF_LOCAL);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_trace.Get().contains("10112(false)"); }, 30000))
        << m_trace.Get().join(" ").toStdString();
    QStringList starts = m_trace.Get();
    starts.removeAll(QStringLiteral("10136"));
    EXPECT_EQ(starts, QStringList({ "10092", "10124", "10096", "10118", "10111(5)", "10112(false)" }));
    EXPECT_EQ(GetAppCenter()->GetConf("last_scan_end"), QString()) << "the run after a restore scans in full";

    // A pause the scheduler was asked for comes once; every later wait takes the setting (no parameter).
    C_KVCommand next(CMD_TOOL_SCHEDULE_NEXT);
    next.AddParam(uint32_t(60));
    SendOnBus(next);
    Settle();
    for (int runs = 2; runs <= 3; ++runs) {
        C_KVCommand cancel(CMD_ACTION_MULTI_BACKUP);
        cancel.AddParam(false);
        cancel.SetCancel(0);
        SendOnBus(cancel);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_trace.Get().count("10112(false)") == runs; }, 30000))
            << m_trace.Get().join(" ").toStdString();
    }
    starts = m_trace.Get();
    starts.removeAll(QStringLiteral("10136"));
    EXPECT_EQ(starts,
        QStringList({ "10092", "10124", "10096", "10118", "10111(5)", "10112(false)", "10111(60)", "10112(false)",
            "10111", "10112(false)" }));
}

} // namespace
