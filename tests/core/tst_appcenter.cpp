/*
 * Creates the application centre on real files in a temporary home and checks what it offers,
 * writes and cleans up. The centre is one object for the whole process: Start creates it through
 * CreateAppCenter and fetches it with GetAppCenter, and deleting it saves the settings and
 * withdraws the global pointers. Configuration, platform settings and service parts are therefore
 * put in place before Start. Most logs are scrambled on disk and are read back through Unscramble.
 * A second fixture puts a recording probe on the centre's command switch and plays the service's
 * side of the settings exchange.
 */
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/C_KVReportFile.h"
#include "core/C_KVReportManager.h"
#include "core/I_KVClientFactory.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/KVCentreHooks.h"
#include "core/ValueList.h"
#include "core/command/I_KVCancelManager.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/I_KVCentreFolders.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVStderrCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace kvcentre;

namespace {

constexpr unsigned char kApp = 15;
constexpr unsigned long kClientFlags = 0x27;

// Global because the service parts take a plain function pointer, which cannot carry state. Atomic
// so that it can be read from whichever thread asks.
std::atomic<bool> g_signedIn { false };
bool SignedIn()
{
    return g_signedIn.load();
}

class AppCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sends system-wide settings into the temporary home, so the tests neither read nor change
        // those of the machine. The path applies to QSettings objects made afterwards, so it has
        // to be set before the centre starts.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        // The closing slash matters, since file names are simply appended to this path.
        m_app = m_appDir.path() + "/";
        g_signedIn.store(false);
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        InstallServiceParts();
    }
    void TearDown() override
    {
        // Harmless for tests that created no centre or have already deleted it, as deleting null
        // does nothing. The centre goes before the parts it was started with are uninstalled.
        delete GetAppCenter();
        KVUninstallVaultParts();
        KVUninstallServiceParts();
    }

    // The service client's parts stand-ins: the sign-in state, and what a test adds.
    void InstallServiceParts(KVInternetCheckMaker check = nullptr, KVVersionGate gate = nullptr)
    {
        // SetUp has already installed a set, so a test that calls this again replaces the whole
        // set. It has to do so before Start.
        KVUninstallServiceParts();
        s_KVServiceParts parts;
        parts.signedIn = &SignedIn;
        parts.makeInternetCheck = check;
        parts.versionGate = gate;
        ASSERT_TRUE(KVInstallServiceParts(parts));
    }

    // Each extra is the text of one JSON object that joins the default options, in the form of a
    // name, a description and a value.
    void WriteCoreConf(const QStringList& extra = {})
    {
        ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini", CoreConf(extra)));
    }
    void WriteOptions(const QByteArray& text) { ASSERT_TRUE(WriteFile(m_app + "options.txt", text)); }
    // Writes what an installer would leave in the system-wide settings; SetUp has redirected that
    // store into the temporary home.
    void SetPlatform(const QString& name, const QString& value)
    {
        QSettings settings(QSettings::IniFormat, QSettings::SystemScope, "DRAVONIX", "KVInstaller");
        settings.setValue("Software/Dravonix/KVClient/KVBackup/" + name, value);
        // Puts the value in the file now, for the centre reads it through a settings object of its
        // own.
        settings.sync();
    }
    // CreateAppCenter returns nothing, so a failed start shows only as a null pointer from here.
    C_KVAppCenter* Start(unsigned long flags = kClientFlags)
    {
        CreateAppCenter(kApp, flags, m_app);
        return GetAppCenter();
    }
    // The main log as text.
    QString MainLog() const { return Unscramble(ReadFile(LogPath() + "KVBackup.log")); }
    QString Log(const QString& suffix) const { return Unscramble(ReadFile(LogPath() + "KVBackup" + suffix)); }
    // The expected folders are built from the XDG folders instead of being asked from the centre:
    // user files under data, logs under state, cache and temporary files under cache.
    QString UserPath() const { return m_home.DataHome() + "KVClient/KVBackup/"; }
    QString LogPath() const { return m_home.StateHome() + "KVClient/KVBackup/Log/"; }
    QString CachePath() const { return m_home.CacheHome() + "KVClient/KVBackup/cache/"; }
    QString TmpPath() const { return m_home.CacheHome() + "KVClient/KVBackup/Tmp/KVBackup/"; }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
};

