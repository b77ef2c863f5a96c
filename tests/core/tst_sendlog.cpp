// The log bundle and its upload through a real centre: the connection gate, the query and the file
// parts, the bundle's header, listing, logs and installer log, the crash interval, and the masking
// of secrets in everything bundled. The transport is a recording poster here; the upload to the
// stand-in service is tested with the service client.
#include "core/C_KVAppCenter.h"
#include "core/C_KVReportFile.h"
#include "core/C_KVReportManager.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/KVCentreHooks.h"
#include "core/KVSecretMask.h"
#include "foundation/KVReport.h"
#include "foundation/KVSystemInfo.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"

#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <zlib.h>

using namespace kvcentre;

namespace {

// RecordPost stores this address and opens no connection, so it only has to be recognisable in the
// recorded post.
const QString kGate = "http://127.0.0.1:1/gate/debug.php";

// One recorded call of the poster. The maps are held by value, so a record stays readable after
// the caller's own maps are gone.
struct s_Post {
    QString url;
    QMap<QString, QString> files;
    QMap<QString, QString> fields;
};
QMutex g_postsMutex;
QList<s_Post> g_posts;

// Returns 0 for every post, so a result other than 0 from Send() comes from the steps before the
// post, such as the connection gate with its 1, 2 and 3.
int RecordPost(const QString& url, const QMap<QString, QString>& files, const QMap<QString, QString>& fields)
{
    QMutexLocker locker(&g_postsMutex);
    g_posts.append({ url, files, fields });
    return 0;
}

// Returns a copy made under the lock, so a test can walk or index the list without holding
// g_postsMutex.
QList<s_Post> Posts()
{
    QMutexLocker locker(&g_postsMutex);
    return g_posts;
}

// The test's login records are "login:" followed by the name; the real record is read above the core.
QString ReadLogin(const QString& record)
{
    // Skips the six characters of the prefix: "login:jane" gives "jane". A record without the
    // prefix gives an empty login.
    return record.startsWith("login:") ? record.mid(6) : QString();
}

// Connection check whose status is fixed at connected, so the type alone decides what the gate
// does. The type is atomic, so a test can store a new one without a lock even while another thread
// reads it.
struct st_FixedType : I_KVInternetCheckConnexion {
    e_KVInternetConnexionCheckStatus GetCurrentStatus() const override { return KVCHECK_CONNECTED; }
    void SetStatus(e_KVInternetConnexionCheckStatus) override { }
    e_KVInternetConnexionCheckStatus CheckInternetConnexion() override { return KVCHECK_CONNECTED; }
    void CurlErrorCallback(int) override { }
    e_KVConnexionType GetCurrentType() override { return type.load(); }
    e_KVConnexionType CheckConnexionType() override { return type.load(); }
    void SetType(e_KVConnexionType t) override { type = t; }
    // The detector is of no use to a fixed type. It is deleted at once because this call is
    // treated as handing over its ownership.
    void SetDTC(I_KVDetectConnexionType* detector) override { delete detector; }
    std::atomic<e_KVConnexionType> type { KVCONNEXION_WIRED };
};
// Borrowed pointer to the check made last, through which a test changes the connection type. It
// stays null until MakeCheck() has run, and nothing here deletes it.
st_FixedType* g_check = nullptr;
I_KVInternetCheckConnexion* MakeCheck()
{
    g_check = new st_FixedType();
    return g_check;
}

// Unpacks in blocks of 16 KiB until gzread returns 0 at the end or a negative number on an error.
// A file that cannot be opened gives an empty array, and an error halfway gives the bytes read so
// far.
QByteArray Gunzip(const QString& path)
{
    gzFile gz = gzopen(QFile::encodeName(path).constData(), "rb");
    if (!gz)
        return QByteArray();
    QByteArray out;
    char buffer[16384];
    int got = 0;
    while ((got = gzread(gz, buffer, sizeof(buffer))) > 0)
        out.append(buffer, got);
    gzclose(gz);
    return out;
}

// Encodes everything but letters, digits and "-._~", so "jane doe@" becomes "jane%20doe%40". The
// result is plain ASCII, and fromLatin1 therefore loses nothing.
QString Percent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

class SendLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sends system-wide settings to the temporary home, so that the test neither depends on
        // the settings of the machine nor touches them.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_home.Sub("etc-xdg"));
        // The slash is part of the value because the tests append file names to m_app directly.
        m_app = m_appDir.path() + "/";
        {
            // g_posts is global and outlives a test, so posts left by the previous one would spoil
            // the counts.
            QMutexLocker locker(&g_postsMutex);
            g_posts.clear();
        }
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        s_KVServiceParts parts;
        parts.postForm = &RecordPost;
        parts.loginNameOf = &ReadLogin;
        parts.makeInternetCheck = &MakeCheck;
        ASSERT_TRUE(KVInstallServiceParts(parts));
    }
    void TearDown() override
    {
        // The centre goes first, while the parts it was built with are still installed.
        delete GetAppCenter();
        KVUninstallServiceParts();
    }

    // Writes the configuration, and the options if there are any, into the application folder
    // before CreateAppCenter is given that folder. The result may be null, since EXPECT_NE does
    // not stop, so callers wrap the call in ASSERT_TRUE.
    C_KVAppCenter* Start(const QString& appName = "KVBackup", const QByteArray& options = QByteArray())
    {
        QByteArray conf = CoreConf();
        // The pattern must match the text of CoreConf() exactly, spaces included. Otherwise
        // nothing is replaced and a test that passes its own name runs with the default one.
        conf.replace(R"({"name": "APP_NAME", "description": "", "value": "KVBackup"})",
            QString(R"({"name": "APP_NAME", "description": "", "value": "%1"})").arg(appName).toUtf8());
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this method
        // has to return a pointer.
        EXPECT_TRUE(WriteFile(m_app + "CoreConf.ini", conf));
        if (!options.isEmpty()) {
            EXPECT_TRUE(WriteFile(m_app + "options.txt", options));
        }
        CreateAppCenter(15, 0x27, m_app);
        m_centre = GetAppCenter();
        EXPECT_NE(m_centre, nullptr);
        return m_centre;
    }
    C_KVReportManager* Manager() const { return static_cast<C_KVReportManager*>(m_centre->GetReportManager()); }
    // An empty folder stands for the centre's log folder. A test that wants a dump file picked up
    // from elsewhere calls SendLog itself.
    int Send(e_KVSendReportMode mode, const QString& folder = QString())
    {
        return Manager()->SendLog(folder.isEmpty() ? m_centre->GetLogPath() : folder, kGate, mode);
    }
    QString BundlePath() const { return m_centre->GetLogPath() + "SendLog.log"; }
    // The bundle as readable text. Tests that care about the exact bytes on disk read BundlePath()
    // instead.
    QString Bundle() const { return Unscramble(ReadFile(BundlePath())); }
    QString Conf(const QString& key) const { return m_centre->GetConf(key); }

    C_KVTempHome m_home;
    QTemporaryDir m_appDir;
    QString m_app;
    C_KVAppCenter* m_centre = nullptr;
};

