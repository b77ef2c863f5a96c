// The whole chain on this machine: the real daemon program over the kernel's events of a temporary
// HOME, the client's pipe reader and watcher set in this process, and a second client whose FIFO the
// test reads itself.
#include "selection/C_KVDirectoryWatcher.h"
#include "selection/C_KVWatcherFS.h"

#include "data/I_KVNotifier.h"
#include "data/s_KVNotification.h"
#include "platform/I_KVFileEventDevice.h"
#include "tests/support/KVNamedProcess.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVWaitUntil.h"
#include "tests/watcher/KVWatcherClients.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

using namespace kvtest;

constexpr int kDeadlineMs = 30000;

struct s_Change {
    int32_t kind;
    QString path;
    QString secondPath;
    bool operator==(const s_Change& other) const
    {
        return kind == other.kind && path == other.path && secondPath == other.secondPath;
    }
};

std::ostream& operator<<(std::ostream& out, const s_Change& change)
{
    return out << change.kind << " " << change.path.toStdString() << " " << change.secondPath.toStdString();
}

class C_Recorder : public I_KVNotifier
{
public:
    void AddNotification(s_KVNotification* notice) override
    {
        QMutexLocker locker(&m_mutex);
        m_seen.append({ notice->kind, notice->path, notice->secondPath });
        delete notice;
    }
    QList<s_Change> Seen() const
    {
        QMutexLocker locker(&m_mutex);
        return m_seen;
    }

private:
    mutable QMutex m_mutex;
    QList<s_Change> m_seen;
};

// The change a line stands for, as the reader turns it into a notice.
bool ChangeOf(const QByteArray& line, s_Change& change)
{
    C_KVDirectoryWatcher::s_Event event;
    if (!C_KVDirectoryWatcher::DecodeLine(line.left(line.size() - 1), event))
        return false;
    static const int32_t kinds[] = { 4, 1, 2, 16, 0 };
    change = { kinds[event.kind], event.path, event.newPath };
    return event.kind != C_KVDirectoryWatcher::s_Event::LOST;
}

// What the second client heard of HOME, and any lost-events line, for a wait that failed.
std::string HeardOf(const QList<QByteArray>& lines, const QString& home)
{
    QByteArray heard;
    const QByteArray prefix = QFile::encodeName(home) + '/';
    for (const QByteArray& line : lines) {
        if (line.startsWith("OVERFLOW") || line.contains(prefix))
            heard += line;
    }
    return heard.toStdString() + "(" + std::to_string(lines.size()) + " lines in all)";
}

// The daemon program, copied under a name of this test so that no other daemon counts as this one.
class C_Daemon
{
public:
    C_Daemon(const QString& copyFolder, const QString& name)
        : m_program(copyFolder + QLatin1Char('/') + name)
    {
        QFile::copy(QStringLiteral(KV_TEST_PROGRAM_DIR "/KVMacFSWatcher"), m_program);
    }
    ~C_Daemon() { Stop(); }
    bool Start(const QString& home, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        m_process.setProcessEnvironment(environment);
        m_process.setProgram(m_program);
        m_process.setArguments(arguments);
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    QProcess& Process() { return m_process; }

private:
    QString m_program;
    QProcess m_process;
};

class WatcherEnd : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/KVFSWatcher");
        m_previousFolder = C_KVDirectoryWatcher::GetPipeFolder();
        C_KVDirectoryWatcher::SetPipeFolder(m_folder);
    }
    void TearDown() override
    {
        m_set.reset();
        C_KVDirectoryWatcher::SetPipeFolder(m_previousFolder);
    }
    QString Name() const { return QStringLiteral("kvw%1").arg(::getpid()); }
    bool HasFifo(qint64 pid) const { return QFileInfo::exists(FifoPath(m_folder, pid)); }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_previousFolder;
    C_Recorder m_recorder;
    std::unique_ptr<C_KVWatcherFS> m_set;
};

