// The watcher pipe reader and the watcher set against a daemon played by the test: the marker it
// waits for, the FIFO it makes and the event lines it writes, in a temporary shared folder.
#include "selection/C_KVDirectoryWatcher.h"
#include "selection/C_KVWatcherFS.h"

#include "data/I_KVNotifier.h"
#include "data/s_KVNotification.h"
#include "tests/selection/KVWatcherTestKit.h"
#include "tests/support/KVAsNobody.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestCentre.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

using kvtest::C_FakeDaemon;
using kvtest::kSep;
using kvtest::Line;
using kvtest::WaitUntil;

struct s_Notice {
    int32_t kind;
    QString path;
    QString secondPath;
    bool operator==(const s_Notice& other) const
    {
        return kind == other.kind && path == other.path && secondPath == other.secondPath;
    }
};

std::ostream& operator<<(std::ostream& out, const s_Notice& notice)
{
    return out << notice.kind << " " << notice.path.toStdString() << " -> " << notice.secondPath.toStdString();
}

// Keeps what it is handed, as the filter would.
class C_RecordingNotifier : public I_KVNotifier
{
public:
    void AddNotification(s_KVNotification* notice) override
    {
        if (!notice)
            return;
        QMutexLocker locker(&m_mutex);
        m_seen.append({ notice->kind, notice->path, notice->secondPath });
        delete notice;
    }
    QList<s_Notice> Seen() const
    {
        QMutexLocker locker(&m_mutex);
        return m_seen;
    }
    bool HasPath(const QString& path) const
    {
        QMutexLocker locker(&m_mutex);
        for (const s_Notice& notice : m_seen)
            if (notice.path == path)
                return true;
        return false;
    }
    // Everything before the notice about the path, which is awaited; the record starts afresh.
    QList<s_Notice> TakeUntil(const QString& path)
    {
        if (!WaitUntil([&] { return HasPath(path); })) {
            ADD_FAILURE() << "no notice for " << path.toStdString();
            return {};
        }
        QMutexLocker locker(&m_mutex);
        QList<s_Notice> before;
        for (const s_Notice& notice : m_seen) {
            if (notice.path == path)
                break;
            before.append(notice);
        }
        m_seen.clear();
        return before;
    }

private:
    mutable QMutex m_mutex;
    QList<s_Notice> m_seen;
};

class WatcherFS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_previousFolder = C_KVDirectoryWatcher::GetPipeFolder();
        // Missing parents included: the reader makes the whole folder.
        C_KVDirectoryWatcher::SetPipeFolder(m_dir.path() + QStringLiteral("/tmp/KVFSWatcher"));
        m_marker = C_KVDirectoryWatcher::GetPipeFile();
        m_daemon = std::make_unique<C_FakeDaemon>(m_marker);
    }
    void TearDown() override
    {
        m_set.reset();
        m_daemon.reset();
        C_KVDirectoryWatcher::SetPipeFolder(m_previousFolder);
    }

    bool MarkerExists() const { return QFileInfo::exists(m_marker); }

    // A started watcher set on "/", with the daemon's FIFO open.
    void StartSet(bool start = true)
    {
        m_set = std::make_unique<C_KVWatcherFS>();
        ASSERT_TRUE(m_set->Init(&m_notifier));
        m_set->SetDrive({ QStringLiteral("/") });
        if (start)
            m_set->Start();
        ASSERT_TRUE(WaitUntil([this] { return MarkerExists(); }));
        ASSERT_TRUE(m_daemon->MakeAndOpen());
    }
    C_KVDirectoryWatcher* Reader() const
    {
        const auto readers = m_set->findChildren<C_KVDirectoryWatcher*>();
        return readers.size() == 1 ? readers.first() : nullptr;
    }
    // Writes a marker line and returns every notice before it.
    QList<s_Notice> Drain()
    {
        const QString sentinel = QStringLiteral("/sentinel/%1").arg(++m_sentinels);
        EXPECT_TRUE(m_daemon->Write(Line(QStringLiteral("CREATE FILE"), { sentinel })));
        return m_notifier.TakeUntil(sentinel);
    }

    QTemporaryDir m_dir;
    QString m_previousFolder;
    QString m_marker;
    std::unique_ptr<C_FakeDaemon> m_daemon;
    C_RecordingNotifier m_notifier;
    std::unique_ptr<C_KVWatcherFS> m_set;
    int m_sentinels = 0;
};