TEST_F(SendLogTest, AMobileConnectionSendsNothingAndSaysWhichOne)
{
    ASSERT_TRUE(Start());
    // Each mobile type has its own result, and neither the bundle nor its compressed copy may
    // appear. Wired and WLAN return 0 and leave both files.
    const struct {
        e_KVConnexionType type;
        int result;
        bool sent;
    } cases[] = {
        { KVCONNEXION_MOBILE_2G, 1, false },
        { KVCONNEXION_MOBILE_3G, 2, false },
        { KVCONNEXION_MOBILE_ROAMING, 3, false },
        { KVCONNEXION_WIRED, 0, true },
        { KVCONNEXION_WLAN, 0, true },
    };
    for (const auto& c : cases) {
        // Files left by the previous case would make the existence checks below pass or fail for
        // the wrong reason.
        QFile::remove(BundlePath());
        QFile::remove(m_centre->GetUserPath() + "SendLog.gz");
        // Posts add up within a test, so each case compares with the count before it: the wired
        // case goes from 0 to 1, the WLAN case from 1 to 2.
        const int before = Posts().size();
        g_check->type = c.type;
        EXPECT_EQ(Send(KVSENDREPORT_MANUAL), c.result) << c.type;
        EXPECT_EQ(Posts().size() - before, c.sent ? 1 : 0) << c.type;
        EXPECT_EQ(QFile::exists(BundlePath()), c.sent) << c.type;
        EXPECT_EQ(QFile::exists(m_centre->GetUserPath() + "SendLog.gz"), c.sent) << c.type;
    }
}