TEST_F(AppCenterTest, StartsFromTheCoreOptionsWithItsFoldersInTheXdgFolders)
{
    WriteCoreConf();
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    ASSERT_NE(centre->GetCoreOption(), nullptr);

    EXPECT_EQ(centre->GetAppName(), QString("KVBackup"));
    EXPECT_EQ(centre->GetClient(), QString("KVClient"));
    EXPECT_EQ(centre->GetExeCoreName(), QString("KVBackupExe"));
    EXPECT_EQ(centre->GetExeGuiName(), QString("KVBackupExe"));
    EXPECT_EQ(centre->GetVersion(), QString("1.2.3.4"));
    EXPECT_EQ(centre->GetInternalName(), QString("KVBackup"));
    EXPECT_EQ(centre->GetInstallType(), KVINSTALL_SINGLE_PROGRAM);
    // The identity packs several parts into one number; only the application part is compared with
    // the one given at creation.
    EXPECT_EQ(C_IDDravonix(static_cast<int32_t>(centre->GetIDDravonix())).GetApp(), kApp);
    EXPECT_EQ(centre->GetServiceName(), QString());

    const QString user = UserPath();
    const QString tmp = TmpPath();
    EXPECT_EQ(centre->GetAppPath(), m_app);
    EXPECT_EQ(centre->GetUserPath(), user);
    EXPECT_EQ(centre->GetTmpPath(), tmp);
    EXPECT_EQ(centre->GetLogPath(), LogPath());
    EXPECT_EQ(centre->GetCachePath(), CachePath());
    EXPECT_EQ(centre->GetRecoveryPath(), user + "recover/");
    EXPECT_EQ(centre->GetBackupPath(), tmp + "Backup/");
    EXPECT_EQ(centre->GetDownloadPath(), tmp + "Download/");
    EXPECT_EQ(centre->GetInstallerPath(), m_app + "Installer/InstallFiles/");
    // ":/" is the root of Qt's resource system, so this path lies inside the program and not on
    // disk.
    EXPECT_EQ(centre->GetDataPath(), QString(":/"));
    for (const QString& folder : { user, tmp, LogPath(), CachePath(), tmp + "Backup/", tmp + "Download/" }) {
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
        // In Qt's permission flags 0x0070 stands for the group and 0x0007 for others, so the mask
        // 0x0077 leaves nothing for a folder that only its owner may use.
        EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "the user's alone: " << folder.toStdString();
    }
    // The recovery folder has a path from the start but is not created with the others.
    EXPECT_FALSE(QFileInfo::exists(user + "recover/"));
    EXPECT_TRUE(centre->IsFirstLaunch());

    // The lower layers reach the same folders, settings and options.
    EXPECT_EQ(userpath(), user);
    EXPECT_EQ(tmppath(), tmp);
    EXPECT_EQ(GetAppClient(), QString("KVClient"));
    // The cast moves the pointer to the interface part of the object, so that both sides of the
    // comparison mean the same address.
    ASSERT_EQ(GetCentreAccess(), static_cast<I_KVCentreAccess*>(centre));
    EXPECT_EQ(GetCentreAccess()->GetCoreOptionText("RELEASE_ID"), QString("77"));
    // Written through the interface of the lower layers and read from the centre, to show that
    // both work on one store.
    GetCentreAccess()->SetConfValue("from_below", "1", KVCONF_LOCAL);
    EXPECT_EQ(centre->GetConf("from_below"), QString("1"));

    // Flags 0x27: logs and a switch, no processor regulation.
    ASSERT_NE(centre->GetCmdSwitch(), nullptr);
    ASSERT_NE(centre->GetReportManager(), nullptr);
    ASSERT_NE(centre->GetCanceler(), nullptr);
    EXPECT_EQ(centre->GetCanceler(), GetCancelManager());
    ASSERT_NE(centre->GetClientFactory(), nullptr);
    EXPECT_EQ(centre->GetClientFactory()->CreateRemoteVault(), nullptr) << "no vault layer installed";
    EXPECT_EQ(centre->GetInternetCheckConnexion(), nullptr) << "no service layer installed";
    EXPECT_EQ(centre->GetMailAgentConnector(), nullptr);
    EXPECT_EQ(centre->GetMetaVaultInfo(), nullptr);
    EXPECT_EQ(centre->GetCPUUsage(), 0u);
    EXPECT_EQ(centre->GetCPUUpdateInterval(), 0u);
    EXPECT_EQ(centre->GetCPUTargetPercent(), 0u);
    // Without processor regulation the target is not stored: it still reads 0 afterwards, not 55.
    centre->SetCPUTargetPercent(55);
    EXPECT_EQ(centre->GetCPUTargetPercent(), 0u);
    EXPECT_TRUE(centre->CanContinue("http://127.0.0.1:1/gate/checkme.php"))
        << "a gate that cannot be asked lets it run";

    EXPECT_FALSE(centre->ListInRAM());
    centre->SetListInRAM();
    EXPECT_TRUE(centre->ListInRAM());
    EXPECT_TRUE(GetCentreAccess()->ListInRAM());
    EXPECT_FALSE(centre->ListSubVault());
    centre->EnableListSubVault(true);
    EXPECT_TRUE(centre->ListSubVault());

    // The build stamp has the shape of the compiler's date and time macros, where a day below ten
    // is padded with a blank; hence the choice of blank or digit.
    EXPECT_TRUE(QRegularExpression(
        R"(^Build = [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d\nVersion = 1\.2\.3\.4\nReleaseID = 77\n$)")
                    .match(centre->GetVersionInfo())
                    .hasMatch())
        << centre->GetVersionInfo().toStdString();
}

TEST_F(AppCenterTest, ACentreNotYetInitialisedHasNoGates)
{
    // Built directly, without CreateAppCenter, so no configuration has been read: gates are empty
    // and the application folder falls back to that of the executable.
    C_KVAppCenter centre;
    EXPECT_EQ(centre.GetUrl(KVGATE_PING), QString());
    EXPECT_EQ(centre.GetReportManager(), nullptr);
    EXPECT_EQ(centre.GetAppPath(), QCoreApplication::applicationDirPath() + "/");
}

TEST_F(AppCenterTest, ASecondCreationKeepsTheFirstCentre)
{
    WriteCoreConf();
    C_KVAppCenter* first = Start();
    ASSERT_NE(first, nullptr);
    // The empty folder would make a different centre if it were used. The call must leave the
    // existing object in place, which is also why other tests delete the centre before they start
    // a new one.
    CreateAppCenter(kApp, kClientFlags, QString());
    EXPECT_EQ(GetAppCenter(), first);
}

TEST_F(AppCenterTest, WithoutFlagsThereAreNoLogsAndNoSwitch)
{
    WriteCoreConf();
    // The cancel manager is there whatever the flags are, while switch and logs depend on them.
    C_KVAppCenter* centre = Start(0);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetCmdSwitch(), nullptr);
    EXPECT_EQ(centre->GetReportManager(), nullptr);
    EXPECT_NE(centre->GetCanceler(), nullptr);
}

TEST_F(AppCenterTest, AnInvalidCoreConfigurationAlertsAndCreatesNothing)
{
    // Valid JSON with one null value. A single bad entry is enough to stop the start, even though
    // the application's name is readable.
    ASSERT_TRUE(WriteFile(m_app + "CoreConf.ini",
        R"([{"name": "APP_NAME", "description": "", "value": "KVBackup"}, {"name": "BROKEN", "description": "", "value": null}])"));
    // Must exist before Start, because the alert goes to standard error while the centre is being
    // created.
    C_KVStderrCapture capture;
    EXPECT_EQ(Start(), nullptr);
    const QString alert = QString::fromLocal8Bit(capture.Text());
    EXPECT_TRUE(alert.contains("Invalid Core configuration.")) << alert.toStdString();
    EXPECT_TRUE(alert.contains("Invalid file " + m_app + "CoreConf.ini\nBROKEN is null")) << alert.toStdString();
}

