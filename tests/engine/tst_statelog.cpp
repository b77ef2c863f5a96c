/*
 * Checks that the state log keeps a readable report and a facts file of stored pairs in step with
 * the application's settings and events. Each test puts settings into the application centre,
 * builds a C_KVStateLog, and reads both files back from disk instead of asking the object.
 * Construction writes both files when no usable facts file exists, and otherwise loads the stored
 * facts over the settings. After that, a setter that changes a value rewrites both files. The
 * tests also cover repeated values, stamps within one second, a blocked report folder and
 * concurrent setters.
 */
#include "core/C_KVAppCenter.h"
#include "engine/C_KVStateLog.h"
#include "tests/engine/KVEngineTestKit.h"
#include "tests/support/KVWaitUntil.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>

#include <sys/stat.h>
#include <thread>

using namespace kvengine;

namespace {

const QString kRule(63, '-');

class StateLogTest : public EngineTest
{
protected:
    // The defaults give the first-run report its "disabled", "30" and "unlimited" texts:
    // versioning off, purging on with 30 days, and an empty bandwidth.
    void SetUp() override
    {
        EngineTest::SetUp();
        m_centre = StartCentre();
        SetSettings("0", "3", "1", "30", "");
    }
    // Call this before building a log, because the constructor is what takes these values up. The
    // key "bandwith" must keep this spelling.
    void SetSettings(const QString& versioning, const QString& versions, const QString& purge, const QString& days,
        const QString& bandwidth)
    {
        m_centre->SetConf("versioning_enable", versioning, KVCONF_MIRRORED);
        m_centre->SetConf("max_versioning", versions, KVCONF_MIRRORED);
        m_centre->SetConf("purge_enabled", purge, KVCONF_MIRRORED);
        m_centre->SetConf("purge_min_days", days, KVCONF_MIRRORED);
        m_centre->SetConf("bandwith", bandwidth, KVCONF_MIRRORED);
    }
    QString ReportPath() const { return UserPath() + "Activity Logs/StateLog.txt"; }
    QString FactsPath() const { return UserPath() + "StateLog.cfg"; }
    QStringList Report() const { return QString::fromUtf8(kvcentre::ReadFile(ReportPath())).split('\n'); }
    // The report as the state log writes it, with the given facts' lines.
    QStringList Expected(const QString& connexion, const QString& backup, const QString& restore,
        const QString& bandwidth, const QString& versioning, const QString& days) const
    {
        // Fourteen entries: twelve lines, the closing rule, and an empty string that split()
        // yields after the final newline. Tests address lines by position, from 5 for the server
        // address to 11 for the archive days, so a line inserted here shifts those indexes.
        return { kRule, "SOFTWARE INFORMATIONS", kRule, "Application setup path : " + AppPath(),
            "Configuration files path : " + UserPath(), "Server url : " + m_centre->GetUrl(KVGATE_LOGIN),
            "Last connexion : " + connexion, "Last file backup : " + backup, "Last file restore : " + restore,
            "Bandwith Settings : " + bandwidth, "Versioning : " + versioning, "Keep archives for : " + days + " days",
            kRule, "" };
    }
    // Returns void because ASSERT_TRUE needs it; a failed parse leaves only this helper, and the
    // calling test runs on.
    static void ExpectRecent(const QString& text)
    {
        const QDateTime date = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
        ASSERT_TRUE(date.isValid()) << text.toStdString();
        EXPECT_LE(qAbs(date.secsTo(QDateTime::currentDateTime())), 5);
    }

    C_KVAppCenter* m_centre = nullptr;
};

} // namespace

TEST_F(StateLogTest, AFirstRunWritesTheReportAndTheFactsFile)
{
    ASSERT_FALSE(QFileInfo::exists(FactsPath()));
    C_KVStateLog log;
    EXPECT_EQ(Report(), Expected("never connected", "never backup", "never restore", "unlimited", "disabled", "30"));
    const QMap<QString, QString> facts = kvtest::ReadStoredPairs(FactsPath());
    // QMap returns its keys sorted, so the expected list must be alphabetical. Dates that were
    // never set have no key at all.
    EXPECT_EQ(facts.keys(), QStringList({ "bandwith", "url" }));
    EXPECT_EQ(facts.value("bandwith"), QString("0"));
    EXPECT_EQ(facts.value("url"), m_centre->GetUrl(KVGATE_LOGIN));
    EXPECT_EQ(FileMode(ReportPath()), OwnerOnly());
    EXPECT_EQ(FileMode(FactsPath()), OwnerOnly());
}

