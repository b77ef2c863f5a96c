// The engine's start and stop, headless over a temporary HOME with the stand-in on loopback: the order
// of the steps, the settings start-up sequence, the single-instance guard against a second engine
// process, the clean-up after an engine killed with SIGKILL, and the crash-report pick-up.
#include "core/ValueList.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVBackupScheduler.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/C_KVInstanceGuard.h"
#include "engine/KVCrashReport.h"
#include "foundation/KVCommandID.h"
#include "service/C_KVNet.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "vault/KVSourceVaults.h"

#include <QDateTime>
#include <QFileInfo>

#include <csignal>
#include <iostream>

using namespace kvrun;

namespace {

// Not a test of its own: the second engine that the tests below start as another process.
TEST(EngineChild, Run)
{
    // Empty when the test binary is started by hand, so an ordinary run skips this body. The value
    // "run" keeps the engine up until it is killed or two minutes pass; another value, such as
    // "second", goes straight on to the shutdown.
    const QString mode = qEnvironmentVariable(ChildModeVariable());
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the second engine of another test";
    // Has to come before InitCore, because QSettings::setPath has no effect on QSettings objects
    // that already exist. It keeps the child's system-wide INI settings under the HOME it was
    // given instead of the machine's own folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, qEnvironmentVariable("HOME") + "/etc-xdg");
    RegisterDataTypes();
    // In place before InitCore because the refusal looked for below is reported during that call.
    C_KVReportCapture capture;
    const bool started = InitCore(qEnvironmentVariable(ChildAppVariable()));
    if (!started) {
        // The parent test reads this word from the child's output. REFUSED is kept apart from
        // FAILED so that a start that broke for some other reason cannot pass for the guard's
        // refusal, and std::endl flushes the word into the pipe at once.
        std::cout << (capture.Contains("InitCustomGUISDK application already running") ? "REFUSED" : "FAILED")
                  << std::endl;
        // A refused start goes through ShutCore too, so the parent's comparison of files before
        // and after covers the shutdown of a refused engine as well as its start.
        ShutCore();
        return;
    }
    StartCore();
    std::cout << "RUNNING" << std::endl;
    // The predicate is never true, so this only passes time while the parent prepares its files
    // and kills the process. The limit of 120000 ms ends a child whose parent has gone away.
    if (mode == "run")
        kvtest::WaitUntil([] { return false; }, 120000);
    ShutCore();
}

// Adds nothing to EngineRun; a type of its own gives these tests their suite name.
class EngineStart : public EngineRun
{
};

TEST_F(EngineStart, StartsAndStopsInOrderAndRecordsANormalEnd)
{
    ASSERT_TRUE(Init());
    ASSERT_NE(GetBackupCore(), nullptr);
    // The sources' vaults can be made: mail, contacts and bookmarks are backed up too.
    for (int type : { 107, 109, 112, 114, 115, 116, 117, 121 })
        EXPECT_NE(KVSourceVaultMakerFor(type), nullptr) << type;
    // The setting is "0" while an engine is running and becomes "1" in an orderly Shut, as the
    // last check of this test shows. A start that finds a stored "0" therefore follows a run that
    // did not end normally.
    EXPECT_EQ(GetAppCenter()->GetConf("closed"), QString("0"));
    EXPECT_FALSE(GetBackupCore()->HasCrashed()) << "a first run has no \"closed\" and is no abnormal end";
    EXPECT_EQ(GetAppCenter()->GetConf("updated_version"), QString("1.2.3.4"));
    ASSERT_TRUE(StartCore());
    EXPECT_TRUE(QFileInfo(C_KVBackupCore::InstanceLockPath()).isFile());
    Shut();
    EXPECT_EQ(GetAppCenter(), nullptr);

    // The order counts, not adjacency: other lines may stand between these in the log. The leading
    // spaces of some entries are part of the text searched for.
    const QStringList order = {
        KVCoreBanner("InitCore"),
        "C_KVBackupCore creation ...",
        "C_KVBackupCore creation ok",
        "C_KVBackupCore init ...",
        " C_KVBackupCore init  del tmppath ok",
        " C_KVBackupCore init  dispatch and scheduler create",
        " C_KVBackupCore init  SetDefaultConfig Ok",
        " C_KVBackupCore init  BackupSelection Ok",
        "C_KVBackupCore init ok",
        KVCoreBanner("StartCore"),
        KVCoreBanner("ShutCore"),
        "C_KVBackupCore Shutting ...",
        "C_KVBackupCore Shutting ok",
        "C_KVBackupCore closing ...",
        "C_KVBackupCore closing ok",
    };
    // The main log, complete once the centre is gone.
    const QString log = kvcentre::Unscramble(kvcentre::ReadFile(LogPath() + "KVBackup.log"));
    // Each search begins where the previous hit ended, so a line that occurs only earlier in the
    // log counts as missing. A hit at 100 for a line of 22 characters moves the start to 122.
    // After a miss the position stays, so one lost line does not make the later ones fail with it.
    int from = 0;
    for (const QString& line : order) {
        const int at = log.indexOf(line, from);
        EXPECT_GE(at, 0) << "missing or out of order: " << line.toStdString();
        if (at >= 0)
            from = at + line.size();
    }
    // The list above builds its banners with KVCoreBanner, so a change in that function could go
    // unnoticed there; this literal pins the exact text.
    EXPECT_EQ(KVCoreBanner("InitCore"), QString("--++************  InitCore  *********************++--"));
    EXPECT_EQ(Stored("closed"), QString("1"));
}

TEST_F(EngineStart, TheStartAfterAKilledRunCleansUp)
{
    // The engine to be killed must be a process of its own. SIGKILL cannot be caught, so neither
    // ShutCore nor a destructor runs in it, which a simulated crash inside this process could not
    // reproduce.
    std::unique_ptr<QProcess> child = StartChild("run");
    QByteArray output;
    // The child prints RUNNING only after StartCore has returned. Killing it sooner would test an
    // interrupted start instead of an interrupted run.
    WaitForOutput(*child, "RUNNING", output);
    ASSERT_TRUE(output.contains("RUNNING")) << output.toStdString();
    // What the killed run leaves: run files in the recovery folder and an interrupted scan.
    ASSERT_TRUE(kvcentre::WriteFile(RecoveryPath() + "ScanQueue.idx", "queued"));
    ASSERT_TRUE(kvcentre::WriteFile(TmpPath() + "leftover.tmp", "x"));
    // A listing cache that may miss what the service stored just before the kill.
    const QString listing = CachePath() + "#19000/dir.list";
    ASSERT_TRUE(kvcentre::WriteFile(listing, "kept"));
    ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
    // The system closes the dead process's files, and with them its lock, when the process ends.
    // Init must not come before that, or it could still meet a live holder.
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_EQ(Stored("closed"), QString("0"));
    // Seeded once the child is gone, so that no second process writes the settings meanwhile. The
    // date gives the start something to erase: the empty "last_scan_end" checked below would prove
    // nothing if the value had never been there.
    Seed({ { "last_scan_end", "2024-01-02 03:04:05" } });

    ASSERT_TRUE(Init()) << "neither the segment nor the lock file of the killed engine blocks the start";
    EXPECT_TRUE(GetBackupCore()->HasCrashed());
    EXPECT_FALSE(QFileInfo::exists(RecoveryPath() + "ScanQueue.idx"));
    EXPECT_FALSE(QFileInfo::exists(TmpPath() + "leftover.tmp"));
    EXPECT_FALSE(QFileInfo::exists(listing)) << "the listings are read again from the service";
    EXPECT_EQ(GetAppCenter()->GetConf("last_scan_end"), QString());
    EXPECT_EQ(GetBackupCore()->GetCurrentUploadManager()->GetCurrentUploadMode(), KVCURRENTUPLOAD_SELECTION_CHANGED);
    ASSERT_TRUE(StartCore());
    Shut();
    EXPECT_EQ(Stored("closed"), QString("1"));
}

TEST_F(EngineStart, ASecondEngineIsRefusedAndTouchesNothingOfTheFirst)
{
    ASSERT_TRUE(Init());
    ASSERT_TRUE(StartCore());
    // These files lie in the folders that a start after a killed run empties. If a second engine
    // cleaned up before asking the guard, it would delete data the first one is still using, and
    // the snapshots below would differ.
    ASSERT_TRUE(kvcentre::WriteFile(TmpPath() + "Backup/staged.bin", "being uploaded"));
    ASSERT_TRUE(kvcentre::WriteFile(TmpPath() + "Download/part.bin", "being restored"));
    ASSERT_TRUE(kvcentre::WriteFile(RecoveryPath() + "BackupStep", "3"));
    GetAppCenter()->SetConf("marker", "first", KVCONF_LOCAL);
    ASSERT_TRUE(GetAppCenter()->SaveConf(false));
    // Lets events already queued on this thread run before the snapshots are taken, so that a
    // delayed write of the first engine is not mistaken for one by the second.
    QCoreApplication::processEvents();
    const auto tmp = Snapshot(TmpPath());
    const auto recovery = Snapshot(RecoveryPath());
    const QByteArray settings = kvcentre::ReadFile(SettingsFile());
    // Without this check, a settings file that could not be read would give two empty results, and
    // the comparison at the end would pass for nothing.
    ASSERT_FALSE(settings.isEmpty());

    std::unique_ptr<QProcess> child = StartChild("second");
    QByteArray output;
    WaitForOutput(*child, "REFUSED", output);
    ASSERT_TRUE(child->waitForFinished(30000));
    EXPECT_TRUE(output.contains("REFUSED")) << output.toStdString();
    // The child is a test run itself, so 0 means that it returned through its refusal branch
    // without a failed check, and did not crash after printing the word.
    EXPECT_EQ(child->exitCode(), 0);

    EXPECT_EQ(Snapshot(TmpPath()), tmp);
    EXPECT_EQ(Snapshot(RecoveryPath()), recovery);
    EXPECT_EQ(kvcentre::ReadFile(SettingsFile()), settings);
    EXPECT_EQ(GetAppCenter()->GetConf("closed"), QString("0"));
}

TEST_F(EngineStart, TheGuardInsideOneProcessRefusesASecondHolder)
{
    // The lock binds per open file, so a second guard of the same data is refused even here.
    C_KVInstanceGuard first(m_home.Sub("data/.instance.lock"));
    ASSERT_TRUE(first.Acquire("KVClientKVBackupguard", "KVBackupExe"));
    C_KVReportCapture capture;
    C_KVInstanceGuard second(m_home.Sub("data/.instance.lock"));
    EXPECT_FALSE(second.Acquire("KVClientKVBackupguard", "KVBackupExe"));
    // Tells a refusal because of another holder from an Acquire that failed for a different
    // reason.
    EXPECT_TRUE(second.HeldElsewhere());
    EXPECT_TRUE(capture.Contains("InitCustomGUISDK application already running"));
    // Only the lock is given up here; the object "first" lives on. The refused "second" is also
    // still in scope, so the success of "third" shows that a failed Acquire leaves nothing held
    // that would block the next one.
    first.Release();
    C_KVInstanceGuard third(m_home.Sub("data/.instance.lock"));
    EXPECT_TRUE(third.Acquire("KVClientKVBackupguard", "KVBackupExe"))
        << "the segment left by the first is taken over once its lock is free";
}

TEST_F(EngineStart, TheSettingsSequenceDerivesItsValues)
{
    // The country decides, not the language alone: fr_FR puts the day first, while fr_CA gets the
    // same year-first format as an empty language.
    const struct {
        const char* language;
        const char* format;
    } cases[] = {
        { "fr_FR", "dd/MM/yyyy HH:mm" },
        { "fr_CA", "yyyy-MM-dd hh:mm" },
        { "", "yyyy-MM-dd hh:mm" },
    };
    // Written once, before the loop, so the options apply to all three starts. The seeded pause of
    // 5 is deliberately different from the option's 30, to show which of the two wins.
    WriteOptions({ kvengine::Option("WAIT_BETWEEN_BACKUP", "30"), kvengine::Option("UPGRADE_EVERY_MIN", "720"),
        kvengine::Option("CPU_HIGH", "80"), kvengine::Option("CPU_LOW", "20") });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        Seed({ { "language", c.language }, { "closed", "1" }, { "pause_betwen_backup", "5" } });
        ASSERT_TRUE(Init());
        C_KVAppCenter* centre = GetAppCenter();
        EXPECT_EQ(centre->GetConf("display_date_format"), QString(c.format));
        EXPECT_EQ(centre->GetConf("pause_betwen_backup"), QString("30")) << "the core option wins over the saved value";
        EXPECT_EQ(centre->GetConf("upgrade_every_min"), QString("720"));
        EXPECT_EQ(centre->GetConf("cpu_high"), QString("80"));
        EXPECT_EQ(centre->GetConf("cpu_low"), QString("20"));
        // Neither the options nor the seeded values of this test give this key, so its value is
        // set by the start-up.
        EXPECT_EQ(centre->GetConf("cpu_target_percent"), QString("10"));
        EXPECT_FALSE(GetBackupCore()->HasCrashed());
        Shut();
    }
}

