// The start-up action on its own, its sleep behind a test clock and the sign-in answered by a fake
// service client on the bus: the install test, the back-off between attempts, what each refusal code
// tells the interface, the no-network notice, the modes and the hand-over to the backup cycle.
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupScheduler.h"
#include "engine/actions/C_KVActionBackupInit.h"
#include "foundation/KVCommandID.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "vault/C_KVLSBackupCache.h"

#include <QMutex>

using namespace kvrun;

namespace {

// The action with a clock that only counts, and a hook on each counted second.
class C_ClockedInit : public C_KVActionBackupInit
{
public:
    // The pointer is only borrowed: the command lives in the test body, so the action must not
    // outlive the run it was built for.
    explicit C_ClockedInit(I_KVCommand* command) { m_command = command; }
    // Calls the action's body directly, so every attempt and wait is over when this returns and
    // the test can read the results.
    void RunHere() { Action(); }
    uint32_t Mode() const { return m_mode; }

    std::function<void()> onSecond;
    // This and the timeline must both be set before the action runs, because the clock below
    // writes through them without a null test.
    QMutex* timelineLock = nullptr;
    QStringList* timeline = nullptr;

protected:
    // Records the second and returns at once, so a wait of 1024 seconds costs the test no real
    // time.
    void SleepOneSecond() override
    {
        {
            // The inner scope frees the lock before the hook runs. The lock is the fixture's own,
            // also taken by the fake service, and a QMutex cannot be taken twice by one thread.
            QMutexLocker locker(timelineLock);
            *timeline << "s";
        }
        if (onSecond)
            onSecond();
    }
    void SleepBetweenResets() override { }
};

// A case of the install test: the stored logins, the login error on record, and the wizard's reason
// (0: no wizard, a sign-in) with the test's log lines.
struct s_InstallCase {
    const char* what;
    QString loginInfo;
    QString userInfo;
    const char* loginError;
    int reason;
    // The expected lines in the order they are logged; the comparison is exact, so a missing,
    // extra or reordered line fails the case.
    QStringList lines;
};

// Plays the sign-in service on the real bus. The recorder notes the commands that matter and
// answers each login request with the next queued code, while the action runs in the test's own
// thread.
class ActionBackupInit : public CentreRun
{
protected:
    void SetUp() override
    {
        CentreRun::SetUp();
        if (HasFatalFailure())
            return;
        m_scheduler = C_KVBackupScheduler::GetKVScheduler();
        m_scheduler->Init(nullptr, nullptr);
        // Tests start with the network up; the one about a missing network changes the status
        // before its run.
        Checker()->SetStatus(KVCHECK_CONNECTED);
        // The login request must stay in this list for the fake service to see and answer it, and
        // the calculation command for the marker in Run to be noticed.
        m_bus = std::make_unique<C_KVCommandRecorder>(GetAppCenter()->GetCmdSwitch(),
            QList<uint32_t> { CMD_TOOL_ASK_LOGIN, CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_NETWORK_STATUS,
                CMD_TOOL_MUST_INSTALL, CMD_TOOL_ASK_BACKUP_INFO, CMD_TOOL_SCHEDULE_NEXT, CMD_ACTION_RESTORE,
                CMD_ACTION_CALCULATE });
        // The fake service client: one code per attempt, then 0.
        m_bus->onReceive = [this](I_KVCommand* command) {
            if (command->GetCommandID() != CMD_TOOL_ASK_LOGIN)
                return;
            // With no code left the answer is 0, which the action takes as signed in. This ends
            // its loop, so a test queues only the failures it wants.
            uint16_t code = 0;
            {
                // The lock covers the timeline and the codes only, and is released before the
                // answer goes out on the bus.
                QMutexLocker locker(&m_lock);
                m_timeline << "a";
                if (!m_codes.isEmpty())
                    code = m_codes.takeFirst();
            }
            C_KVCommand answer(CMD_TOOL_RET_LOGIN);
            answer.AddParam(code);
            // The answer repeats the request's receiver and transaction identifiers, so that it
            // belongs to this attempt and not to another.
            answer.SetReceiverID(command->GetReceiverID());
            answer.SetTransactionID(command->GetTransactionID());
            GetAppCenter()->GetCmdSwitch()->SendCommand(&answer);
        };
    }
    void TearDown() override
    {
        // The recorder goes first: its hook uses members of this fixture, and it was built on the
        // bus of the centre that is torn down last.
        m_bus.reset();
        // The scheduler is still null when SetUp stopped early on a fatal failure; the delete
        // below accepts a null pointer.
        if (m_scheduler)
            m_scheduler->Shut();
        delete m_scheduler;
        CentreRun::TearDown();
    }
    I_KVInternetCheckConnexion* Checker() { return GetAppCenter()->GetInternetCheckConnexion(); }
    static C_KVDataLoginInfo Login(const QString& set = "My Mac")
    {
        C_KVDataLoginInfo login("someone@example.com", "pass-word1");
        // An empty name leaves the login without backup information, which is the credential
        // without a set of the install cases.
        if (!set.isEmpty()) {
            C_KVDataBackupInfo backup;
            backup.m_name = set;
            login.SetBackupInfo(&backup);
        }
        return login;
    }
    // Runs the action on the test thread with the command's parameters (none: the scheduler's start).
    void Run(C_KVCommand& command, std::function<void()> onSecond = {})
    {
        C_ClockedInit action(&command);
        action.timelineLock = &m_lock;
        action.timeline = &m_timeline;
        action.onSecond = onSecond;
        action.RunHere();
        // Everything sent has passed the bus once a marker has.
        C_KVCommand marker(CMD_ACTION_CALCULATE);
        // The true value is what the wait below looks for. The marker is counted with the action's
        // own calculation commands, so the totals in the tests are one higher.
        marker.AddParam(true);
        GetAppCenter()->GetCmdSwitch()->SendCommand(&marker);
        // The search covers everything the recorder still holds, so a test that runs the action
        // repeatedly and reads the bus must clear the recorder first, or an older marker ends the
        // wait early.
        ASSERT_TRUE(m_bus->WaitUntil([](const QList<C_KVCommandRecorder::s_Received>& seen) {
            for (const auto& one : seen) {
                bool flag = false;
                if (one.id == CMD_ACTION_CALCULATE && one.command->GetParam(0, &flag) && flag)
                    return true;
            }
            return false;
        }));
    }
    QList<uint64_t> Numbers(uint32_t id)
    {
        QList<uint64_t> numbers;
        // A command without a number counts as 0, because value(0) falls back to the default on an
        // empty list.
        for (const auto& seen : m_bus->Received(id))
            numbers << seen.numbers.value(0);
        return numbers;
    }
    QList<bool> Bools(uint32_t id)
    {
        QList<bool> flags;
        for (const auto& seen : m_bus->Received(id)) {
            bool flag = false;
            seen.command->GetParam(0, &flag);
            flags << flag;
        }
        return flags;
    }