TEST_F(AppCenterTest, AFolderThatDoesNotExistMeansTheExecutablesFolder)
{
    C_KVStderrCapture capture;
    // The folder is missing, so the start looks beside the executable instead. No usable
    // configuration is there, and the alert names the path that was really tried.
    CreateAppCenter(kApp, kClientFlags, m_home.Sub("no/such/folder"));
    EXPECT_EQ(GetAppCenter(), nullptr);
    const QString expected = "Invalid file " + QCoreApplication::applicationDirPath() + "/CoreConf.ini";
    EXPECT_TRUE(QString::fromLocal8Bit(capture.Text()).contains(expected)) << capture.Text().constData();
}

TEST_F(AppCenterTest, GatesLieUnderTheBaseAndTheLoginGateMayLieElsewhere)
{
    WriteCoreConf({ R"({"name": "SERVER_LOGIN_URL", "description": "", "value": "https://login.example/in.php"})" });
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    const QString base = "http://127.0.0.1:1/base/";
    // The position in this array is the numeric value of the gate. The first and the last entry
    // share one script.
    const char* const paths[] = { "gate/vexgargate.php", "gate/debug.php", "gate/current.php", "gate/ping.php",
        "gate/checkme.php", "gate/download.php", "gate/vexgargate.php" };
    // Covers the values 0 to 6, which are all expected under the base; the login gate, which has
    // its own address here, is checked separately.
    for (int gate = 0; gate < 7; ++gate)
        EXPECT_EQ(centre->GetUrl(static_cast<e_KVGate>(gate)), base + paths[gate]) << gate;
    EXPECT_EQ(centre->GetUrl(KVGATE_LOGIN), QString("https://login.example/in.php"));

    const QString log = MainLog();
    // The log lists the gates at start. Tabs pad the shorter names and are part of the expected
    // text.
    EXPECT_TRUE(log.contains("#>@@@ URL VexgarGate : " + base + "gate/vexgargate.php @@@\r\n"));
    EXPECT_TRUE(log.contains("#>@@@ URL Wardex\t : " + base + "gate/checkme.php @@@\r\n"));
    EXPECT_TRUE(log.contains("#>@@@ URL Login\t\t : https://login.example/in.php @@@\r\n"));
    EXPECT_TRUE(log.contains("0#>1#>")) << "gate lines are general lines with flag 0";
}

TEST_F(AppCenterTest, ThePlatformSettingMovesEveryGateToANewBase)
{
    WriteCoreConf();
    // The base is given without a closing slash, and the addresses below show that one is added
    // before "gate/".
    SetPlatform("server_data_new", "https://moved.example/root");
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetUrl(KVGATE_PING), QString("https://moved.example/root/gate/ping.php"));
    // With no login address of its own, the login gate uses the same script as the first gate,
    // under the moved base.
    EXPECT_EQ(centre->GetUrl(KVGATE_LOGIN), QString("https://moved.example/root/gate/vexgargate.php"));

    C_KVServerUrls other("http://other.example");
    // Once the platform setting has moved the base, neither another set of addresses nor null may
    // change it back.
    centre->SetServerUrls(&other);
    EXPECT_EQ(centre->GetUrl(KVGATE_DEBUG), QString("https://moved.example/root/gate/debug.php"));
    centre->SetServerUrls(nullptr);
    EXPECT_EQ(centre->GetUrl(KVGATE_DEBUG), QString("https://moved.example/root/gate/debug.php"));
}

TEST_F(AppCenterTest, UpdatesAreForbiddenByTheMarkerOrByTheExactPlatformValue)
{
    WriteCoreConf();
    // The value is compared exactly: "no" forbids updates while "No" does not. The marker file
    // wins over the setting, so even "yes" with a marker forbids them.
    const struct {
        bool marker;
        const char* setting;
        bool allowed;
    } cases[] = {
        { false, nullptr, true },
        { false, "no", false },
        { false, "No", true },
        { true, nullptr, false },
        { true, "yes", false },
    };
    for (const auto& c : cases) {
        // Clears what the previous round left, as the application folder is shared by all rounds.
        QFile::remove(m_app + "noexeupdate");
        if (c.marker) {
            ASSERT_TRUE(WriteFile(m_app + "noexeupdate", ""));
        }
        // A case without a setting writes an empty value, because the value from the round before
        // would otherwise still be in the file.
        SetPlatform("update", c.setting ? c.setting : "");
        C_KVAppCenter* centre = Start();
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->CanUpdate(), c.allowed) << c.marker << " " << (c.setting ? c.setting : "-");
        // Needed in each round: with a centre still alive, the next Start would keep it and its
        // state.
        delete centre;
    }
}

TEST_F(AppCenterTest, TheReleaseIdentifierOfTheInstallerIsReadOnceAndWinsWhenSet)
{
    WriteCoreConf();
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetReleaseID(), QString("77"));
    // Changed while the centre runs: it has already answered 77 and keeps to that until it is
    // created anew.
    SetPlatform("releaseID_new", "99");
    EXPECT_EQ(centre->GetReleaseID(), QString("77")) << "read once";
    delete centre;

    centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetReleaseID(), QString("99"));
    // The installer's identifier outranks one that is set by the program, so 99 stays and 12 is
    // not used.
    centre->SetReleaseID("12");
    EXPECT_EQ(centre->GetReleaseID(), QString("99"));
}