TEST_F(EngineStart, TheUninstallRecordGetsItsKeysAndKeepsOthers)
{
    // A template beside the application is copied only while the user data folder has no record.
    ValueList shipped(m_app + "uninstall.cfg");
    shipped["FromTemplate"] = "yes";
    ASSERT_TRUE(shipped.Save(true, 3));
    ASSERT_TRUE(Init());
    Shut();
    ValueList record(UserPath() + "uninstall.cfg");
    ASSERT_TRUE(record.Load(true));
    EXPECT_EQ(record["FromTemplate"], QString("yes"));
    const QString user = UserPath();
    // The folder entries are plain joins that are not normalised: with a user folder of "/h/KV/",
    // DelDir1 is "/h/KV/../KVIconOverlay". A cleaned-up path would fail the comparison.
    const QMap<QString, QString> expected = {
        { "ExeName", "KVBackupExe" },
        { "USER_PATH", user },
        { "DelDir1", user + "../KVIconOverlay" },
        { "DelDir2", user + "../MailAgent" },
        { "AlwaysDelRegBranch1", "HKEY_CURRENT_USER\\Software\\KVClient\\KVBackup" },
        { "AlwaysDelRegBranch2", "HKEY_CURRENT_USER\\Software\\KVClient\\KVBackupExe\\KVMailAgent" },
        { "AlwaysDelRegBranch3", "HKEY_CURRENT_USER\\Software\\KVClient\\KVBackupExe" },
        { "AlwaysDelRegBranch4", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVClient\\KVBackup" },
        { "AlwaysDelRegBranch5", "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVClient\\Online Backup" },
        { "RunRegistry", "KVBackup" },
        { "ApplicationName", "KVBackup" },
    };
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(record[it.key()], it.value());
    }

    // An existing record is kept, not replaced by the template.
    record["Other"] = "kept";
    // Two kinds of entry are prepared. "Other" is unknown to the engine and has to survive the
    // next start, whereas "DelDir1" is one of the engine's own keys and has to be written afresh
    // over the stale value.
    record["DelDir1"] = "stale";
    ASSERT_TRUE(record.Save(true, 3));
    // The template now differs from the record, so a "yes" after the next start proves that the
    // template was not copied again.
    shipped["FromTemplate"] = "changed";
    ASSERT_TRUE(shipped.Save(true, 3));
    ASSERT_TRUE(Init());
    Shut();
    ValueList again(UserPath() + "uninstall.cfg");
    ASSERT_TRUE(again.Load(true));
    EXPECT_EQ(again["Other"], QString("kept"));
    EXPECT_EQ(again["FromTemplate"], QString("yes"));
    EXPECT_EQ(again["DelDir1"], user + "../KVIconOverlay");
}