TEST_F(StateLogTest, ShowsBandwidthVersioningAndArchiveKeepingFromTheSettings)
{
    // The bandwidth figures fit value * 1024 / 1000 with the fraction dropped: 100 gives 102.4,
    // shown as 102. Zero and negative values read "unlimited". Any non-zero versioning flag tried
    // here, even -1, activates it, while a purge flag of 0 shows -1 days whatever the day count
    // says.
    const struct {
        const char* versioning;
        const char* versions;
        const char* purge;
        const char* days;
        const char* bandwidth;
        const char* bandwidthLine;
        const char* versioningLine;
        const char* daysLine;
    } cases[] = {
        { "1", "5", "1", "30", "100", "102 KB/s", "activated for 5 versions", "30" },
        { "0", "5", "0", "30", "1000", "1024 KB/s", "disabled", "-1" },
        { "-1", "2", "-1", "7", "1", "1 KB/s", "activated for 2 versions", "7" },
        { "0", "0", "1", "0", "0", "unlimited", "disabled", "0" },
        { "0", "0", "1", "", "-20", "unlimited", "disabled", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bandwidth);
        // Without this, the bandwidth stored by the previous case would win over the new setting.
        QFile::remove(FactsPath());
        SetSettings(c.versioning, c.versions, c.purge, c.days, c.bandwidth);
        C_KVStateLog log;
        EXPECT_EQ(Report(),
            Expected(
                "never connected", "never backup", "never restore", c.bandwidthLine, c.versioningLine, c.daysLine));
    }
}

TEST_F(StateLogTest, EachSetterRewritesBothFilesAndTheDatesOutliveARestart)
{
    {
        C_KVStateLog log;
        log.SetConnexionNow();
        log.SetFileBackupNow();
        log.SetBandWithSettings(100);
        log.SetVersionning(true, 4);
        log.SetPurgeDays(-1);
        const QStringList report = Report();
        // Guards the at() calls below, which must not go past the end of the list.
        ASSERT_EQ(report.size(), 14);
        ExpectRecent(report.at(6).mid(QString("Last connexion : ").size()));
        ExpectRecent(report.at(7).mid(QString("Last file backup : ").size()));
        EXPECT_EQ(report.at(8), QString("Last file restore : never restore"));
        EXPECT_EQ(report.at(9), QString("Bandwith Settings : 102 KB/s"));
        EXPECT_EQ(report.at(10), QString("Versioning : activated for 4 versions"));
        EXPECT_EQ(report.at(11), QString("Keep archives for : -1 days"));
        const QMap<QString, QString> facts = kvtest::ReadStoredPairs(FactsPath());
        // Versioning and archive days were changed too, yet have no key here: they are not kept
        // across runs.
        EXPECT_EQ(facts.keys(), QStringList({ "bandwith", "connexionBackup", "connexionDate", "url" }));
        EXPECT_EQ(facts.value("bandwith"), QString("100"));
        ExpectRecent(facts.value("connexionDate"));
        EXPECT_EQ(report.at(6), "Last connexion : " + facts.value("connexionDate"));
    }
    const QString before = QString::fromUtf8(kvcentre::ReadFile(ReportPath()));

    // The next run: the stored address, bandwidth and dates win over the settings; versioning and
    // archive days come from the settings again.
    SetSettings("0", "3", "1", "30", "700");
    // The pairs leave out connexionBackup, so the backup line must fall back to "never backup"
    // although the first log had stamped one. Had the setting of 700 won over the stored 100, the
    // bandwidth line would read 716 KB/s.
    ASSERT_TRUE(kvtest::WriteStoredPairs(FactsPath(),
        { { "bandwith", "100" }, { "url", "https://stored.example/login" },
            { "connexionDate", "2020-02-03 04:05:06" } }));
    C_KVStateLog log;
    // Loading writes nothing: the report stays the one the setters above left.
    EXPECT_EQ(QString::fromUtf8(kvcentre::ReadFile(ReportPath())), before);

    // The first real change after loading triggers the write that makes the loaded values visible
    // in the report.
    log.SetFileRestoreNow();
    const QStringList report = Report();
    EXPECT_EQ(report.at(5), QString("Server url : https://stored.example/login"));
    EXPECT_EQ(report.at(6), QString("Last connexion : 2020-02-03 04:05:06"));
    EXPECT_EQ(report.at(7), QString("Last file backup : never backup"));
    EXPECT_EQ(report.at(9), QString("Bandwith Settings : 102 KB/s"));
    EXPECT_EQ(report.at(10), QString("Versioning : disabled"));
    EXPECT_EQ(report.at(11), QString("Keep archives for : 30 days"));
    ExpectRecent(report.at(8).mid(QString("Last file restore : ").size()));
    log.SetServerUrl("https://other.example/login");
    EXPECT_EQ(Report().at(5), QString("Server url : https://other.example/login"));
    EXPECT_EQ(kvtest::ReadStoredPairs(FactsPath()).value("url"), QString("https://other.example/login"));
}