    void CheckInstallTest(const QList<s_InstallCase>& cases);

    C_KVBackupScheduler* m_scheduler = nullptr;
    std::unique_ptr<C_KVCommandRecorder> m_bus;
    QMutex m_lock;
    // Codes are taken from the front, one for each login request.
    QList<uint16_t> m_codes;
    // The order of events: "a" for a login request, "s" for a counted second. Written under the
    // lock from both the clock and the fake service.
    QStringList m_timeline;
};

TEST_F(ActionBackupInit, AttemptsAreSpacedByADoublingWaitOfConnectedTime)
{
    // A start without parameters takes its login from the configuration; it needs a set there, or
    // the action would ask for the wizard instead of signing in.
    GetAppCenter()->SetConf("LoginInfo", Login().Serialize(), KVCONF_LOCAL);
    // Twelve failures and then the default 0 make thirteen attempts, hence twelve gaps to measure.
    for (int i = 0; i < 12; ++i)
        m_codes << 3;
    C_KVCommand start(CMD_ACTION_BACKUP_INIT);
    Run(start);
    // Seconds between attempts: the one after the failure, then L - 1 more.
    QList<int> gaps;
    int seconds = 0;
    // Counting starts after the first attempt, and each later "a" closes a gap: "a s s a" gives 2.
    for (const QString& step : m_timeline.mid(m_timeline.indexOf("a") + 1)) {
        if (step == "s") {
            ++seconds;
        } else {
            gaps << seconds;
            seconds = 0;
        }
    }
    // The wait doubles from 2 up to 1024 at the tenth gap, and the last two gaps show that it
    // stays there.
    EXPECT_EQ(gaps, QList<int>({ 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1024, 1024 }));
    // One notice with status 0 for each of the twelve failures, and none for the attempt that
    // succeeds.
    EXPECT_EQ(Numbers(CMD_TOOL_NETWORK_STATUS), QVector<uint64_t>(12, 0).toList());
    EXPECT_EQ(Bools(CMD_TOOL_BACKUP_INIT_END), QList<bool>({ true }));
    EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_BACKUP_INFO), 1);
}

