// The client's start-up with the real engine against the stand-in on loopback: the version gate only
// for a computer with a backup set, its refusal with and without a service centre, the start banner,
// the GUI settings and options copied at start, and an engine that cannot start.
#include "behavior/C_KVBehaviorManager.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/shell/KVShellStart.h"
#include "gui/widgets/C_KVRaiseBox.h"
#include "service/C_KVNet.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/gui/shell/KVRecordingOpener.h"
#include "tests/support/KVSystemNames.h"

#include <QApplication>
#include <QRegularExpression>

using namespace kvrun;

namespace {

class ShellStart : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        KVSetShellStartHooks({ {}, m_app });
    }
    void TearDown() override
    {
        KVSetShellStartHooks({});
        EngineRun::TearDown();
        delete GetGUICenter();
    }
    // The stand-in again, with this answer of the version gate, and the options pointed at it.
    void UseGate(const QString& answer, const QStringList& options = {})
    {
        m_standin.Stop();
        ASSERT_TRUE(m_standin.Start({ "--wardex", answer })) << m_standin.Output().toStdString();
        WriteOptions(options + QStringList { kvengine::Option("MANUAL_UPGRADE", "true") });
    }
    void SeedBackupSet() { Seed({ { "UserInfo", "a backup set was chosen" } }); }
    // Every log line the engine's files kept, read once the engine is shut.
    QString Logs() const
    {
        QString text;
        // The logs live in the state folder, apart from the user data.
        QDirIterator it(QDir::homePath(), { "*.log" }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            text += kvcentre::Unscramble(kvcentre::ReadFile(it.next()));
        return text;
    }
    QString Marker() const { return UserPath() + "../backup.lock"; }

    kvshell::C_KVRecordingOpener m_opener;
};

TEST_F(ShellStart, ARefusedVersionStopsTheStartAndLeavesTheMarkerOnlyForAServiceCentre)
{
    for (const bool centre : { false, true }) {
        UseGate("FOR|https://upgrade.example/",
            centre ? QStringList { kvengine::Option("WORKS_WITH_SERVICE_CENTER", "true") } : QStringList());
        SeedBackupSet();
        EXPECT_FALSE(KVStartShell(qApp, {})) << centre;
        EXPECT_EQ(GetKVBehaviorManager(), nullptr) << "the engine is shut again";
        EXPECT_EQ(GetAppCenter(), nullptr);
        EXPECT_EQ(QFileInfo::exists(Marker()), centre);
        EXPECT_TRUE(Logs().contains("   -Error-InitCustomGUISDK Wardex stop application"));
        EXPECT_TRUE(m_opener.opened.isEmpty()) << "a page off the service's host is not opened";
    }
}