TEST_F(StateLogTest, ASetterGivenTheValueHeldWritesNothing)
{
    SetSettings("1", "5", "1", "30", "100");
    C_KVStateLog log;
    // With both files gone, any write would show up as a file that exists again.
    ASSERT_TRUE(QFile::remove(ReportPath()));
    ASSERT_TRUE(QFile::remove(FactsPath()));
    log.SetBandWithSettings(100);
    log.SetVersionning(true, 5);
    log.SetPurgeDays(30);
    log.SetServerUrl(m_centre->GetUrl(KVGATE_LOGIN));
    EXPECT_FALSE(QFileInfo::exists(ReportPath()));
    EXPECT_FALSE(QFileInfo::exists(FactsPath()));
    // The flag stays true and only the count moves from 5 to 6, which is enough to count as a
    // change.
    log.SetVersionning(true, 6);
    EXPECT_TRUE(QFileInfo::exists(ReportPath()));
    EXPECT_TRUE(QFileInfo::exists(FactsPath()));
}

// The upload worker stamps every item: within one second only the first stamp rewrites the files,
// each replacing them whole (a new file each time), and a stamp in a later second still does.
TEST_F(StateLogTest, BackupStampsRewriteTheFilesAtMostOnceASecond)
{
    C_KVStateLog log;
    // A file replaced by a new one gets another inode, whereas rewriting in place would keep it. A
    // missing file yields 0.
    const auto inode = [](const QString& path) {
        struct stat info {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    QSet<ino_t> reports;
    QElapsedTimer clock;
    clock.start();
    constexpr int kStamps = 2000;
    for (int i = 0; i < kStamps; ++i) {
        log.SetFileBackupNow();
        reports.insert(inode(ReportPath()));
    }
    const qint64 seconds = clock.elapsed() / 1000;
    EXPECT_GE(reports.size(), 1);
    // The 2 allows for partial seconds at both ends: 3.4 s starting at .9 of a second touches five
    // clock seconds, and 3 + 2 = 5.
    EXPECT_LE(reports.size(), seconds + 2) << "in " << clock.elapsed() << " ms";
    const QString stamped = kvtest::ReadStoredPairs(FactsPath()).value("connexionBackup");
    ExpectRecent(stamped);
    // The condition itself stamps on each poll, since nothing else would move the stored date on.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            log.SetFileBackupNow();
            return kvtest::ReadStoredPairs(FactsPath()).value("connexionBackup") != stamped;
        },
        5000));
    EXPECT_EQ(Report().at(7), "Last file backup : " + kvtest::ReadStoredPairs(FactsPath()).value("connexionBackup"));
}

TEST_F(StateLogTest, AnUnreadableFactsFileIsReplacedAndAFailedWriteSaysSo)
{
    // Content that cannot be read as stored pairs must count as no facts: the constructor writes a
    // fresh file, which Load() then accepts.
    ASSERT_TRUE(kvcentre::WriteFile(FactsPath(), "not encrypted"));
    {
        C_KVStateLog log;
        EXPECT_EQ(kvtest::ReadStoredPairs(FactsPath()).value("bandwith"), QString("0"));
        EXPECT_TRUE(log.Load());
    }
    // The report's folder is taken by a file: the report cannot be written.
    ASSERT_TRUE(QDir(UserPath() + "Activity Logs").removeRecursively());
    // A plain file at the folder's path makes writing beneath it fail, and must survive the
    // attempt.
    ASSERT_TRUE(kvcentre::WriteFile(UserPath() + "Activity Logs", "in the way"));
    C_KVStateLog log;
    EXPECT_FALSE(log.Save());
    EXPECT_EQ(kvcentre::ReadFile(UserPath() + "Activity Logs"), QByteArray("in the way"));
}

TEST_F(StateLogTest, ChangesFromSeveralThreadsAllReachTheFiles)
{
    C_KVStateLog log;
    // Being constexpr, this can be read inside the lambdas without being captured.
    constexpr int kChanges = 200;
    std::thread bandwidth([&log] {
        for (int i = 1; i <= kChanges; ++i)
            log.SetBandWithSettings(i);
    });
    std::thread days([&log] {
        for (int i = 1; i <= kChanges; ++i)
            log.SetPurgeDays(i);
    });
    std::thread dates([&log] {
        for (int i = 0; i < kChanges; ++i)
            log.SetFileBackupNow();
    });
    // All three threads are joined before any assertion can leave the test, as destroying a
    // joinable std::thread terminates the program and the threads use the local log.
    bandwidth.join();
    days.join();
    dates.join();
    // No Save after the threads: the last change of each must be in the files already.
    const QStringList report = Report();
    ASSERT_EQ(report.size(), 14);
    // Each value has a single writing thread, so its final value is certain: 200 * 1024 / 1000 =
    // 204.8, shown as 204. A setter writing out an outdated copy of another's value could leave a
    // lower figure here.
    EXPECT_EQ(report.at(9), QString("Bandwith Settings : 204 KB/s"));
    EXPECT_EQ(report.at(11), QString("Keep archives for : 200 days"));
    EXPECT_EQ(kvtest::ReadStoredPairs(FactsPath()).value("bandwith"), QString("200"));
}