TEST_F(AppCenterTest, TheTemporaryFolderIsEmptiedAndNeverLiesInTheApplicationsFolder)
{
    WriteCoreConf();
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    const QString tmp = centre->GetTmpPath();
    // Three files that separate the two ways of emptying: Backup is cleared with its subfolders,
    // while Download loses only the files lying directly in it.
    ASSERT_TRUE(WriteFile(tmp + "Backup/sub/staged.bin", "x"));
    ASSERT_TRUE(WriteFile(tmp + "Download/part.bin", "x"));
    ASSERT_TRUE(WriteFile(tmp + "Download/kept/inner.bin", "x"));

    // A path inside an application bundle is refused and the former folder stays in use, but that
    // folder is emptied all the same.
    centre->SetTmpPath("/applications/KVBackup.app/Contents/");
    EXPECT_EQ(centre->GetTmpPath(), tmp);
    EXPECT_FALSE(QFileInfo::exists(tmp + "Backup/sub/staged.bin"));
    EXPECT_TRUE(QFileInfo(tmp + "Backup/").isDir()) << "recreated empty";
    EXPECT_FALSE(QFileInfo::exists(tmp + "Download/part.bin"));
    EXPECT_TRUE(QFileInfo::exists(tmp + "Download/kept/inner.bin"));

    // A backslash in the given path turns into a slash and a closing slash is added:
    // "elsewhere\tmp" becomes "elsewhere/tmp/".
    const QString other = m_home.Sub("elsewhere\\tmp");
    centre->SetTmpPath(other);
    EXPECT_EQ(centre->GetTmpPath(), m_home.Sub("elsewhere/tmp/"));
    EXPECT_TRUE(QFileInfo(m_home.Sub("elsewhere/tmp/Download/")).isDir());
    // The cache path, in contrast, is taken over as it is, without a slash being added.
    centre->SetCachePath("as given");
    EXPECT_EQ(centre->GetCachePath(), QString("as given"));
}

// What saves cut by a power loss left in the client's folders goes at start; the user's files that
// only look alike, a folder of such a name, one that a live save still writes, and anything outside
// the client's folders stay.
TEST_F(AppCenterTest, TemporariesOfCutSavesInTheClientsFoldersGoAtStart)
{
    const QString data = m_home.DataHome() + "KVClient/";
    const QString cache = m_home.CacheHome() + "KVClient/";
    const QString state = m_home.StateHome() + "KVClient/";
    // The pattern is a file name, then ".kvtmp-", then exactly six letters or digits, at whatever
    // depth within the client's data, cache and state folders.
    const QStringList stale
        = { data + "KVBackup/StateLog.cfg.kvtmp-Ab12Z9", data + "KVBackup/Activity Logs/StateLog.txt.kvtmp-000000",
              cache + "KVBackup/cache/#12/dir.list.kvtmp-q9W8e7", state + "KVBackup/Log/x.kvtmp-zzzzzz" };
    // Each entry misses the pattern by one point: five characters, seven characters, no name
    // before the suffix, and other signs among the six. The last two would match but lie outside
    // the client's folders.
    const QStringList kept = { data + "KVBackup/StateLog.cfg", data + "KVBackup/StateLog.cfg.kvtmp-Ab12Z",
        data + "KVBackup/StateLog.cfg.kvtmp-Ab12Z9x", data + "KVBackup/.kvtmp-Ab12Z9",
        data + "KVBackup/name.kvtmp-a.b-c9", m_home.DataHome() + "Other/StateLog.cfg.kvtmp-Ab12Z9",
        m_home.Sub("tree/report.txt.kvtmp-Ab12Z9") };
    for (const QString& file : stale + kept)
        ASSERT_TRUE(WriteFile(file, "x"));
    // The name fits, as "dir123" has six characters, so only its being a folder protects it.
    ASSERT_TRUE(QDir().mkpath(data + "KVBackup/folder.kvtmp-dir123"));
    // This name fits as well; what saves the file is the lock taken below.
    const QString live = cache + "KVBackup/live.cfg.kvtmp-live12";
    ASSERT_TRUE(WriteFile(live, "x"));
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDWR);
    ASSERT_GE(liveFd, 0);
    // A flock belongs to the open file description and not to the process, so the centre meets
    // this lock although it runs in the same process. The descriptor has to stay open until the
    // checks are done.
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    WriteCoreConf();
    ASSERT_NE(Start(), nullptr);
    for (const QString& file : stale)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    for (const QString& file : kept + QStringList { live, data + "KVBackup/folder.kvtmp-dir123" })
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    ::close(liveFd);
}

TEST_F(AppCenterTest, LogFilesFollowTheirTopicsWithTheDefaultLevel)
{
    WriteCoreConf();
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    I_KVReportManager* manager = centre->GetReportManager();
    ASSERT_NE(manager, nullptr);
    // The default level takes primary and secondary lines and drops the full ones, as the two
    // general lines further down confirm.
    EXPECT_EQ(manager->GetReportTypeLevel(), KVREPORT_SECONDARY);
    const struct {
        unsigned long tag;
        const char* suffix;
    } topics[] = {
        { KVTAG_UPGRADE, "_Upgrade.log" },
        { KVTAG_GUI, "_GUI.log" },
        { KVTAG_SYSTEM, "_System.log" },
        { KVTAG_NETWORK, "_Network.log" },
        { KVTAG_INSTALL, "_Install.log" },
        { KVTAG_SHORT, "_Short.log" },
    };
    // One line for each topic. It must turn up in the main log and in the topic's own file.
    for (const auto& topic : topics)
        manager->Report(QString("line for %1").arg(topic.suffix), KVREPORT_PRIMARY, topic.tag, 0);
    KVReport("secondary detail", KVREPORT_SECONDARY, KVTAG_GENERAL);
    KVReport("full detail", KVREPORT_FULL, KVTAG_GENERAL);

    const QString main = MainLog();
    for (const auto& topic : topics) {
        EXPECT_TRUE(main.contains(QString("line for %1").arg(topic.suffix)));
        const QString own = Log(topic.suffix);
        EXPECT_TRUE(own.contains(QString("line for %1").arg(topic.suffix))) << topic.suffix;
        // Exactly one, so no line of another topic has strayed into this file.
        EXPECT_EQ(own.count("line for"), 1) << topic.suffix;
    }
    EXPECT_TRUE(main.contains("secondary detail"));
    EXPECT_FALSE(main.contains("full detail"));
    // The HTTP record file is missing because no option asked for it.
    EXPECT_FALSE(QFileInfo::exists(LogPath() + "KVBackup_Http.json"));
}

