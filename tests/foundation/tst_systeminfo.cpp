#include "foundation/KVSystemInfo.h"
#include "platform/C_KVMachineName.h"
#include "platform/I_KVReachability.h"
#include "tests/foundation/KVFakeFolders.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVSystemNames.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Installs itself as the process-wide reachability source for as long as it lives, so
// IsInternetConnected asks it instead of the network. The destructor sets the pointer back to
// null, which keeps a dead object from being called. Use one at a time: a second would replace the
// first, and its end would leave none installed.
class C_FakeReachability : public I_KVReachability
{
public:
    C_FakeReachability() { SetReachability(this); }
    ~C_FakeReachability() override { SetReachability(nullptr); }
    // Records what was asked and answers with the preset values. The flags are filled in whatever
    // the result is, so a test can pair a failed query with flags that say reachable.
    e_Result Query(const QByteArray& host, quint16 defaultPort, quint32& flags) const override
    {
        m_host = host;
        m_port = defaultPort;
        flags = m_flags;
        return m_result;
    }
    e_Result m_result = QUERY_DONE;
    quint32 m_flags = FLAG_REACHABLE;
    // Mutable because Query is const in the interface and still has to note its arguments.
    mutable QByteArray m_host;
    mutable quint16 m_port = 0;
};

// Sets or removes an environment variable for one scope and then puts the earlier state back. The
// name is kept as a bare pointer, so it must outlive the object; the string literals used here do.
class C_EnvironmentValue
{
public:
    // A null value removes the variable, while a pointer to an empty array sets it to the empty
    // string. The two are different states of HOME, and both are tested below.
    C_EnvironmentValue(const char* name, const QByteArray* value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
    {
        // The old value has to be read before the lines below overwrite it.
        m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~C_EnvironmentValue()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so m_had, not
        // m_old, decides whether to set or remove.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
} // namespace

TEST(InternetConnected, OnlyTheHostOfTheUrlIsQueried)
{
    C_FakeReachability reachability;
    struct Case {
        const char* url;
        const char* host;
        quint16 port;
    };
    const Case cases[] = {
        { "https://api.example.com/v1/login?x=//y", "api.example.com", 443 },
        { "http://api.example.com", "api.example.com", 80 },
        { "http://127.0.0.1:8080/", "127.0.0.1:8080", 80 },
        { "HTTPS://Host/", "Host", 443 },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IsInternetConnected(c.url)) << c.url;
        EXPECT_EQ(reachability.m_host, QByteArray(c.host));
        EXPECT_EQ(reachability.m_port, c.port);
    }
}

// The rule is bit 0x2 set and bit 0x4 clear, with the other bits ignored. So 0x20002 is reachable,
// 0x20006 is not because 0x4 is set, and 0x20000 is not because 0x2 is missing.
TEST(InternetConnected, ReachableMeansTheReachableBitWithoutAConnectionToMake)
{
    C_FakeReachability reachability;
    struct Case {
        quint32 flags;
        bool reachable;
    };
    // The whole-word comparison once took a local or transient reachable host (3, 0x10002, 0x30002) for
    // unreachable, and a bare "connection required" (4) for reachable.
    const Case cases[] = {
        { 0x2, true },
        { 0x20002, true },
        { 0x3, true },
        { 0x10002, true },
        { 0x30002, true },
        { 0x6, false },
        { 0x0, false },
        { 0x1, false },
        { 0x4, false },
        { 0x8, false },
        { 0x10, false },
        { 0x10000, false },
        { 0x20000, false },
        { 0x20006, false },
    };
    for (const Case& c : cases) {
        reachability.m_flags = c.flags;
        C_KVReportCapture capture;
        EXPECT_EQ(IsInternetConnected("https://storage.example.net/put"), c.reachable) << std::hex << c.flags;
        if (c.reachable) {
            EXPECT_TRUE(capture.Lines().isEmpty());
        } else {
            // An assertion that ends the test, since first() below may not be called on an empty
            // list.
            ASSERT_EQ(capture.Lines().size(), 1);
            EXPECT_EQ(
                capture.Lines().first().text, QString("IsInternetConnected > storage.example.net Connection false"));
            EXPECT_EQ(capture.Lines().first().level, KVREPORT_PRIMARY);
            EXPECT_EQ(capture.Lines().first().tag, 1u);
        }
    }
}

TEST(InternetConnected, QueryFailuresAreErrors)
{
    C_FakeReachability reachability;
    struct Case {
        I_KVReachability::e_Result result;
        const char* text;
    };
    const Case cases[] = {
        { I_KVReachability::QUERY_NOT_MADE,
            "   -Error-IsInternetConnected > SCNetworkReachabilityCreateWithName error" },
        { I_KVReachability::FLAGS_NOT_READ, "   -Error-IsInternetConnected > SCNetworkReachabilityGetFlags error" },
    };
    for (const Case& c : cases) {
        // The fake still hands out FLAG_REACHABLE here, so the false answer can only come from the
        // result code: flags of a failed query must not be used.
        reachability.m_result = c.result;
        C_KVReportCapture capture;
        EXPECT_FALSE(IsInternetConnected("https://host/"));
        ASSERT_EQ(capture.Lines().size(), 1);
        EXPECT_EQ(capture.Lines().first().text, QString(c.text));
        EXPECT_EQ(capture.Lines().first().level, KVREPORT_ERROR);
        EXPECT_EQ(capture.Lines().first().tag, 2048u);
    }
}

// No fake is installed here, so the query goes to the system's own implementation. The second URL
// has an empty host, which fails as a query instead of counting as an unreachable host.
TEST(InternetConnected, TheSystemsAnswerForALoopbackPort)
{
    C_KVReportCapture capture;
    // Port 1 on loopback is closed on any ordinary machine.
    EXPECT_FALSE(IsInternetConnected("http://127.0.0.1:1/"));
    EXPECT_TRUE(capture.Contains("IsInternetConnected > 127.0.0.1:1 Connection false"));
    EXPECT_FALSE(IsInternetConnected("http:///nothing"));
    EXPECT_TRUE(capture.Contains("SCNetworkReachabilityCreateWithName error"));
}

TEST(DriveSize, TheNearestExistingFolderIsMeasured)
{
    const QPair<quint64, quint64> root = GetDriveSizeInfo("/");
    // All bits set would pass the comparisons that follow, so this value is ruled out first. The
    // pair holds the free bytes first and the total second.
    ASSERT_NE(root.second, ~0ULL);
    EXPECT_GT(root.second, 0u);
    EXPECT_LE(root.first, root.second);
    // Same volume, so the same total; free space may move between two calls.
    EXPECT_EQ(GetDriveSizeInfo("/no/such/dir/file").second, root.second);
    EXPECT_EQ(GetDriveSizeInfo("").second, root.second);
    EXPECT_EQ(GetDriveTotalSize("/no/such"), root.second);
    EXPECT_LE(GetDriveFreeSize("/"), root.second);

    // The temporary folder may be on another volume than "/", so this shows that the climb from a
    // missing path stops at the first folder that exists and doesn't go on to the root.
    QTemporaryDir dir;
    const QPair<quint64, quint64> temp = GetDriveSizeInfo(dir.path() + "/missing/deeper/file.txt");
    EXPECT_EQ(temp.second, GetDriveSizeInfo(dir.path()).second);
}

TEST(DiskSpace, TwoLinesInGigabytesAndAFinalLineFeed)
{
    C_KVTempHome home;
    const QString text = GetDiskSpace();
    ASSERT_TRUE(text.endsWith("\n"));
    const QStringList lines = text.left(text.size() - 1).split('\n');
    ASSERT_EQ(lines.size(), 2);
    // The parentheses hold the first two characters of the folder's path: a slash and one more.
    const QRegExp form("(Installation|Temporary) Disk \\(/.\\) :\\d+\\.\\d{3} Go / \\d+\\.\\d{3} Go");
    EXPECT_TRUE(form.exactMatch(lines.at(0))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(0).startsWith("Installation Disk ("));
    EXPECT_TRUE(form.exactMatch(lines.at(1))) << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).startsWith("Temporary Disk ("));
}