TEST_F(ActionBackupInit, EachRefusalCodeTellsTheInterfaceOrStops)
{
    struct Case {
        uint16_t code;
        // The number expected in the network status command, where 3 and 0 are the two notices a
        // code can lead to.
        int status;
    };
    // -1: the sign-in stops with a refusal.
    const Case cases[] = { { 2, 3 }, { 7, 3 }, { 10, 3 }, { 15, 3 }, { 3, 0 }, { 6, 0 }, { 8, 0 }, { 9, 0 }, { 11, 0 },
        { 14, 0 }, { 1, -1 }, { 16, -1 }, { 721, -1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Also drops the marker of the previous round, on which the wait in Run would otherwise
        // end.
        m_bus->Clear();
        // A single code: if the action tries again, the second attempt is answered with 0. Codes
        // that allow a retry therefore show two login requests, and final refusals one.
        m_codes = { c.code };
        C_KVCommand start(CMD_ACTION_BACKUP_INIT);
        const C_KVDataLoginInfo login = Login();
        start.AddParam(static_cast<const I_KVSerialize*>(&login));
        start.AddParam(uint32_t(47));
        Run(start);
        if (c.status < 0) {
            EXPECT_EQ(m_bus->Count(CMD_TOOL_NETWORK_STATUS), 0);
            EXPECT_EQ(Bools(CMD_TOOL_BACKUP_INIT_END), QList<bool>({ false }));
            EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_LOGIN), 1);
            EXPECT_EQ(m_bus->Count(CMD_ACTION_CALCULATE), 1) << "only the marker";
        } else {
            EXPECT_EQ(Numbers(CMD_TOOL_NETWORK_STATUS), QList<uint64_t>({ uint64_t(c.status) }));
            EXPECT_EQ(Bools(CMD_TOOL_BACKUP_INIT_END), QList<bool>({ true }));
            EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_LOGIN), 2);
        }
    }
}

TEST_F(ActionBackupInit, WithoutNetworkTheStartIsToldOnceAndSignsInWhenItReturns)
{
    GetAppCenter()->SetConf("LoginInfo", Login().Serialize(), KVCONF_LOCAL);
    Checker()->SetStatus(KVCHECK_NO_ANSWER);
    int seconds = 0;
    C_KVCommand start(CMD_ACTION_BACKUP_INIT);
    Run(start, [&] {
        // The hook runs inside the action's own wait, so the status changes at a known moment:
        // during the 30th counted second.
        if (++seconds == 30)
            Checker()->SetStatus(KVCHECK_CONNECTED);
    });
    // The first end command reports the missing network and the second the successful sign-in; 30
    // seconds offline bring no further notice.
    ASSERT_EQ(m_bus->Count(CMD_TOOL_BACKUP_INIT_END), 2);
    const auto first = m_bus->Received(CMD_TOOL_BACKUP_INIT_END).first();
    ASSERT_EQ(first.command->GetNbParam(), 2u);
    // Both flags start as true, so a parameter that was not filled in cannot pass for the expected
    // false.
    bool a = true;
    bool b = true;
    EXPECT_TRUE(first.command->GetParam(0, &a) && !a);
    EXPECT_TRUE(first.command->GetParam(1, &b) && !b);
    EXPECT_EQ(Bools(CMD_TOOL_BACKUP_INIT_END).last(), true);
    // One more wait after the network is back would make this 31.
    EXPECT_EQ(seconds, 30) << "the attempt follows the network's return at once";
}