TEST_F(AppCenterTest, APrimaryLevelWritesOnlyTheShortLog)
{
    WriteCoreConf();
    WriteOptions("LogLevel=PRIMARY\n");
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetReportManager()->GetReportTypeLevel(), KVREPORT_PRIMARY);
    // Tags are bits that can be combined; the short log takes the line because one of them is its
    // own.
    KVReport("short one", KVREPORT_PRIMARY, KVTAG_SHORT | KVTAG_MILESTONE);
    KVReport("general one", KVREPORT_PRIMARY, KVTAG_GENERAL);
    EXPECT_TRUE(Log("_Short.log").contains("short one"));
    EXPECT_FALSE(Log("_Short.log").contains("general one"));
    // At this level the main log is not even created, so the general line above is written nowhere
    // that is checked here.
    EXPECT_FALSE(QFileInfo::exists(LogPath() + "KVBackup.log"));
}

TEST_F(AppCenterTest, TheHttpRecordLogIsPlainAndOnlyOnRequest)
{
    WriteCoreConf();
    WriteOptions("LogHttpJson=YES\n");
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    // The device value in this record must be masked in both logs; the rest of the text stays as
    // it is.
    const QString record = R"({"gate": "ping.php", "parameters": [{"VEXGARDEVICE": "d3v"}], "result": "1"})";
    centre->GetReportManager()->Report(record, KVREPORT_SECONDARY, KVTAG_HTTP_RECORD, 0);
    const QString expected = R"({"gate": "ping.php", "parameters": [{"VEXGARDEVICE": "****"}], "result": "1"})";
    // Read without Unscramble, because this file is meant to be plain JSON text with one record to
    // a line.
    EXPECT_EQ(QString::fromLocal8Bit(ReadFile(LogPath() + "KVBackup_Http.json")), expected + "\n");
    EXPECT_TRUE(MainLog().contains(expected + "\n"));
}

TEST_F(AppCenterTest, FullLogsAreArchivedFillingTheFirstGapWhenAsked)
{
    WriteCoreConf();
    WriteOptions("ArchiveLog=YES\n");
    ASSERT_NE(Start(), nullptr);
    const QString path = m_home.Sub("archived.log");
    // Takes number 1 in advance. The archives must then use 0, skip 1 and go on with 2 and 3.
    ASSERT_TRUE(WriteFile(path + "1", "kept"));
    // A report file made by hand while the centre runs, so that the ArchiveLog option from its
    // options file is in force.
    C_KVReportFile file(path, KVREPORT_FULL, false, 0, 10, false);
    // Each line has 12 characters and is enough to fill the file, so each one ends up in an
    // archive of its own.
    const char* const lines[] = { "0123456789A\n", "0123456789B\n", "0123456789C\n" };
    for (const char* line : lines)
        file.Report(line);
    EXPECT_EQ(ReadFile(path + "0"), QByteArray(lines[0]));
    EXPECT_EQ(ReadFile(path + "1"), QByteArray("kept"));
    EXPECT_EQ(ReadFile(path + "2"), QByteArray(lines[1]));
    EXPECT_EQ(ReadFile(path + "3"), QByteArray(lines[2]));
    EXPECT_FALSE(QFileInfo::exists(path)) << "the next line starts a new file";
}

TEST_F(AppCenterTest, DebugOptionsAreReadAgainAtEveryUse)
{
    WriteCoreConf();
    WriteOptions("ConnexionType=3\nSHA1=ABC\n");
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->GetOptions("ConnexionType"), QString("3"));
    EXPECT_EQ(GetCentreAccess()->GetDebugOption("ConnexionType"), QString("3"));
    EXPECT_EQ(centre->GetOptions("absent"), QString());
    // Reading again lays the new values over the known ones: ConnexionType changes from 3 to 1,
    // while SHA1, now gone from the file, keeps its value.
    WriteOptions("ConnexionType=1\n");
    EXPECT_EQ(centre->GetOptions("ConnexionType"), QString("1"));
    EXPECT_EQ(centre->GetOptions("SHA1"), QString("ABC")) << "a removed option keeps its last value";
    delete centre;

    // Without the file at start the centre does not look for it again, so writing it afterwards
    // has no effect.
    QFile::remove(m_app + "options.txt");
    centre = Start();
    ASSERT_NE(centre, nullptr);
    WriteOptions("ConnexionType=2\n");
    EXPECT_EQ(centre->GetOptions("ConnexionType"), QString()) << "a file made after the start is not seen";
}

TEST_F(AppCenterTest, SettingsSurviveARestartAndTheLastLineClosesTheLog)
{
    WriteCoreConf();
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    // One setting of each kind that behaves differently: local and mirrored ones are saved to
    // disk, the one kept in memory is gone after the restart.
    centre->SetConf("auto_start", "1", KVCONF_LOCAL);
    centre->SetConf("bandwith", "20", KVCONF_MIRRORED);
    centre->SetConf("progress", "42", KVCONF_MEMORY);
    // The global report sink and the manager are one object seen through two interfaces, so the
    // pointer has to be cast across before the comparison.
    EXPECT_EQ(GetReportSink(), dynamic_cast<I_KVReportSink*>(centre->GetReportManager()));
    // Deleting the centre saves the settings, writes the closing log line and withdraws the four
    // global pointers checked next.
    delete centre;

    EXPECT_EQ(GetAppCenter(), nullptr);
    EXPECT_EQ(GetReportSink(), nullptr);
    EXPECT_EQ(GetCentreAccess(), nullptr);
    EXPECT_EQ(GetCentreFolders(), nullptr);
    EXPECT_TRUE(MainLog().endsWith("#>Last reportable closing ...\r\n"));
    EXPECT_TRUE(MainLog().contains("1#>8192#>"));
    EXPECT_TRUE(QFileInfo::exists(UserPath() + "LocalConfig.cfg")) << "the centre saves when it goes";

    centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_FALSE(centre->ConfExists("auto_start")) << "nothing is loaded before the engine asks";
    EXPECT_TRUE(centre->LoadConf(true));
    EXPECT_EQ(centre->GetConf("auto_start"), QString("1"));
    // The kind of a setting is stored along with its value, so a mirrored one is still mirrored
    // after loading.
    EXPECT_EQ(centre->GetConfType("bandwith"), KVCONF_MIRRORED);
    EXPECT_FALSE(centre->ConfExists("progress"));
    EXPECT_EQ(centre->GetConfByType(KVCONF_MIRRORED).value("bandwith"), QString("20"));
}