TEST_P(WatcherEnd, TwoClientsHearEveryChangeOfHomeAlike)
{
    const bool fanotify = QByteArray(GetParam()) == "fanotify";
    if (fanotify && !KVCanWatchFileSystems())
        GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN and CAP_DAC_READ_SEARCH";
    C_KVTempHome home;
    auto other = std::make_unique<C_KVNamedProcess>(QStringLiteral("kvendclient"));
    ASSERT_TRUE(other->Started());
    const qint64 otherPid = other->Pid();
    m_set = std::make_unique<C_KVWatcherFS>();
    m_set->Init(&m_recorder);
    m_set->SetDrive({ QStringLiteral("/") });
    m_set->Start();
    ASSERT_TRUE(WaitUntil([this] { return QFileInfo::exists(C_KVDirectoryWatcher::GetPipeFile()); }, kDeadlineMs));
    ASSERT_TRUE(MakeMarker(m_folder, otherPid));

    C_Daemon daemon(m_dir.path(), Name());
    ASSERT_TRUE(daemon.Start(home.Path(), { "--pipe-folder", m_folder, "--events", GetParam() }));
    ASSERT_TRUE(WaitUntil([&] { return HasFifo(::getpid()) && HasFifo(otherPid); }, kDeadlineMs));
    C_FifoReader second(FifoPath(m_folder, otherPid));
    ASSERT_TRUE(second.IsOpen());
    // The device is cloned once the clients are served, and the daemon says so; then one file shows
    // the events flowing (written again and again, it would flood every other daemon of the machine).
    QByteArray said;
    ASSERT_TRUE(WaitUntil(
        [&] {
            said += daemon.Process().readAllStandardError();
            return said.contains("watching with ");
        },
        kDeadlineMs))
        << said.toStdString();
    QList<QByteArray> lines;
    const QString probe = home.Sub(QStringLiteral("probe"));
    ASSERT_TRUE(QFile(probe).open(QIODevice::WriteOnly));
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const QByteArray& line : second.Lines())
                lines.append(line);
            s_Change change;
            return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
                return ChangeOf(line, change) && change == s_Change { 16, probe, "" };
            });
        },
        kDeadlineMs))
        << HeardOf(lines, home.Path());

    const QString doc = home.Sub(QStringLiteral("a.doc"));
    const QString moved = home.Sub(QStringLiteral("Sub/b.doc"));
    const QString trash = home.Sub(QStringLiteral(".local/share/Trash/files"));
    ASSERT_TRUE(QDir().mkpath(trash));
    ASSERT_TRUE(QDir().mkpath(home.Sub(QStringLiteral("Sub"))));
    // inotify watches a new folder only once the daemon has seen it made.
    const QByteArray subLine = WatcherLine("CREATE DIR", { QFile::encodeName(home.Sub(QStringLiteral("Sub"))) });
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const QByteArray& line : second.Lines())
                lines.append(line);
            return lines.contains(subLine);
        },
        kDeadlineMs))
        << HeardOf(lines, home.Path());
    {
        QFile file(doc);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
    }
    ASSERT_TRUE(QFile::rename(doc, home.Sub(QStringLiteral("b.doc"))));
    ASSERT_TRUE(QFile::rename(home.Sub(QStringLiteral("b.doc")), moved));
    ASSERT_TRUE(QFile::rename(moved, trash + QStringLiteral("/b.doc")));
    ASSERT_TRUE(QFile(home.Sub(QStringLiteral("Sub/gone"))).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::remove(home.Sub(QStringLiteral("Sub/gone"))));
    const QString sentinel = home.Sub(QStringLiteral("sentinel"));
    ASSERT_TRUE(QFile(sentinel).open(QIODevice::WriteOnly));

    QList<s_Change> heard;
    // The sentinel's closing is the last change: both clients have heard everything once it is there.
    const s_Change last { 16, sentinel, "" };
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const QByteArray& line : second.Lines())
                lines.append(line);
            s_Change change;
            return m_recorder.Seen().contains(last)
                && std::any_of(lines.begin(), lines.end(),
                    [&](const QByteArray& line) { return ChangeOf(line, change) && change == last; });
        },
        kDeadlineMs))
        << HeardOf(lines, home.Path()) << " first client: " << m_recorder.Seen().size() << " changes";

    // Only HOME's own changes: fanotify sees the whole file system.
    const auto inHome = [&](const s_Change& change) { return change.path.startsWith(home.Path() + '/'); };
    for (const QByteArray& line : qAsConst(lines)) {
        s_Change change;
        if (ChangeOf(line, change) && inHome(change))
            heard.append(change);
    }
    QList<s_Change> first;
    for (const s_Change& change : m_recorder.Seen()) {
        if (inHome(change))
            first.append(change);
    }
    // The two clients hear the same changes in the same order.
    const int start = first.indexOf(heard.value(0));
    ASSERT_GE(start, 0);
    EXPECT_EQ(first.mid(start), heard);

    const QString b = home.Sub(QStringLiteral("b.doc"));
    for (const s_Change& expected : QList<s_Change> {
             { 1, doc, "" },
             { 16, doc, "" },
             { 4, doc, b },
             { 4, b, moved },
             { 2, moved, "" },
             { 1, home.Sub(QStringLiteral("Sub/gone")), "" },
             { 2, home.Sub(QStringLiteral("Sub/gone")), "" },
         })
        EXPECT_TRUE(heard.contains(expected)) << expected;

    // A client that ends loses its FIFO and its marker at one of the next checks.
    const qint64 ended = otherPid;
    other.reset();
    EXPECT_TRUE(
        WaitUntil([&] { return !HasFifo(ended) && !QFileInfo::exists(m_folder + QStringLiteral("/[%1]").arg(ended)); },
            kDeadlineMs));
    EXPECT_TRUE(HasFifo(::getpid()));
}