TEST_F(SendLogTest, TheQueryNamesProductVersionReasonLoginUserAndSoftware)
{
    // The name is chosen for the software field, where each space becomes an underscore and "&"
    // becomes "n", giving KV_Backup_n_Co. A bare "&" would start a new field in the query.
    ASSERT_TRUE(Start("KV Backup & Co"));
    m_centre->SetConf("LoginInfo", "login:jane doe@example.org", KVCONF_LOCAL);
    EXPECT_EQ(Send(KVSENDREPORT_CRM), 0);
    ASSERT_EQ(Posts().size(), 1);
    // A copy, because the log check further down still needs this first address after a second
    // post has been recorded.
    const s_Post post = Posts().last();
    // The id joins the version, the reason, the login and the user name with fixed words between
    // them. The login is percent-encoded, so its space and "@" appear as %20 and %40.
    EXPECT_EQ(post.url,
        kGate + "?src=KVBACKUP&id=V1.2.3.4_SEND_CRM_KV_jane%20doe%40example.org_MAC_" + Percent(GetUserName())
            + "&software=KV_Backup_n_Co");
    EXPECT_EQ(post.files, (QMap<QString, QString> { { "tmp_name", m_centre->GetUserPath() + "SendLog.gz" } }));
    EXPECT_TRUE(post.fields.isEmpty()) << "the transport adds only its own ticket and device";

    // Without a login record the login is empty; a crash dump in the caller's folder goes along.
    m_centre->SetConf("LoginInfo", "", KVCONF_LOCAL);
    // A separate folder, so that the dump can only be found through the folder passed to SendLog.
    // It goes out under the name "dump" beside the bundle, which makes two files.
    QTemporaryDir dumpDir;
    ASSERT_TRUE(WriteFile(dumpDir.path() + "/dump.dmp", "core"));
    EXPECT_EQ(Manager()->SendLog(dumpDir.path(), kGate, KVSENDREPORT_MANUAL), 0);
    ASSERT_EQ(Posts().size(), 2);
    // The empty login leaves nothing between its two separators, hence the double underscore
    // before MAC.
    EXPECT_TRUE(Posts().last().url.contains("_SEND_MANUAL_KV__MAC_")) << Posts().last().url.toStdString();
    EXPECT_EQ(Posts().last().files.value("dump"), dumpDir.path() + "/dump.dmp");
    EXPECT_EQ(Posts().last().files.size(), 2);

    const QString log = Unscramble(ReadFile(m_centre->GetLogPath() + "KVBackup.log"));
    EXPECT_TRUE(log.contains("#>C_KVReportManager::SendLog() 0\r\n"));
    EXPECT_TRUE(log.contains("#>C_KVReportManager::SendLog() > " + post.url + "\r\n"));

    const struct {
        e_KVSendReportMode mode;
        const char* text;
    } modes[] = {
        { KVSENDREPORT_MANUAL, "_SEND_MANUAL_" },
        { KVSENDREPORT_CRM, "_SEND_CRM_" },
        { KVSENDREPORT_CRASH, "_SEND_CRASH_" },
        { KVSENDREPORT_APP, "_SEND_APP_" },
        { KVSENDREPORT_HTTP_TIMEOUT, "_SEND_HTTP_TIMEOUT_" },
    };
    for (const auto& m : modes)
        EXPECT_EQ(C_KVReportManager::ModeText(m.mode), QString(m.text));
    // 15 is the number Start() passes to CreateAppCenter. A number without a code, like 7, gives
    // an empty string.
    EXPECT_EQ(C_KVReportManager::ProductCode(15), QString("KVBACKUP"));
    EXPECT_EQ(C_KVReportManager::ProductCode(7), QString());
}