TEST_F(AppCenterTest, TheOlderSettingsFileIsImportedAndMarksAnUpgrade)
{
    WriteCoreConf();
    // Written before the start, because finding this file is what tells the centre that it is not
    // a first launch.
    ValueList old(UserPath() + "config.cfg");
    old["language"] = "de_DE";
    ASSERT_TRUE(old.Save(true, 2));
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    EXPECT_FALSE(centre->IsFirstLaunch());
    // The import is a step of its own. The old file holds no kinds, and the imported value is
    // expected as a local one.
    EXPECT_TRUE(centre->MigrateConf());
    EXPECT_EQ(centre->GetConf("language"), QString("de_DE"));
    EXPECT_EQ(centre->GetConfType("language"), KVCONF_LOCAL);
}

TEST_F(AppCenterTest, OlderUserFoldersMoveIntoTheCurrentOnes)
{
    WriteCoreConf({ R"({"name": "OLD_CONFIG_FOLDER_TO_MIGRATE", "description": "", "value": "OldBrand"})" });
    // The first of two old layouts: a fixed folder below the home folder, whose content goes to
    // the current user folder.
    ASSERT_TRUE(WriteFile(m_home.Sub("Library/Application/KVClient/KVBackup/state.cfg"), "first layout"));
    const QString prefix = m_home.DataHome();
    // The second layout: the folder named by the option above, below the data folder. It is moved
    // under "KVCompany", not into the current user folder.
    ASSERT_TRUE(WriteFile(prefix + "OldBrand/cache/list.dat", "second layout"));
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(ReadFile(UserPath() + "state.cfg"), QByteArray("first layout"));
    // The old folder must be gone, so this is a move and not a copy; the same holds for the second
    // layout.
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("Library/Application/KVClient")));
    EXPECT_EQ(ReadFile(prefix + "KVCompany/KVBackup/cache/list.dat"), QByteArray("second layout"));
    EXPECT_FALSE(QFileInfo::exists(prefix + "OldBrand"));
}

TEST_F(AppCenterTest, TheShippedIconReplacesADifferentBundleIcon)
{
    WriteCoreConf();
    ASSERT_TRUE(WriteFile(m_app + "KVIcon.icns", "new icon"));
    // Lies beside the application folder and so outside the temporary directory of the test, which
    // is why the test removes the folder itself at the end.
    ASSERT_TRUE(WriteFile(m_app + "../Resources/KVIcon.icns", "old icon"));
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(ReadFile(m_app + "../Resources/KVIcon.icns"), QByteArray("new icon"));
    // The replacement passes through a temporary file in the same folder, and none may be left
    // behind.
    EXPECT_FALSE(QFileInfo::exists(m_app + "../Resources/KVIcon_tmp.icns"));
    QDir(m_app + "../Resources").removeRecursively();
}

// The service's copy of the settings, as the vault worker would answer.
class AppCenterExchangeTest : public AppCenterTest
{
protected:
    void SetUp() override
    {
        AppCenterTest::SetUp();
        WriteCoreConf();
        m_centre = Start();
        ASSERT_NE(m_centre, nullptr);
        I_KVCommandSwitch* bus = m_centre->GetCmdSwitch();
        // The probe is made known as a receiver first and then registered for the single
        // identifiers it is to record.
        bus->AddReceive(&m_probe, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id :
            { CMD_TOOL_ASK_GETCONF, CMD_TOOL_ASK_SETCONF, CMD_TOOL_CONF_CHANGED, CMD_TOOL_SERVER_CONF_LOADED })
            bus->RegisterCommandID(id, &m_probe);
        // One or more settings of each kind, since the exchange treats them differently. The empty
        // password matters too: an empty mirrored value is not sent to the service.
        m_centre->SetConf("bandwith", "10", KVCONF_MIRRORED);
        m_centre->SetConf("proxy_password", "", KVCONF_MIRRORED);
        m_centre->SetConf("quota_view", "q", KVCONF_FROM_SERVICE);
        m_centre->SetConf("LoginInfo", "type=17|local", KVCONF_LOCAL);
        m_centre->SetConf("progress", "5", KVCONF_MEMORY);
    }
    void TearDown() override
    {
        // Taken off the switch while centre and probe both still exist. The check covers a start
        // that failed.
        if (GetAppCenter())
            GetAppCenter()->GetCmdSwitch()->RemoveReceive(&m_probe);
        AppCenterTest::TearDown();
    }
    void Answer(const QStringList& texts)
    {
        // Plays the service's reply. The texts alternate between key and value, and the centre
        // takes them on this thread, so the settings have changed on return; the announcements
        // travel through the switch and must be waited for.
        C_KVCommand reply(CMD_TOOL_RET_GETCONF);
        for (const QString& text : texts)
            reply.AddParam(text);
        EXPECT_TRUE(m_centre->ReceiveCommand(&reply));
    }
    // Waits until n commands of the identifier arrived, and gives the last.
    QStringList Last(uint32_t id, int n = 1)
    {
        // The n counts from the beginning of the test, not from the previous call, so the second
        // command of a kind needs 2.
        EXPECT_TRUE(WaitUntil([this, id, n] { return m_probe.Count(id) >= n; })) << id;
        const auto seen = m_probe.Received(id);
        return seen.isEmpty() ? QStringList() : seen.last().texts;
    }
    // Proves that nothing more of the identifier came: a marker sent after it arrives first.
    int CountAfterDrain(uint32_t id)
    {
        // The marker uses an identifier that the centre sends too, so a count of that identifier
        // includes the marker itself.
        C_KVCommand marker(CMD_TOOL_SERVER_CONF_LOADED);
        const int before = m_probe.Count(CMD_TOOL_SERVER_CONF_LOADED);
        m_centre->GetCmdSwitch()->SendCommand(&marker);
        EXPECT_TRUE(WaitUntil([this, before] { return m_probe.Count(CMD_TOOL_SERVER_CONF_LOADED) > before; }));
        return m_probe.Count(id);
    }

    C_KVAppCenter* m_centre = nullptr;
    C_KVCommandRecorder m_probe;
};

