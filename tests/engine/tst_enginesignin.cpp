// The whole engine, headless, signing in to the stand-in on loopback with the login record stored by
// an earlier set-up: the connection time, the service's copy of the record stored, the settings and
// the backup set's figures asked for, and the cycle on to the first wait and the first run; with a
// wrong password, the refusal and no run.
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVBackupScheduler.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDateTime>

#include <memory>

using namespace kvrun;

namespace {

const QString kLogin = QStringLiteral("signin@example.org");
const QString kPassword = QStringLiteral("pass-word1");
const QString kSet = QStringLiteral("My Mac");

class EngineSignIn : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_standin.AddAccount(kLogin, kPassword));
        m_started = QDateTime::currentDateTime().addSecs(-1);
    }
    // The record an earlier set-up stored: the account and its backup set.
    void SeedLogin(const QString& password)
    {
        C_KVDataLoginInfo login(kLogin, password);
        C_KVDataBackupInfo backup;
        backup.m_name = kSet;
        login.SetBackupInfo(&backup);
        Seed({ { "LoginInfo", login.Serialize() } });
    }
    bool StartEngine()
    {
        if (!Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_RET_LOGIN, CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_BACKUP_INFO,
                CMD_ACTION_CALCULATE, CMD_TOOL_MUST_INSTALL }))
            return false;
        m_capture = std::make_unique<C_KVReportCapture>();
        return StartCore();
    }
    bool FirstEnd(bool& signedIn)
    {
        if (!m_recorder->WaitFor(CMD_TOOL_BACKUP_INIT_END, 1, 60000))
            return false;
        return m_recorder->First(CMD_TOOL_BACKUP_INIT_END)->GetParam(0, &signedIn);
    }
    QString ReportLine(const QString& head)
    {
        const QStringList lines
            = QString::fromUtf8(kvcentre::ReadFile(UserPath() + "Activity Logs/StateLog.txt")).split('\n');
        for (const QString& line : lines)
            if (line.startsWith(head))
                return line.mid(head.size());
        return QString("<no line>");
    }

    QDateTime m_started;
    std::unique_ptr<C_KVReportCapture> m_capture;
};

TEST_F(EngineSignIn, TheEngineSignsInAndTheCycleReachesTheFirstWaitAndRun)
{
    SeedLogin(kPassword);
    ASSERT_TRUE(StartEngine());
    bool signedIn = false;
    ASSERT_TRUE(FirstEnd(signedIn));
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_MUST_INSTALL), 0);
    // Without updates the update command starts nothing and the start-up follows at once.
    EXPECT_TRUE(m_capture->Contains("invalid handle when starting " + QString::number(CMD_ACTION_UPDATE)));

    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_ASK_GETCONF, 1, 60000)) << "the settings' server copy is asked for";
    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_ASK_BACKUP_INFO, 1, 60000));
    // The calculation, then the first wait (1 s), then the run it leads to, which passes the sign-in test.
    ASSERT_TRUE(m_recorder->WaitFor(CMD_ACTION_CALCULATE, 1, 60000));
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            return m_capture->Contains("RunAfter(" + QString::number(CMD_ACTION_WAIT_FOR_BACKUP) + ") > "
                + QString::number(CMD_ACTION_MULTI_BACKUP));
        },
        60000));
    EXPECT_TRUE(m_capture->Contains("Sleeping for 1s ..."));
    EXPECT_FALSE(m_capture->Contains("Preprocess for " + QString::number(CMD_ACTION_MULTI_BACKUP) + " return false"));
    EXPECT_TRUE(C_KVBackupScheduler::GetKVScheduler()->IsLoggedIn());

    const QDateTime connected = QDateTime::fromString(ReportLine("Last connexion : "), "yyyy-MM-dd hh:mm:ss");
    ASSERT_TRUE(connected.isValid()) << ReportLine("Last connexion : ").toStdString();
    EXPECT_GE(connected, m_started.addSecs(-1));

    // The record kept is the service's copy from the sign-in's answer.
    const auto answer = m_recorder->First(CMD_TOOL_RET_LOGIN);
    ASSERT_NE(answer, nullptr);
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(answer->GetParam(1, &object) && object);
    std::unique_ptr<I_KVSerialize> returned(object);
    Shut();
    const QString stored = Stored("LoginInfo");
    EXPECT_EQ(stored, returned->Serialize());
    QString copy = stored;
    I_KVSerialize* rebuilt = nullptr;
    ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &rebuilt));
    std::unique_ptr<I_KVSerialize> owned(rebuilt);
    auto* login = dynamic_cast<C_KVDataLoginInfo*>(rebuilt);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->GetLogin(), kLogin);
    ASSERT_NE(login->GetBackupInfo(), nullptr);
    EXPECT_EQ(login->GetBackupInfo()->m_name, kSet);
}