// The figures kept for the process are those of the set current before: a set chosen or taken up
// again asks the service for its own, a sign-in that keeps its set and the updater keep them.
TEST_F(ActionBackupInit, ASetChosenOrTakenUpDropsTheFiguresOfTheSetBefore)
{
    const struct {
        uint32_t mode;
        bool kept;
    } cases[] = { { 45, false }, { 46, false }, { 47, true }, { 48, true } };
    C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache();
    ASSERT_NE(figures, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        C_KVDataBackupInfo before;
        before.m_name = "Another account's set";
        before.m_nbFiles = 12;
        // Planted anew for each mode, since the modes that drop the figures would leave the next
        // one nothing to keep.
        figures->ResetBackupInfo(&before);
        C_KVCommand start(CMD_ACTION_BACKUP_INIT);
        const C_KVDataLoginInfo login = Login();
        start.AddParam(static_cast<const I_KVSerialize*>(c.mode == 48 ? nullptr : &login));
        start.AddParam(c.mode);
        Run(start);
        // The test owns the object it gets back; null means that the figures were dropped.
        const std::unique_ptr<C_KVDataBackupInfo> held(figures->LSBackup());
        EXPECT_EQ(held != nullptr, c.kept);
        if (held) {
            EXPECT_EQ(held->m_nbFiles, 12);
        }
    }
    // The cache outlives this test, so the planted figures must not stay for the next one.
    figures->Invalidate();
}

TEST_F(ActionBackupInit, TheModesAndTheResumedRestoreDecideWhatFollows)
{
    struct Case {
        uint32_t mode;
        // Three fields divided by bars: as the checks below show, "2|1|F" gives policy 2, restore
        // to the origin and folder F. With the policy empty, as in "|1|F", no restore is sent.
        const char* restoreStarted;
        QList<uint64_t> scheduleNext;
        int askBackupInfo;
        bool restore;
        const char* calculateDone;
    };
    const Case cases[] = {
        { 45, "", { 1 }, 0, false, "1" },
        { 46, "", { 600 }, 1, false, "0" },
        { 47, "2|1|F", {}, 1, true, "" },
        { 47, "|1|F", {}, 1, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.restoreStarted);
        m_bus->Clear();
        GetAppCenter()->SetConf("RestoreStarted", c.restoreStarted, KVCONF_LOCAL);
        // Emptied before each run, so the value read afterwards is the one this mode recorded;
        // mode 47 leaves it empty.
        GetAppCenter()->SetConf("CalculateDone", "", KVCONF_LOCAL);
        C_KVCommand start(CMD_ACTION_BACKUP_INIT);
        const C_KVDataLoginInfo login = Login();
        start.AddParam(static_cast<const I_KVSerialize*>(&login));
        start.AddParam(c.mode);
        Run(start);
        EXPECT_EQ(Numbers(CMD_TOOL_SCHEDULE_NEXT), c.scheduleNext);
        EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_BACKUP_INFO), c.askBackupInfo);
        EXPECT_EQ(GetAppCenter()->GetConf("CalculateDone"), QString(c.calculateDone));
        // An assertion that stops the test, because first() below needs a command in the list.
        ASSERT_EQ(m_bus->Count(CMD_ACTION_RESTORE), c.restore ? 1 : 0);
        if (c.restore) {
            const auto restore = m_bus->Received(CMD_ACTION_RESTORE).first();
            uint16_t policy = 0;
            QString folder;
            bool toOrigin = false;
            // The command carries policy, folder and origin flag in that order, while the stored
            // text has the flag before the folder.
            EXPECT_TRUE(restore.command->GetParam(0, &policy) && policy == 2);
            EXPECT_TRUE(restore.command->GetParam(1, &folder) && folder == "F");
            EXPECT_TRUE(restore.command->GetParam(2, &toOrigin) && toOrigin);
        }
        // A resumed restore takes the place of the calculation, so only the marker is left to
        // count in that case.
        EXPECT_EQ(m_bus->Count(CMD_ACTION_CALCULATE), c.restore ? 1 : 2) << "the calculation, and the marker";
        EXPECT_FALSE(GetAppCenter()->GetConf("LoginInfo").isEmpty());
    }

    // For the updater: no sign-in, no login state, only the figures, and nothing of the cycle.
    m_bus->Clear();
    // A plain word in place of a login, so that any rewrite by this mode shows in the last check.
    GetAppCenter()->SetConf("LoginInfo", "kept", KVCONF_LOCAL);
    // The same record makes mode 47 resume a restore, so the zero count below shows that mode 48
    // ignores it.
    GetAppCenter()->SetConf("RestoreStarted", "2|1|F", KVCONF_LOCAL);
    C_KVCommand forUpdate(CMD_ACTION_BACKUP_INIT);
    forUpdate.AddParam(static_cast<const I_KVSerialize*>(nullptr));
    forUpdate.AddParam(uint32_t(48));
    Run(forUpdate);
    EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_LOGIN), 0);
    EXPECT_EQ(m_bus->Count(CMD_TOOL_BACKUP_INIT_END), 0);
    EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_BACKUP_INFO), 1);
    EXPECT_EQ(m_bus->Count(CMD_ACTION_RESTORE), 0);
    EXPECT_EQ(m_bus->Count(CMD_ACTION_CALCULATE), 1) << "only the marker";
    EXPECT_EQ(GetAppCenter()->GetConf("LoginInfo"), QString("kept"));
}