TEST(DiskSpace, TheFoldersOfTheCentreAndTheirVolumes)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + "/not/made/yet/";
    C_KVFakeFolders folders(dir.path() + "/", missing);
    const quint64 total = GetDriveTotalSize(dir.path());
    // Bytes are divided by 2^30 and given three decimals, so 1610612736 bytes read "1.500".
    auto gigabytes = [](quint64 bytes) { return QString::number(bytes / 1073741824.0, 'f', 3); };
    // Free space can move between the two readings; the total cannot.
    const QString text = GetDiskSpace();
    EXPECT_TRUE(text.startsWith("Installation Disk (" + dir.path().left(2) + ") :")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" Go / " + gigabytes(total) + " Go\n")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 2);
    EXPECT_TRUE(text.contains("\nTemporary Disk (" + missing.left(2) + ") :"));

    // Folders of two characters or fewer are left out; the line feed stays.
    C_KVFakeFolders tiny("/", "/x");
    EXPECT_EQ(GetDiskSpace(), QString("\n"));
}

TEST(SystemTexts, FixedTexts)
{
    EXPECT_EQ(GetOS(), "OS : " + kvsystem::OsReleaseName() + ", Linux " + kvsystem::KernelRelease());
    EXPECT_EQ(GetRam(), QString("Memory : not implemented"));
    EXPECT_EQ(GetAppRam(), QString());
    EXPECT_FALSE(IsOSVista());
    EXPECT_FALSE(IsOSSeven());
    EXPECT_EQ(GetComputerName(), C_KVMachineName::Read());
    EXPECT_FALSE(GetComputerName().isEmpty());
}