INSTANTIATE_TEST_SUITE_P(Devices, WatcherEnd, ::testing::Values("inotify", "fanotify"));

TEST(WatcherProgram, ASecondDaemonLeavesAndAMissingDeviceFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = QStringLiteral("kvs%1").arg(::getpid());
    ASSERT_TRUE(MakeMarker(dir.path(), ::getpid()));
    C_Daemon first(dir.path(), name);
    ASSERT_TRUE(first.Start(dir.path(), { "--pipe-folder", dir.path(), "--events", "inotify" }));

    // At once, while the first may not have looked for another daemon yet: only the second leaves.
    QProcess second;
    second.setProgram(dir.path() + QLatin1Char('/') + name);
    second.start();
    ASSERT_TRUE(second.waitForFinished(kDeadlineMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains("KVFSWatcher is already running ... exiting"));
    // The first serves its client: it got past its own look for another daemon.
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo::exists(FifoPath(dir.path(), ::getpid())); }, kDeadlineMs))
        << first.Process().readAllStandardError().toStdString();
    EXPECT_EQ(first.Process().state(), QProcess::Running) << first.Process().readAllStandardError().toStdString();
    first.Stop();

    // Nothing to watch: the device cannot be had and the daemon ends with a failure.
    QProcess blind;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir.path() + QStringLiteral("/missing"));
    blind.setProcessEnvironment(environment);
    blind.setProgram(dir.path() + QLatin1Char('/') + name);
    blind.setArguments({ "--pipe-folder", dir.path(), "--events", "inotify" });
    blind.start();
    ASSERT_TRUE(blind.waitForFinished(kDeadlineMs));
    EXPECT_NE(blind.exitCode(), 0) << blind.readAllStandardError().toStdString();

    QProcess usage;
    usage.setProgram(dir.path() + QLatin1Char('/') + name);
    usage.setArguments({ "--bogus" });
    usage.start();
    ASSERT_TRUE(usage.waitForFinished(kDeadlineMs));
    EXPECT_EQ(usage.exitCode(), 2);
    EXPECT_TRUE(usage.readAllStandardError().startsWith("usage: KVMacFSWatcher"));
}

} // namespace