TEST_F(EngineStart, TheSpeedSettingDecidesTheUploadLimit)
{
    // All cases share the saved "bandwith" of 40 and the overwrite of 10. Normal speed gives 250,
    // so the saved 40 is ignored; full speed gives -1, which means no limit; with bandwidth
    // settings the 40 counts, although "normal_speed" is "0" and the option of 250 is still
    // present. The overwrite of 10 decides none of them.
    const struct {
        const char* what;
        bool bandwidthSettings;
        const char* normalSpeed;
        qint64 limit;
    } cases[] = {
        { "normal speed takes the core option", false, "1", 250 },
        { "full speed removes every limit, the service's too", false, "0", -1 },
        { "with bandwidth settings the user's value stands", true, "0", 40 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList options = { kvengine::Option("UPLOAD_BANDWIDTH", "250") };
        if (c.bandwidthSettings)
            options << kvengine::Option("BANDWIDTH_SETTINGS", "true");
        WriteOptions(options);
        Seed({ { "normal_speed", c.normalSpeed }, { "bandwith", "40" }, { "bandwidth_overwrite", "10" },
            { "bandwidth_overwrite_mode", "pause" } });
        ASSERT_TRUE(Init());
        // The limit is static in C_KVNet and not tied to one core, so each start must set it anew:
        // the second case would fail if the 250 of the first were left standing.
        EXPECT_EQ(C_KVNet::GetBandWidthUploadLimit(), c.limit);
        Shut();
    }
}

TEST_F(EngineStart, OnlyTheClientsOwnCrashLogIsSentAndOnlyWhenAllowed)
{
    const QString folder = m_home.Sub("Library/Logs/CrashReporter/");
    // Stays in the folder through every start of this test, so the client must pass over it even
    // when a log of its own lies beside it.
    ASSERT_TRUE(kvcentre::WriteFile(folder + "Other.crash", "another application's report"));
    struct Case {
        const char* what;
        bool ownLog;
        const char* sendCrashDump;
        bool reported;
    };
    // The order matters. A log written in one case stays on disk for the next, so the case without
    // an own log has to come first.
    for (const Case& c : { Case { "another application's report is never read", false, "1", false },
             Case { "the user turned crash reports off", true, "0", false },
             Case { "the client's own log, allowed", true, "1", true } }) {
        SCOPED_TRACE(c.what);
        if (c.ownLog) {
            ASSERT_TRUE(kvcentre::WriteFile(folder + "KVBackup.crash.log", "own crash\nstack"));
        }
        // Emptying "last_crash" makes the log count as new in each case, so the only things that
        // can hold the report back are a missing log or the user's setting.
        Seed({ { "send_crash_dump", c.sendCrashDump }, { "last_crash", "" } });
        ASSERT_TRUE(Init());
        // After the centre: it installs its own report sink.
        C_KVReportCapture capture;
        // The log is picked up here and not in Init, which is why a capture made between the two
        // calls still sees it.
        ASSERT_TRUE(StartCore());
        EXPECT_EQ(capture.Contains("*****------ CRASH LOG -----*****"), c.reported);
        EXPECT_FALSE(capture.Contains("another application's report"));
        EXPECT_EQ(capture.Contains("own crash\nstack"), c.reported);
        EXPECT_EQ(GetAppCenter()->GetConf("last_crash").isEmpty(), !c.reported);
        Shut();
    }
    // The same log again is not reported twice: its time is not later than "last_crash".
    ASSERT_TRUE(Init());
    // Nothing is seeded before this last start: the permission and the "last_crash" of the third
    // case are still stored and the log is still on disk. Silence can then come only from the
    // comparison of times.
    C_KVReportCapture capture;
    ASSERT_TRUE(StartCore());
    EXPECT_FALSE(capture.Contains("*****------ CRASH LOG -----*****"));
    EXPECT_EQ(KVCrashLogPath(), folder + "KVBackup.crash.log");
}

TEST_F(EngineStart, WithoutUpdatesTheFirstCommandsStartNothingAndTheUpdaterIsAbsent)
{
    ASSERT_TRUE(Init({ CMD_ACTION_UPDATE, CMD_ACTION_BACKUP_INIT }));
    // No option enables updates here, so the core makes no updater, and code that calls GetUpgrade
    // has to expect null.
    EXPECT_EQ(GetBackupCore()->GetUpgrade(), nullptr);
    ASSERT_TRUE(StartCore());
    // No login record was seeded, so the start has no account to sign in with.
    EXPECT_FALSE(C_KVBackupScheduler::GetKVScheduler()->IsLoggedIn());
    Shut();
}

} // namespace