TEST_F(AppCenterExchangeTest, TheServiceCopyChangesOnlyAskedKeysAndAnnouncesChanges)
{
    // Asks the service for its copy by sending key names only: the mirrored ones in any order,
    // then the one that comes from the service.
    m_centre->LoadConf(false);
    const QStringList asked = Last(CMD_TOOL_ASK_GETCONF);
    ASSERT_EQ(asked.size(), 3);
    QStringList mirrored = asked.mid(0, 2);
    mirrored.sort();
    EXPECT_EQ(mirrored, QStringList({ "bandwith", "proxy_password" }));
    EXPECT_EQ(asked.at(2), QString("quota_view"));

    // Seven pairs and a key without value. Only bandwith and the password are both asked for and
    // different; quota_view is unchanged, LoginInfo and progress are not the service's, "injected"
    // and the blank key are unknown, and the last key is dropped.
    Answer({ "bandwith", "99", "quota_view", "q", "proxy_password", "hunter2", "LoginInfo", "type=17|forged",
        "progress", "0", "injected", "1", " ", "blank", "bandwith" });
    EXPECT_EQ(Last(CMD_TOOL_SERVER_CONF_LOADED), QStringList());
    // One announcement carries all changes of an answer, as pairs in the order of the answer.
    EXPECT_EQ(Last(CMD_TOOL_CONF_CHANGED), QStringList({ "bandwith", "99", "proxy_password", "hunter2" }));
    EXPECT_EQ(m_centre->GetConf("bandwith"), QString("99"));
    EXPECT_EQ(m_centre->GetConf("LoginInfo"), QString("type=17|local")) << "local settings are never the service's";
    EXPECT_EQ(m_centre->GetConf("progress"), QString("5"));
    EXPECT_FALSE(m_centre->ConfExists("injected")) << "the service cannot add keys it was not asked for";
    EXPECT_FALSE(m_centre->ConfExists(" "));

    const QString log = MainLog();
    EXPECT_TRUE(log.contains("#>Back conf : bandwith = 99\r\n"));
    EXPECT_TRUE(log.contains("#>Back conf : quota_view = q\r\n")) << "unchanged pairs are logged, not announced";
    // The password is masked in the log, although the announcement above carries it in clear.
    EXPECT_TRUE(log.contains("#>Back conf : proxy_password = ****\r\n"));
    EXPECT_FALSE(log.contains("hunter2"));
    EXPECT_TRUE(log.contains("setting LoginInfo not asked from the service"));
    EXPECT_FALSE(log.contains("forged"));

    // A second, empty answer must neither repeat the "loaded" command nor announce a change.
    Answer({});
    EXPECT_EQ(CountAfterDrain(CMD_TOOL_SERVER_CONF_LOADED), 2) << "only the drain marker: 10294 comes once";
    EXPECT_EQ(m_probe.Count(CMD_TOOL_CONF_CHANGED), 1);
}

TEST_F(AppCenterExchangeTest, MirroredSettingsGoToTheServiceOnlyOnceItsCopyWasRead)
{
    g_signedIn.store(true);
    EXPECT_TRUE(m_centre->SaveConf(false));
    EXPECT_EQ(CountAfterDrain(CMD_TOOL_ASK_SETCONF), 0) << "before the service's copy nothing is sent";

    // Sent through the switch instead of being handed over directly, so this also shows that the
    // centre receives this command there.
    C_KVCommand reply(CMD_TOOL_RET_GETCONF);
    m_centre->GetCmdSwitch()->SendCommand(&reply);
    // Two, because the drain above has already sent one command with this identifier.
    ASSERT_TRUE(WaitUntil([this] { return m_probe.Count(CMD_TOOL_SERVER_CONF_LOADED) >= 2; }));

    // KVCONF_KEEP leaves the kind as it is, so the password stays mirrored and, no longer empty,
    // is now sent.
    m_centre->SetConf("proxy_password", "pw", KVCONF_KEEP);
    EXPECT_TRUE(m_centre->SaveConf(false));
    QStringList sent = Last(CMD_TOOL_ASK_SETCONF);
    // Four texts are two pairs, compared in any order.
    EXPECT_EQ(sent.size(), 4);
    EXPECT_TRUE(sent.join("|").contains("bandwith|10"));
    EXPECT_TRUE(sent.join("|").contains("proxy_password|pw"));

    m_centre->SaveConf(false);
    EXPECT_EQ(CountAfterDrain(CMD_TOOL_ASK_SETCONF), 1) << "unchanged values are not sent again";
    m_centre->SetConf("bandwith", "11", KVCONF_KEEP);
    m_centre->SaveConf(false);
    // Only the pair that changed since the last sending goes out; the password was sent before and
    // stays out.
    EXPECT_EQ(Last(CMD_TOOL_ASK_SETCONF, 2), QStringList({ "bandwith", "11" }));
    m_centre->SaveConf(true);
    EXPECT_EQ(Last(CMD_TOOL_ASK_SETCONF, 3).size(), 4) << "a forced save sends every mirrored value";

    g_signedIn.store(false);
    m_centre->SetConf("bandwith", "12", KVCONF_KEEP);
    m_centre->SaveConf(false);
    EXPECT_EQ(CountAfterDrain(CMD_TOOL_ASK_SETCONF), 3) << "signed out, the file only";
}

TEST_F(AppCenterExchangeTest, AForcedSaveEndsTheWaitForTheServiceCopy)
{
    g_signedIn.store(true);
    // No copy has been read yet, but a forced save does not wait for it. The empty password is
    // left out, so bandwith is the only pair.
    m_centre->SaveConf(true);
    EXPECT_EQ(Last(CMD_TOOL_ASK_SETCONF), QStringList({ "bandwith", "10" }));
}