TEST_F(SendLogTest, TheBundleHoldsTheHeaderTheListingEveryLogAndIsSentCompressed)
{
    // Created out of order on purpose: the listing is expected sorted, with CoreConf.ini before
    // a.txt because capitals sort first, and with the files of a folder before those of its
    // subfolders. Hidden files, and files inside hidden folders, must stay out.
    ASSERT_TRUE(WriteFile(m_app + "b.txt", "b"));
    ASSERT_TRUE(WriteFile(m_app + "a.txt", "a"));
    ASSERT_TRUE(WriteFile(m_app + "sub/c.txt", "c"));
    ASSERT_TRUE(WriteFile(m_app + ".hidden", "h"));
    ASSERT_TRUE(WriteFile(m_app + "sub/.secretdir/x.txt", "x"));
    ASSERT_TRUE(Start());
    m_centre->SetConf("LoginInfo", "login:jane", KVCONF_LOCAL);
    // Logged before the upload, since the bundle takes the logs as they are when it is built.
    KVReport("C_Test::Run() > marker-123", KVREPORT_PRIMARY, 1);
    ASSERT_EQ(Send(KVSENDREPORT_MANUAL), 0);

    const QString bundle = Bundle();
    // No line break is added after GetOS(), unlike the other parts, because its text is expected
    // to end with its own.
    const QString head = "KVBACKUP Version : 1.2.3.4\nUser : " + GetUserName() + "\nLogin : jane\n" + GetOS()
        + "Installation path : " + m_app + "\nTemporary path : " + m_centre->GetTmpPath() + "\n";
    EXPECT_TRUE(bundle.startsWith(head)) << bundle.left(600).toStdString();
    EXPECT_TRUE(bundle.contains(GetRam()));
    EXPECT_TRUE(
        bundle.contains(m_app + "CoreConf.ini\n" + m_app + "a.txt\n" + m_app + "b.txt\n" + m_app + "sub/c.txt\n"));
    EXPECT_FALSE(bundle.contains(".hidden"));
    EXPECT_FALSE(bundle.contains(".secretdir"));

    // Every log, in plugging order, under its own header; the main one holds the line logged above.
    int at = 0;
    // Each search starts at the header found before it, so a log that is missing or out of order
    // gives -1 and fails the comparison.
    for (const char* suffix :
        { ".log", "_Short.log", "_GUI.log", "_Network.log", "_Install.log", "_Upgrade.log", "_System.log" }) {
        const int header
            = bundle.indexOf("\n\n-------- " + m_centre->GetLogPath() + "KVBackup" + suffix + " --------\n\n", at);
        EXPECT_GT(header, at) << suffix;
        at = header;
    }
    const int main = bundle.indexOf("KVBackup.log --------");
    EXPECT_GT(bundle.indexOf("#>C_Test::Run() > marker-123\r\n"), main);

    // What is posted is the bundle, gzipped.
    EXPECT_EQ(Gunzip(m_centre->GetUserPath() + "SendLog.gz"), ReadFile(BundlePath()));

    // A crash upload lists no folder.
    ASSERT_EQ(Send(KVSENDREPORT_CRASH), 0);
    EXPECT_FALSE(Bundle().contains(m_app + "a.txt"));
    EXPECT_TRUE(Bundle().startsWith("KVBACKUP Version : 1.2.3.4\n"));
}