TEST_F(EngineSignIn, AWrongPasswordIsRefusedAndNoRunStarts)
{
    SeedLogin("not-the-password");
    ASSERT_TRUE(StartEngine());
    bool signedIn = true;
    ASSERT_TRUE(FirstEnd(signedIn));
    EXPECT_FALSE(signedIn);
    C_KVBackupScheduler* scheduler = C_KVBackupScheduler::GetKVScheduler();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !scheduler->IsRunning(CMD_ACTION_BACKUP_INIT); }, 60000));
    EXPECT_FALSE(scheduler->IsLoggedIn());
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_BACKUP_INIT_END), 1);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_ASK_BACKUP_INFO), 0);
    // The scheduler cancels a calculation the start-up might have started; none starts.
    for (const auto& calculate : m_recorder->Received(CMD_ACTION_CALCULATE))
        EXPECT_TRUE(calculate.command->IsCancel()) << "nothing leads on to a wait or a run";
    EXPECT_FALSE(scheduler->IsRunning(CMD_ACTION_WAIT_FOR_BACKUP));
    EXPECT_FALSE(scheduler->IsRunning(CMD_ACTION_MULTI_BACKUP));
    EXPECT_TRUE(m_capture->Contains("C_KVActionBackupInit() > login error "));
    EXPECT_EQ(ReportLine("Last connexion : "), QString("never connected"));
}

// With the icon overlay on, the run's new strategy goes to the overlay once the engine has a session,
// written where the overlay reads it; without the option, or before the sign-in, nothing is sent.
TEST_F(EngineSignIn, TheRunsStrategyReachesTheIconOverlayOnlyWithTheOptionAndASession)
{
    SeedLogin(kPassword);
    for (const bool overlay : { true, false }) {
        SCOPED_TRACE(overlay ? "icon overlay on" : "icon overlay off");
        WriteOptions(
            { QString(R"({"name": "ICON_OVERLAY", "description": "", "value": %1})").arg(overlay ? "true" : "false") });
        ASSERT_TRUE(Init({ CMD_TOOL_RET_OVERLAY_INFO }));
        m_capture = std::make_unique<C_KVReportCapture>();
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_RET_OVERLAY_INFO), 0) << "the strategy of the start has no session";
        ASSERT_TRUE(StartCore());
        // The run rebuilds its strategy once it has passed the sign-in.
        ASSERT_TRUE(kvtest::WaitUntil(
            [&] { return m_capture->Contains("C_KVActionMultiBackupParallel::Action() >  strategy OK"); }, 60000));
        if (!overlay) {
            EXPECT_EQ(m_recorder->Count(CMD_TOOL_RET_OVERLAY_INFO), 0);
            Shut();
            continue;
        }
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_RET_OVERLAY_INFO, 1, 60000));
        const auto info = m_recorder->First(CMD_TOOL_RET_OVERLAY_INFO);
        ASSERT_EQ(info->GetNbParam(), 3u);
        QString text;
        bool hidden = false;
        bool system = true;
        ASSERT_TRUE(info->GetParam(0, &text));
        ASSERT_TRUE(info->GetParam(1, &hidden));
        ASSERT_TRUE(info->GetParam(2, &system));
        EXPECT_EQ(hidden, StrToBool(GetAppCenter()->GetConf("hidden")));
        EXPECT_EQ(system, StrToBool(GetAppCenter()->GetConf("system")));
        EXPECT_TRUE(text.contains("|" + UserPath() + "IconOverlay/|")) << text.toStdString();
        Shut();
        // What the overlay reads back: the size filter and the three steps.
        C_KVBackupStrategy read;
        ASSERT_TRUE(read.DeSerialize(text)) << text.toStdString();
        EXPECT_EQ(read.globalStepCount(), 1);
        EXPECT_EQ(read.stepCount(), 3);
    }
}

} // namespace