TEST_F(AppCenterExchangeTest, AnAnswerToAnAskMadeBeforeAChangeWasSentDoesNotUndoIt)
{
    g_signedIn.store(true);
    m_centre->LoadConf(false);
    // Makes sure that the ask is out before the value changes; this order is what the test is
    // about.
    Last(CMD_TOOL_ASK_GETCONF);
    // Changed here and sent while the answer to the ask is on its way with the service's older value.
    m_centre->SetConf("bandwith", "11", KVCONF_KEEP);
    m_centre->SaveConf(true);
    EXPECT_EQ(Last(CMD_TOOL_ASK_SETCONF), QStringList({ "bandwith", "11" }));
    // The answer holds the old 10 for a key that was sent as 11 after the ask, so that pair is
    // outdated. quota_view was not sent and takes its new value.
    Answer({ "bandwith", "10", "quota_view", "q2" });
    EXPECT_EQ(m_centre->GetConf("bandwith"), QString("11"));
    EXPECT_EQ(m_centre->GetConf("quota_view"), QString("q2")) << "keys not sent since take the answer";
    EXPECT_EQ(Last(CMD_TOOL_CONF_CHANGED), QStringList({ "quota_view", "q2" }));
    EXPECT_TRUE(
        MainLog().contains("setting bandwith = \"10\" from the service predates the value sent since: kept \"11\""));

    // The answer to the next ask is the service's again, also for that key.
    m_centre->LoadConf(false);
    Last(CMD_TOOL_ASK_GETCONF, 2);
    Answer({ "bandwith", "12" });
    EXPECT_EQ(m_centre->GetConf("bandwith"), QString("12"));
}

// Stands for the connection check and reports the type a test has put into it, so the kind of
// connection can change while the centre runs.
struct st_FakeCheck : I_KVInternetCheckConnexion {
    e_KVInternetConnexionCheckStatus GetCurrentStatus() const override { return KVCHECK_CONNECTED; }
    void SetStatus(e_KVInternetConnexionCheckStatus) override { }
    e_KVInternetConnexionCheckStatus CheckInternetConnexion() override { return KVCHECK_CONNECTED; }
    void CurlErrorCallback(int) override { }
    e_KVConnexionType GetCurrentType() override { return type; }
    e_KVConnexionType CheckConnexionType() override { return type; }
    void SetType(e_KVConnexionType t) override { type = t; }
    // Takes over the detector and deletes it, since nothing here would use it. The count shows
    // that the centre passes one exactly once.
    void SetDTC(I_KVDetectConnexionType* detector) override
    {
        ++dtcCalls;
        delete detector;
    }
    e_KVConnexionType type = KVCONNEXION_WIRED;
    int dtcCalls = 0;
};
// The maker is a plain function without context, so it leaves its object here for the test to
// reach. The tests only borrow it and do not delete it.
st_FakeCheck* g_check = nullptr;
I_KVInternetCheckConnexion* MakeCheck()
{
    g_check = new st_FakeCheck();
    return g_check;
}

TEST_F(AppCenterTest, TheDownloadGateFollowsAMobileConnectionWhenAMobileBaseIsSet)
{
    WriteCoreConf({ R"({"name": "SERVER_GET_3G_URL", "description": "", "value": "http://mobile.example/dl"})" });
    // Replaces the set from SetUp before the centre starts and takes its connection check from it.
    InstallServiceParts(&MakeCheck);
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    ASSERT_EQ(centre->GetInternetCheckConnexion(), g_check);
    EXPECT_EQ(g_check->dtcCalls, 1);
    const QString own = "http://127.0.0.1:1/base/gate/download.php";
    // An empty address stands for the ordinary gate under the base.
    const struct {
        e_KVConnexionType type;
        const char* download;
    } cases[] = {
        { KVCONNEXION_WIRED, "" },
        { KVCONNEXION_WLAN, "" },
        { KVCONNEXION_MOBILE_2G, "http://mobile.example/dl/gate/download.php" },
        { KVCONNEXION_MOBILE_3G, "http://mobile.example/dl/gate/download.php" },
        { KVCONNEXION_MOBILE_ROAMING, "http://mobile.example/dl/gate/download.php" },
    };
    for (const auto& c : cases) {
        // The type changes under a living centre, so the download address has to be worked out
        // anew at each request. The ping gate must stay where it is.
        g_check->type = c.type;
        EXPECT_EQ(centre->GetUrl(KVGATE_DOWNLOAD), *c.download ? QString(c.download) : own) << c.type;
        EXPECT_EQ(centre->GetUrl(KVGATE_PING), QString("http://127.0.0.1:1/base/gate/ping.php"));
    }
}

TEST_F(AppCenterTest, WithoutAMobileBaseTheDownloadGateStaysOnAMobileConnection)
{
    WriteCoreConf();
    InstallServiceParts(&MakeCheck);
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    // A mobile type alone is not enough: without SERVER_GET_3G_URL the address stays the ordinary
    // one.
    g_check->type = KVCONNEXION_MOBILE_3G;
    EXPECT_EQ(centre->GetUrl(KVGATE_DOWNLOAD), QString("http://127.0.0.1:1/base/gate/download.php"));
}

I_KVMetaVaultInfo* MakeRegistry()
{
    // Counts the calls and lends its address as the registry. The pointer serves only for
    // comparison and for reading the count back; calling a method through it would be undefined.
    static int registry = 0;
    ++registry;
    return reinterpret_cast<I_KVMetaVaultInfo*>(&registry);
}
// Despite its name, true means that the version may go on: addresses containing "old" give false.
bool RefuseVersion(const QString& url)
{
    return !url.contains("old");
}

TEST_F(AppCenterTest, TheRegistryIsMadeOnceAndTheVersionGateIsAsked)
{
    WriteCoreConf();
    InstallServiceParts(nullptr, &RefuseVersion);
    s_KVVaultParts vault;
    vault.makeMetaVaultInfo = &MakeRegistry;
    ASSERT_TRUE(KVInstallVaultParts(vault));
    C_KVAppCenter* centre = Start();
    ASSERT_NE(centre, nullptr);
    I_KVMetaVaultInfo* registry = centre->GetMetaVaultInfo();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(centre->GetMetaVaultInfo(), registry);
    // Reads the counter behind the pointer: 1 means that the maker ran once, although the registry
    // was asked for twice.
    EXPECT_EQ(*reinterpret_cast<int*>(registry), 1);
    EXPECT_TRUE(centre->CanContinue("http://x/current"));
    EXPECT_FALSE(centre->CanContinue("http://x/old"));
}

} // namespace