TEST_F(SendLogTest, OnlyTheLastMebibyteOfTheInstallerLogIsBundled)
{
    ASSERT_TRUE(Start());
    // Three mebibytes in all, of which the last is 1048575 times "b" and one byte E9. Reading one
    // byte too many would bring in an "a", one too few would lose a "b".
    QByteArray installLog(2 * 1048576, 'a');
    installLog += QByteArray(1048575, 'b') + '\xe9';
    ASSERT_TRUE(WriteFile(m_centre->GetUserPath() + "InstallLog.log", installLog));
    ASSERT_EQ(Send(KVSENDREPORT_MANUAL), 0);
    const QString bundle = Bundle();
    const QString marker = "\n\n-------- InstallLog --------\n\n";
    ASSERT_TRUE(bundle.contains(marker));
    // Compares through to the end of the bundle, so the installer log must be its last section.
    // The lone byte E9 is not valid UTF-8 and has to come out as U+00E9, which is its Latin-1
    // reading.
    EXPECT_EQ(bundle.mid(bundle.indexOf(marker) + marker.size()), QString(1048575, 'b') + QChar(0xe9));
}

TEST_F(SendLogTest, CrashUploadsKeepTheirIntervalAndTheNextBundleCountsTheMissedOnes)
{
    ASSERT_TRUE(Start());
    // The interval is in minutes: below, 300 seconds fall inside it and 660 seconds outside.
    Manager()->SetSendLogInterval(10);
    EXPECT_EQ(Manager()->GetSendLogInterval(), 10);
    const QString format = "yyyy-MM-dd hh:mm:ss";
    const QDateTime now = QDateTime::currentDateTime();

    ASSERT_EQ(Send(KVSENDREPORT_CRASH), 0);
    EXPECT_EQ(Posts().size(), 1) << "the first crash upload goes";
    EXPECT_LE(qAbs(QDateTime::fromString(Conf("last_send_crash"), format).secsTo(now)), 5);

    // The cases build on each other, so their order matters: three held-back uploads raise the
    // count to 1, 2 and 3, and the next one sent resets it. A time in the future counts by its
    // distance, so 5 minutes ahead holds back just like 5 minutes ago.
    const struct {
        const char* what;
        QString last;
        bool sent;
        const char* missed;
    } cases[] = {
        { "at once", Conf("last_send_crash"), false, "1" },
        { "5 minutes later", now.addSecs(-300).toString(format), false, "2" },
        { "5 minutes earlier (the clock went back)", now.addSecs(300).toString(format), false, "3" },
        { "11 minutes later", now.addSecs(-660).toString(format), true, "0" },
        { "after an unreadable time", "garbage", true, "0" },
    };
    for (const auto& c : cases) {
        // Moves the stored time and not the clock, so no case has to wait.
        m_centre->SetConf("last_send_crash", c.last, KVCONF_LOCAL);
        const int before = Posts().size();
        // Read before the upload, because a sent bundle reports this number and then sets it to 0.
        // The 11-minute case reports 3, and the one after it reports 0, for which the line is
        // still written.
        const QString missedBefore = Conf("last_send_crash_miss");
        // A held-back upload returns 0 as well, so only the number of posts tells the two outcomes
        // apart.
        EXPECT_EQ(Send(KVSENDREPORT_CRASH), 0) << c.what;
        EXPECT_EQ(Posts().size() - before, c.sent ? 1 : 0) << c.what;
        EXPECT_EQ(Conf("last_send_crash_miss"), QString(c.missed)) << c.what;
        if (c.sent) {
            EXPECT_TRUE(
                Bundle().startsWith("KVBACKUP Version : 1.2.3.4\nMissed crash SendLog : " + missedBefore + "\nUser : "))
                << c.what;
            EXPECT_NE(Conf("last_send_crash"), c.last) << c.what;
        }
    }

    // Other reasons are never held back; the count is read and reset by any upload.
    m_centre->SetConf("last_send_crash", now.toString(format), KVCONF_LOCAL);
    m_centre->SetConf("last_send_crash_miss", "4", KVCONF_LOCAL);
    const int before = Posts().size();
    EXPECT_EQ(Send(KVSENDREPORT_MANUAL), 0);
    EXPECT_EQ(Posts().size(), before + 1);
    EXPECT_TRUE(Bundle().startsWith("KVBACKUP Version : 1.2.3.4\nMissed crash SendLog : 4\n"));
    EXPECT_EQ(Conf("last_send_crash_miss"), QString("0"));

    // Without an interval a crash upload leaves the time alone.
    Manager()->SetSendLogInterval(0);
    // Emptied first, so that any time written by the upload would show.
    m_centre->SetConf("last_send_crash", "", KVCONF_LOCAL);
    EXPECT_EQ(Send(KVSENDREPORT_CRASH), 0);
    // Two more than before: the manual upload and this crash upload.
    EXPECT_EQ(Posts().size(), before + 2);
    EXPECT_EQ(Conf("last_send_crash"), QString());
}