// The account's name, as id(1) gives it, whatever HOME is.
TEST(SystemTexts, TheSystemUserIsTheAccountNotHomesFolderName)
{
    // HOME ends in "home" here, so a name taken from the variable would show up as exactly that.
    const QByteArray value("/tmp/somewhere/home");
    C_EnvironmentValue home("HOME", &value);
    EXPECT_EQ(GetSystemUserName(), kvsystem::AccountName());
    EXPECT_NE(GetSystemUserName(), QString("home"));
}

TEST(SystemTexts, UserNameIsTheLastComponentOfHome)
{
    struct Case {
        const char* home;
        const char* user;
    };
    // The name is what follows the last slash: the whole text when there is none, and nothing when
    // the path ends in one.
    const Case cases[]
        = { { "/Users/someone", "someone" }, { "someone", "someone" }, { "/Users/someone/", "" }, { "", "" } };
    for (const Case& c : cases) {
        const QByteArray value(c.home);
        C_EnvironmentValue home("HOME", &value);
        EXPECT_EQ(GetUserName(), QString(c.user)) << c.home;
    }
    C_EnvironmentValue unset("HOME", nullptr);
    EXPECT_EQ(GetUserName(), QString());
}

TEST(FileBrowserNames, DisplayNamesAndHiddenItems)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Photos"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("Secret"));
    QFile(dir.filePath(".profile")).open(QIODevice::WriteOnly);
    QFile list(dir.filePath(".hidden"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("Secret\n.profile\n");
    // Closing flushes the buffered names to disk; before that, a reader could find the list empty.
    list.close();

    EXPECT_EQ(GetDisplayFolderName(dir.filePath("Photos")), QString("Photos"));
    EXPECT_EQ(GetDisplayFolderName(dir.filePath("Photos") + "/"), QString("Photos"));
    EXPECT_EQ(GetDisplayFolderName(dir.filePath("Gone")), QString());

    struct Case {
        QString path;
        bool hidden;
    };
    const Case cases[] = {
        { dir.filePath("Photos"), false },
        { dir.filePath("Secret"), true },
        { dir.filePath("Secret") + "/", true },
        // Dot names are hidden by other means: false even when listed or missing.
        { dir.filePath(".profile"), false },
        { dir.filePath(".missing/"), false },
        // What cannot be looked up counts as hidden.
        { dir.filePath("Gone"), true },
        { "/Users/someone/.profile", false },
    };
    // The function returns true for an item that is hidden, the reverse of what its name suggests,
    // so its result is compared with the hidden column directly.
    for (const Case& c : cases)
        EXPECT_EQ(IsFinderVisible(c.path), c.hidden) << c.path.toStdString();
}