TEST_F(WatcherFS, EachLineBecomesTheNoticeOfItsEvent)
{
    C_KVReportCapture log;
    StartSet();
    EXPECT_EQ(QFileInfo(m_marker).size(), 0);
    EXPECT_EQ(QFileInfo(m_marker).fileName(), QStringLiteral("[%1]").arg(::getpid()));

    const QString nul = QStringLiteral("/Users/a/nul") + QChar(0) + QStringLiteral("x");
    const struct {
        const char* what;
        QByteArray line;
        QList<s_Notice> expected;
    } cases[] = {
        { "a new folder", Line("CREATE DIR", { "/Users/a/New" }), { { 1, "/Users/a/New", "" } } },
        { "a new file", Line("CREATE FILE", { "/Users/a/x.txt" }), { { 1, "/Users/a/x.txt", "" } } },
        { "a deletion", Line("DELETE", { "/Users/a/old" }), { { 2, "/Users/a/old", "" } } },
        { "a modification", Line("CONTENT MODIFIED", { "/Users/a/doc" }), { { 16, "/Users/a/doc", "" } } },
        { "a rename carries both places", Line("RENAME", { "/Users/a/x", "/Users/a/y" }),
            { { 4, "/Users/a/x", "/Users/a/y" } } },
        { "a rename with one path", Line("RENAME", { "/Users/a/x" }), {} },
        { "a rename with three paths", Line("RENAME", { "/a", "/b", "/c" }), {} },
        { "backslashes become slashes", Line("CREATE FILE", { "/Users/a\\b\\c" }), { { 1, "/Users/a/b/c", "" } } },
        { "in both places of a rename", Line("RENAME", { "/Users/a\\x", "/Users/a\\y" }),
            { { 4, "/Users/a/x", "/Users/a/y" } } },
        { "parts beyond the path are ignored", Line("DELETE", { "/a", "/b" }), { { 2, "/a", "" } } },
        { "an empty path part", Line("DELETE", { "" }), {} },
        { "UTF-8 paths", Line("CREATE FILE", { QString::fromUtf8("/Users/a/\xc3\xa9t\xc3\xa9") }),
            { { 1, QString::fromUtf8("/Users/a/\xc3\xa9t\xc3\xa9"), "" } } },
        { "events the reader does not serve", Line("STAT CHANGED", { "/a" }) + Line("CHOWN", { "/a" }), {} },
        { "event names compare with case", Line("delete", { "/a" }), {} },
        { "an event without a path", "DELETE\n", {} },
        { "empty lines", "\n\n", {} },
        { "a line without a known event", "garbage\n", {} },
        { "a relative path", Line("CREATE FILE", { "Users/a/x" }), {} },
        { "a path climbing out", Line("CONTENT MODIFIED", { "/Users/a/../../etc/passwd" }), {} },
        { "a climb made of backslashes", Line("CREATE FILE", { "/Users/a\\..\\..\\etc" }), {} },
        { "a rename to a relative place", Line("RENAME", { "/Users/a/x", "y" }), {} },
        { "a path with a NUL", Line("DELETE", { nul }), {} },
        { "several lines in one write", Line("DELETE", { "/a" }) + Line("DELETE", { "/b" }),
            { { 2, "/a", "" }, { 2, "/b", "" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(m_daemon->Write(c.line));
        EXPECT_EQ(Drain(), c.expected);
    }

    // A line that reaches the pipe in pieces is read whole.
    const QByteArray line = Line("CREATE FILE", { "/Users/a/pieces" });
    ASSERT_TRUE(m_daemon->Write(line.left(7)));
    ASSERT_TRUE(WaitUntil([this] { return m_daemon->Unread() == 0; }));
    ASSERT_TRUE(m_daemon->Write(line.mid(7)));
    EXPECT_EQ(Drain(), (QList<s_Notice> { { 1, "/Users/a/pieces", "" } }));

    EXPECT_TRUE(log.Contains("C_KVDirectoryWatcher::run() > starting FSEvents receiver thread"));
    EXPECT_TRUE(log.Contains("C_KVDirectoryWatcher::run() >> waiting for service to create pipe"));
    EXPECT_TRUE(log.Contains("C_KVDirectoryWatcher::run() >> pipe opened OK"));
}

TEST_F(WatcherFS, AnEndlessLineIsDroppedAndTheNextOneRead)
{
    StartSet();
    ASSERT_TRUE(m_daemon->Write("CREATE FILE" + kSep.toUtf8() + "/" + QByteArray(3 << 20, 'a')));
    ASSERT_TRUE(m_daemon->Write(QByteArray(10, 'b') + '\n'));
    ASSERT_TRUE(m_daemon->Write(Line("DELETE", { "/after" })));
    EXPECT_EQ(Drain(), (QList<s_Notice> { { 2, "/after", "" } }));
}

TEST_F(WatcherFS, ABurstWaitingInThePipeIsTakenInOneRead)
{
    // The daemon's FIFO is there, a thousand lines in it, before the reader first looks.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_marker).path()));
    ASSERT_TRUE(m_daemon->MakeAndOpen());
    QByteArray burst;
    QList<s_Notice> expected;
    for (int i = 0; i < 1000; ++i) {
        const QString path = QStringLiteral("/Users/a/burst/f%1").arg(i);
        burst += Line(QStringLiteral("CREATE FILE"), { path });
        expected.append({ 1, path, "" });
    }
    ASSERT_LT(burst.size(), 1 << 16);
    ASSERT_TRUE(m_daemon->Write(burst));
    m_set = std::make_unique<C_KVWatcherFS>();
    ASSERT_TRUE(m_set->Init(&m_notifier));
    m_set->SetDrive({ QStringLiteral("/") });
    m_set->Start();
    EXPECT_EQ(Drain(), expected);
    // The burst, then the sentinel unless it came with it.
    ASSERT_NE(Reader(), nullptr);
    EXPECT_LE(Reader()->Reads(), 2);
}

TEST_F(WatcherFS, LinesBeforeStartAndAfterStopAreDropped)
{
    StartSet(false);
    C_KVDirectoryWatcher* reader = Reader();
    ASSERT_NE(reader, nullptr);
    // Connected after the watcher set, so a line reaches the probe only once the set has seen it.
    QObject probe;
    int heard = 0;
    QObject::connect(reader, &C_KVDirectoryWatcher::Added, &probe, [&heard] { ++heard; });

    ASSERT_TRUE(m_daemon->Write(Line("CREATE FILE", { "/before" })));
    ASSERT_TRUE(WaitUntil([&] { return heard == 1; }));
    m_set->Start();
    EXPECT_TRUE(Drain().isEmpty());

    m_set->Stop();
    ASSERT_TRUE(m_daemon->Write(Line("CREATE FILE", { "/after" })));
    ASSERT_TRUE(WaitUntil([&] { return heard == 3; }));
    m_set->Start();
    EXPECT_TRUE(Drain().isEmpty());

    // Without a notifier nothing is made either.
    m_set->Init(nullptr);
    ASSERT_TRUE(m_daemon->Write(Line("CREATE FILE", { "/unheard" })));
    ASSERT_TRUE(WaitUntil([&] { return heard == 5; }));
    m_set->Init(&m_notifier);
    EXPECT_TRUE(Drain().isEmpty());
}

TEST_F(WatcherFS, OneReaderServesEveryDrive)
{
    StartSet();
    m_set->SetDrive({ QStringLiteral("/") });
    m_set->SetDrive({ QStringLiteral("/"), QStringLiteral("/Volumes/Other") });
    EXPECT_NE(Reader(), nullptr);

    // A second watcher set of the process gets no reader of its own, and going it leaves the marker.
    {
        C_RecordingNotifier other;
        C_KVWatcherFS second;
        second.Init(&other);
        second.SetDrive({ QStringLiteral("/") });
        second.Start();
        EXPECT_TRUE(second.findChildren<C_KVDirectoryWatcher*>().isEmpty());
    }
    EXPECT_TRUE(MarkerExists());

    // Every line arrives once: no other reader takes a share.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(m_daemon->Write(Line("DELETE", { QStringLiteral("/x%1").arg(i) })));
    const QList<s_Notice> seen = Drain();
    ASSERT_EQ(seen.size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(seen[i].path, QStringLiteral("/x%1").arg(i));
}

TEST_F(WatcherFS, ShutEndsAReaderWaitingInARead)
{
    C_KVReportCapture log;
    C_KVDirectoryWatcher reader;
    QObject probe;
    int heard = 0;
    QObject::connect(&reader, &C_KVDirectoryWatcher::Removed, &probe, [&heard] { ++heard; });
    ASSERT_TRUE(reader.Init(QStringLiteral("/")));
    EXPECT_EQ(reader.GetDrive(), QStringLiteral("/"));
    ASSERT_TRUE(WaitUntil([this] { return MarkerExists(); }));
    ASSERT_TRUE(m_daemon->MakeAndOpen());
    ASSERT_TRUE(m_daemon->Write(Line("DELETE", { "/x" })));
    ASSERT_TRUE(WaitUntil([&] { return heard == 1; }));

    // The daemon keeps its end open, so the reader would wait for the next line for ever.
    reader.Shut();
    EXPECT_TRUE(reader.isFinished());
    // A clean end leaves neither the marker nor the daemon's FIFO of this process behind.
    EXPECT_FALSE(MarkerExists());
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(m_daemon->Path())));
    bool logged = false;
    for (const auto& line : log.Lines())
        logged |= line.text == "C_KVDirectoryWatcher::Shut() > terminating DirectoryWatcher thread"
            && line.level == KVREPORT_PRIMARY;
    EXPECT_TRUE(logged);

    // A reader may start again after its shut; the daemon makes a FIFO for the new marker.
    ASSERT_TRUE(reader.Init(QStringLiteral("/")));
    ASSERT_TRUE(WaitUntil([this] { return MarkerExists(); }));
    m_daemon->Close();
    ASSERT_TRUE(m_daemon->MakeAndOpen());
    ASSERT_TRUE(m_daemon->Write(Line("DELETE", { "/y" })));
    ASSERT_TRUE(WaitUntil([&] { return heard == 2; }));
    reader.Shut();
    EXPECT_FALSE(MarkerExists());
}

TEST_F(WatcherFS, ShutEndsAReaderWaitingForItsPipe)
{
    C_KVDirectoryWatcher reader;
    ASSERT_TRUE(reader.Init(QStringLiteral("/")));
    ASSERT_TRUE(WaitUntil([this] { return MarkerExists(); }));
    reader.Shut();
    EXPECT_TRUE(reader.isFinished());
    EXPECT_FALSE(MarkerExists());
}

TEST_F(WatcherFS, DestroyingTheSetShutsItsReader)
{
    StartSet();
    C_KVDirectoryWatcher* reader = Reader();
    ASSERT_NE(reader, nullptr);
    QObject probe;
    bool finished = false;
    QObject::connect(
        reader, &QThread::finished, &probe, [&finished] { finished = true; }, Qt::DirectConnection);
    m_set.reset();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(MarkerExists());
}

TEST_F(WatcherFS, TheReaderFollowsTheDaemonAcrossItsRestarts)
{
    C_KVReportCapture log;
    StartSet();
    ASSERT_TRUE(m_daemon->Write(Line("DELETE", { "/first" })));
    EXPECT_EQ(Drain(), (QList<s_Notice> { { 2, "/first", "" } }));

    // The daemon closes its end: the reader sees the end of the pipe and opens it again.
    m_daemon->Close();
    ASSERT_TRUE(WaitUntil([&] { return log.Texts().count("C_KVDirectoryWatcher::run() >> pipe opened OK") >= 2; }));
    ASSERT_TRUE(m_daemon->Open());
    ASSERT_TRUE(m_daemon->Write(Line("DELETE", { "/second" })));
    EXPECT_EQ(Drain(), (QList<s_Notice> { { 2, "/second", "" } }));

    // A restarted daemon replaces the FIFO under the same name.
    ASSERT_TRUE(m_daemon->Restart());
    ASSERT_TRUE(m_daemon->Write(Line("DELETE", { "/third" })));
    EXPECT_EQ(Drain(), (QList<s_Notice> { { 2, "/third", "" } }));
    EXPECT_TRUE(MarkerExists());
}

TEST_F(WatcherFS, ALeftoverFileIsNoPipe)
{
    // A plain file under the FIFO's name is not read; the reader waits for the daemon's FIFO.
    QFile leftover(QFile::decodeName(m_daemon->Path()));
    QDir().mkpath(QFileInfo(leftover).absolutePath());
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write(Line("DELETE", { "/stale" }));
    leftover.close();

    m_set = std::make_unique<C_KVWatcherFS>();
    m_set->Init(&m_notifier);
    m_set->SetDrive({ QStringLiteral("/") });
    m_set->Start();
    ASSERT_TRUE(WaitUntil([this] { return MarkerExists(); }));
    ASSERT_TRUE(leftover.remove());
    ASSERT_TRUE(m_daemon->MakeAndOpen());
    EXPECT_TRUE(Drain().isEmpty());
}

TEST_F(WatcherFS, LostEventsMakeTheNextBackupScanInFull)
{
    C_KVTestCentre centre;
    centre.SetConfValue(QStringLiteral("last_scan_end"), QStringLiteral("2024-05-01 10:00:00"), 3);
    StartSet();
    // The line of lost events is no change notice of its own.
    ASSERT_TRUE(m_daemon->Write(Line(QStringLiteral("OVERFLOW"), { QStringLiteral("/") })));
    EXPECT_TRUE(Drain().isEmpty());
    EXPECT_EQ(centre.GetConfValue(QStringLiteral("last_scan_end")), QString());
}

TEST_F(WatcherFS, TheSharedFolderIsStickyAndOnlyTheClientsOwnFilesAreUsed)
{
    // A link in the marker's place is not written through.
    const QString folder = C_KVDirectoryWatcher::GetPipeFolder();
    const QString target = m_dir.path() + QStringLiteral("/target");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(target, m_marker));
    m_set = std::make_unique<C_KVWatcherFS>();
    m_set->Init(&m_notifier);
    m_set->SetDrive({ QStringLiteral("/") });
    C_KVDirectoryWatcher* reader = Reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(WaitUntil([reader] { return reader->isFinished(); }));
    EXPECT_FALSE(QFileInfo::exists(target));
    m_set.reset();
    QFile::remove(m_marker);
    ASSERT_TRUE(QDir(folder).removeRecursively());

    // Made afresh, the folder is open to every user's client and sticky.
    StartSet();
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u);
    EXPECT_EQ(Drain().size(), 0);

    // A FIFO of another user under the client's name is not read: the daemon hands its own over.
    if (::geteuid() != 0)
        return;
    m_set.reset();
    m_daemon->Close();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(m_daemon->Path()))) << "the clean end took its FIFO";
    ASSERT_EQ(::mkfifo(m_daemon->Path().constData(), 0600), 0);
    ASSERT_EQ(::chown(m_daemon->Path().constData(), kvtest::NobodyUid(), kvtest::NobodyGid()), 0);
    ASSERT_TRUE(m_daemon->Open());
    m_set = std::make_unique<C_KVWatcherFS>();
    m_set->Init(&m_notifier);
    m_set->SetDrive({ QStringLiteral("/") });
    m_set->Start();
    ASSERT_TRUE(WaitUntil([this] { return MarkerExists(); }));
    ASSERT_TRUE(m_daemon->Write(Line(QStringLiteral("DELETE"), { QStringLiteral("/foreign") })));
    ASSERT_TRUE(m_daemon->Restart());
    EXPECT_TRUE(Drain().isEmpty());

    // Nor is another user's FIFO removed at the end.
    m_daemon->Close();
    ASSERT_EQ(::unlink(m_daemon->Path().constData()), 0);
    ASSERT_EQ(::mkfifo(m_daemon->Path().constData(), 0600), 0);
    ASSERT_EQ(::chown(m_daemon->Path().constData(), kvtest::NobodyUid(), kvtest::NobodyGid()), 0);
    m_set.reset();
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(m_daemon->Path())));
}

TEST(WatcherPaths, OnlyPlainAbsolutePathsAreAccepted)
{
    const struct {
        QString path;
        bool accepted;
    } cases[] = {
        { "/Users/a/x.txt", true },
        { "/", true },
        { "/Users/a/.hidden", true },
        { "/Users/a/...", true },
        { "/Users/a\\b", true },
        { "", false },
        { "Users/a", false },
        { "\\Users\\a", false },
        { "/Users/./a", false },
        { "/Users/a/..", false },
        { "/Users/a\\..", false },
        { QStringLiteral("/a") + QChar(0), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVDirectoryWatcher::IsAcceptablePath(c.path), c.accepted) << c.path.toStdString();
    EXPECT_EQ(C_KVDirectoryWatcher::GetPipeFolder(), QStringLiteral("/tmp/KVFSWatcher"));
    EXPECT_EQ(C_KVDirectoryWatcher::GetPipeFile(), QStringLiteral("/tmp/KVFSWatcher/[%1]").arg(::getpid()));
}

} // namespace