TEST_F(SendLogTest, PasswordsTicketsAndKeysAreMaskedInEverythingBundled)
{
    ASSERT_TRUE(Start("KVBackup", "LogHttpJson=YES\n"));
    KVReport("C_Plain::Line() > nothing secret here", KVREPORT_PRIMARY, 1);
    // Each secret below has a value of its own, so a failing check names the source that leaked:
    // this log line, the HTTP log or the installer log.
    KVReport(
        "C_KVNet::RequestForm() > postParam : login=jane&password=hunter2&VEXGARTICKET=tkt-999", KVREPORT_PRIMARY, 128);
    const QString http = m_centre->GetLogPath() + "KVBackup_Http.json";
    ASSERT_TRUE(QFile::exists(http) || WriteFile(http, ""));
    {
        // The block closes the file, and so flushes it, before the bundle reads it.
        QFile file(http);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(R"({"url": "http://s/gate/x.php?ticket=tkt-888", "parameters": [{"password": "pw-777"}], "n": 1})"
                   "\n");
    }
    ASSERT_TRUE(WriteFile(m_centre->GetUserPath() + "InstallLog.log", "Proxy password : pw-666\nkey=abc-555 done\n"));
    ASSERT_EQ(Send(KVSENDREPORT_MANUAL), 0);

    const QByteArray raw = ReadFile(BundlePath());
    const QString plain = Unscramble(raw);
    // Both forms are searched because the bundle mixes scrambled and plain sections: a secret from
    // a scrambled log shows only in the unscrambled text, one from the HTTP log only in the raw
    // bytes.
    for (const char* secret : { "hunter2", "tkt-999", "tkt-888", "pw-777", "pw-666", "abc-555" }) {
        EXPECT_FALSE(raw.contains(secret)) << secret;
        EXPECT_FALSE(plain.contains(secret)) << secret;
        EXPECT_FALSE(Gunzip(m_centre->GetUserPath() + "SendLog.gz").contains(secret)) << secret;
    }
    EXPECT_TRUE(plain.contains("postParam : login=jane&password=****&VEXGARTICKET=****\r\n"));
    EXPECT_TRUE(plain.contains("Proxy password : ****\nkey=**** done\n"));
    EXPECT_TRUE(
        raw.contains(R"({"url": "http://s/gate/x.php?ticket=****", "parameters": [{"password": "****"}], "n": 1})"
                     "\n"))
        << "the HTTP log stays plain";

    // Lines without a secret go in byte for byte.
    const QByteArray mainLog = ReadFile(m_centre->GetLogPath() + "KVBackup.log");
    // Finds the end of the first line by its scrambled line feed. If there is none, indexOf gives
    // -1, left(0) is empty and the assertion below stops the test.
    const QByteArray firstLine = mainLog.left(mainLog.indexOf(C_KVReportFile::toCrypt("\n")) + 1);
    ASSERT_FALSE(firstLine.isEmpty());
    EXPECT_TRUE(raw.contains(firstLine));
    EXPECT_TRUE(raw.contains(C_KVReportFile::toCrypt("#>C_Plain::Line() > nothing secret here\r\n")));
}