TEST_F(ShellStart, WithoutABackupSetTheGateIsNotAskedAndTheStartGoesOn)
{
    UseGate("FOR|https://upgrade.example/", { kvengine::Option("WORKS_WITH_SERVICE_CENTER", "true") });
    ASSERT_TRUE(KVStartShell(qApp, {}));
    EXPECT_NE(GetKVBehaviorManager(), nullptr);
    EXPECT_NE(GetGUICenter(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(Marker()));
    EXPECT_TRUE(m_standin.LastRequest("version").isEmpty());
}

TEST_F(ShellStart, TheGateGivesItsTimeOutBackAndOpensOnlyTheServicesOwnPages)
{
    // The stand-in listens on 127.0.0.1: a page there, on any port, is the service's own.
    const QList<QPair<QString, QStringList>> cases = {
        { "MSG|http://elsewhere.example/news", {} },
        { "MSG|http://127.0.0.1:1/news", { "http://127.0.0.1:1/news" } },
    };
    for (const auto& one : cases) {
        UseGate(one.first);
        SeedBackupSet();
        C_KVNet::m_timeout = 33;
        m_opener.opened.clear();
        ASSERT_TRUE(KVStartShell(qApp, {})) << one.first.toStdString();
        EXPECT_EQ(C_KVNet::m_timeout.load(), 33) << "the time-out is given back";
        EXPECT_EQ(m_opener.opened, one.second) << one.first.toStdString();
        EXPECT_FALSE(m_standin.LastRequest("version").isEmpty());
        ShutCore();
        delete GetGUICenter();
    }
}

TEST_F(ShellStart, TheBannerTheGuiSettingsAndTheOptionsAreWrittenAtStart)
{
    WriteOptions({ kvengine::Option("MANUAL_UPGRADE", "true"), kvengine::Option("VERSION_NUMBER", "\"3.2.1.145\""),
        kvengine::Option("VERSION_DISPLAY", "\"3.2\""), kvengine::Option("VERSION_DISPLAY_BUILD", "true"),
        kvengine::Option("BANDWIDTH_SETTINGS", "true"), kvengine::Option("VERSION_MIN", "5") });
    ASSERT_TRUE(kvcentre::WriteFile(m_app + "options.txt", "ALLOWED_EMAIL_DOMAIN=;a.example;;b.example;\n"));
    // A customisation folder that only sets the notices' text margin.
    const QString custom = UserPath() + "../custom/";
    ASSERT_TRUE(QDir().mkpath(custom + "All/All"));
    ASSERT_TRUE(kvcentre::WriteFile(
        custom + "All/All/var.ini", R"([{"name": "UPGRADE_BOX_TEXT_MARGIN_Y_UP", "description": "", "value": 21}])"));
    ASSERT_TRUE(KVStartShell(qApp, { "-custom", custom }));
    C_KVGUICenter* gui = GetGUICenter();
    ASSERT_NE(gui, nullptr);
    EXPECT_TRUE(gui->IsCustom());
    EXPECT_EQ(gui->GetConf("DISPLAY_VERSION"), QString("3.2.145"));
    EXPECT_TRUE(gui->IsOptionPresent(KVGUIOPTION_DISPLAY_VERSION));
    EXPECT_TRUE(gui->IsOptionPresent(KVGUIOPTION_BANDWIDTH));
    EXPECT_FALSE(gui->IsOptionPresent(KVGUIOPTION_VIDEO_WITH_PICTURES));
    EXPECT_EQ(gui->GetConf("SERVER_TRANSFERT_URL"), GetAppCenter()->GetUrl(KVGATE_VEXGARGATE));
    EXPECT_EQ(gui->GetConf("SERVER_LOGIN_URL"), GetAppCenter()->GetUrl(KVGATE_LOGIN));
    EXPECT_EQ(gui->GetConf("PING_URL"), GetAppCenter()->GetUrl(KVGATE_PING));
    EXPECT_EQ(gui->GetConf("RELEASE"), QString("77"));
    EXPECT_EQ(gui->GetConf("VERSION_MIN"), QString("5"));
    EXPECT_EQ(gui->GetConf("VERSION_MAX"), QString("0"));
    EXPECT_EQ(gui->GetConf("COMPANY_NAME"), QString("KVCompany"));
    EXPECT_EQ(gui->GetConf("display_date_format"), GetAppCenter()->GetConf("display_date_format"));
    EXPECT_FALSE(gui->GetConf("display_date_format").isEmpty());
    EXPECT_EQ(gui->GetEmailDomains(), QStringList({ "a.example", "b.example" }));
    // The trees' cache holds the sheet's 35 cells, whatever the image (this folder has none).
    ASSERT_NE(gui->GetIconTree(), nullptr);
    EXPECT_NE(gui->GetIconTree()->GetIcon(34), nullptr);
    EXPECT_EQ(gui->GetIconTree()->GetIcon(35), nullptr);
    // The folder's notice margin is taken; its missing colour leaves the invalid colour, the label's own.
    EXPECT_EQ(C_KVRaiseBox::TEXT_MARGIN_Y_UP, 21);
    EXPECT_FALSE(C_KVRaiseBox::FontColor.isValid());
    ShutCore();
    const QString logs = Logs();
    EXPECT_TRUE(logs.contains("************************** KVBackup started"));
    EXPECT_TRUE(logs.contains("Version : 3.2.1.145 Release : 77"));
    EXPECT_TRUE(logs.contains("User Agent : "));
    // This system and the account the client runs as, not the name of HOME's folder.
    EXPECT_TRUE(logs.contains("OS : " + kvsystem::OsReleaseName() + ", Linux " + kvsystem::KernelRelease()))
        << logs.toStdString();
    EXPECT_FALSE(logs.contains("MACOSX"));
    EXPECT_TRUE(
        logs.contains(QRegularExpression("OS user : " + QRegularExpression::escape(kvsystem::AccountName()) + "\r?\n")))
        << logs.toStdString();
    EXPECT_TRUE(logs.contains("InitCustomGUISDK End"));
}

TEST_F(ShellStart, AnEngineThatCannotStartEndsTheStart)
{
    ASSERT_TRUE(QFile::remove(m_app + "CoreConf.ini"));
    EXPECT_FALSE(KVStartShell(qApp, {}));
    EXPECT_EQ(GetKVBehaviorManager(), nullptr);
    EXPECT_EQ(GetGUICenter(), nullptr) << "nothing of the interface was made";
}

} // namespace