// Compared as a whole, including the space at its end.
const QString kNoCredential = "C_KVActionBackupInit::MustInstall() first install - No credential in config ";
const QString kNoSet = "C_KVActionBackupInit::MustInstall() first install - No BackupInfo in config but "
                       "credential already set";
const QString kLoginError = "C_KVActionBackupInit::MustInstall() return true because of a START_LOGIN_ERROR";
// A credential without a user identifier goes to the login behaviour so that the wizard can list the
// account's backup sets; without a behaviour layer the hand-over is logged and skipped.
const QString kHandOver = "C_KVActionBackupInit::MustInstall() > no behaviour layer: no sign-in for the wizard";

// Runs the install test once per case: the reason sent, or a sign-in when no wizard is needed.
void ActionBackupInit::CheckInstallTest(const QList<s_InstallCase>& cases)
{
    for (const s_InstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_bus->Clear();
        // All three settings are written for every case, so that nothing from the previous case
        // decides this one.
        GetAppCenter()->SetConf("LoginInfo", c.loginInfo, KVCONF_LOCAL);
        GetAppCenter()->SetConf("UserInfo", c.userInfo, KVCONF_LOCAL);
        GetAppCenter()->SetConf("START_LOGIN_ERROR", c.loginError, KVCONF_LOCAL);
        // Must exist before the run in order to catch the lines logged during it.
        C_KVReportCapture capture;
        C_KVCommand start(CMD_ACTION_BACKUP_INIT);
        Run(start);
        QStringList lines;
        for (const QString& text : capture.Texts())
            if (text.startsWith("C_KVActionBackupInit::MustInstall()"))
                lines << text;
        // No wizard: the action signs in at the first attempt, as no code is queued, and the
        // install test logs nothing.
        if (c.reason == 0) {
            EXPECT_EQ(m_bus->Count(CMD_TOOL_MUST_INSTALL), 0);
            EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_LOGIN), 1);
            EXPECT_EQ(lines, QStringList());
            continue;
        }
        EXPECT_EQ(Numbers(CMD_TOOL_MUST_INSTALL), QList<uint64_t>({ uint64_t(c.reason) }));
        EXPECT_EQ(m_bus->Count(CMD_TOOL_ASK_LOGIN), 0);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(ActionBackupInit, TheInstallTestAsksForTheWizardWithItsReason)
{
    // An error on record outweighs a complete login: the wizard is asked for with reason 3, and
    // the error line comes before the two lines of a missing set. The last case shows that a set
    // in UserInfo is enough when LoginInfo is empty.
    CheckInstallTest({
        { "no credential", "", "", "0", 1, { kNoCredential } },
        { "a credential without a backup set", Login("").Serialize(), "", "0", 3, { kNoSet, kHandOver } },
        { "a login error on record", Login().Serialize(), "", "1", 3, { kLoginError, kNoSet, kHandOver } },
        { "the older record with a set", "", Login().Serialize(), "0", 0, {} },
    });
}

// The account-creation wizard's deployment: an account's one set has no name.
class ActionBackupInitOneUnnamedSet : public ActionBackupInit
{
protected:
    // This option is the only difference from the parent fixture, so the same install cases can be
    // run under both settings.
    QStringList CoreOptions() const override { return { kvengine::Option("INSTALL_MODE", "0") }; }
};

TEST_F(ActionBackupInitOneUnnamedSet, TheLoginStoredForTheUnnamedSetIsAFinishedInstallation)
{
    // A login without a set in LoginInfo gives reason 3 in the parent fixture and a plain sign-in
    // here. The same login in UserInfo alone still leads to the wizard, and so does a login error.
    CheckInstallTest({
        { "the login stored for the set", Login("").Serialize(), "", "0", 0, {} },
        { "signed in, the set not yet taken", "", Login("").Serialize(), "0", 3, { kNoSet, kHandOver } },
        { "a login error on record", Login("").Serialize(), "", "1", 3, { kLoginError, kNoSet, kHandOver } },
        { "no credential", "", "", "0", 1, { kNoCredential } },
    });
}

} // namespace