TEST_F(SendLogTest, ABundleThatCannotBeCreatedStopsTheUpload)
{
    ASSERT_TRUE(Start());
    // A folder under the bundle's name makes opening it for writing fail. The result is still 0,
    // so the checks look for the post and the compressed file.
    ASSERT_TRUE(QDir().mkpath(BundlePath()));
    EXPECT_EQ(Send(KVSENDREPORT_MANUAL), 0);
    EXPECT_TRUE(Posts().isEmpty());
    EXPECT_FALSE(QFile::exists(m_centre->GetUserPath() + "SendLog.gz"));
}

TEST_F(SendLogTest, APreparedFileIsPostedWithItsFieldsAndRemoved)
{
    ASSERT_TRUE(Start());
    const QString path = m_centre->GetUserPath() + "prepared.txt";
    ASSERT_TRUE(WriteFile(path, "prepared"));
    const QMap<QString, QString> fields { { "reason", "test" } };
    // The file is named relative to the user folder. Unlike SendLog, this call posts to the bare
    // gate, with no query added, and passes the caller's fields on.
    Manager()->SendDebugLog(kGate, "prepared.txt", &fields);
    ASSERT_EQ(Posts().size(), 1);
    EXPECT_EQ(Posts().first().url, kGate);
    EXPECT_EQ(Posts().first().files, (QMap<QString, QString> { { "tmp_name", path } }));
    EXPECT_EQ(Posts().first().fields, fields);
    EXPECT_FALSE(QFile::exists(path));
    const QString log = Unscramble(ReadFile(m_centre->GetLogPath() + "KVBackup.log"));
    EXPECT_TRUE(log.contains("#>C_KVReportManager::SendDebugLog()\r\n"));
    EXPECT_TRUE(log.contains("#>C_KVReportManager::SendDebugLog() > " + kGate + "\r\n"));
}

TEST(SecretMaskTest, SecretPairsInFreeTextAreMasked)
{
    // A value ends at its delimiter ("&", ";" or the closing quote), and the text after it must
    // survive. A bare JSON number is replaced by a quoted mask, which keeps the JSON valid. Text
    // that is already masked stays as it is, and a class name or an object called "cookies" is not
    // taken for a secret.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        { "postParam : login=jane&password=hunter2&x=1", "postParam : login=jane&password=****&x=1" },
        { "VEXGARTICKET : abc", "VEXGARTICKET : ****" },
        { "GET /gate/download.php?id=4&ticket=abc123", "GET /gate/download.php?id=4&ticket=****" },
        { R"({"password": "p w", "n": 1})", R"({"password": "****", "n": 1})" },
        { R"("proxy_pass": 1234, "x": 2)", R"("proxy_pass": "****", "x": 2)" },
        { "key='abc def' rest", "key='****' rest" },
        { "Cookie: VEXGARTICKET=t1; lang=fr", "Cookie: ****; lang=fr" },
        { "C_KVCookiesManager::GetCookies() > 3 found", "C_KVCookiesManager::GetCookies() > 3 found" },
        { "Login : jane@example.org", "Login : jane@example.org" },
        { "password=****", "password=****" },
        { "nothing to see", "nothing to see" },
        { R"({"cookies": {"session": "s", "Cookie_x": "y"}})", R"({"cookies": {"session": "s", "Cookie_x": "****"}})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSecretsInText(c.in), QString(c.out)) << c.in;
}

} // namespace
