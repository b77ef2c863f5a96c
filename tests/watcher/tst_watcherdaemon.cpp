// The watcher daemon's work against an injected device: the clone it asks for, the client checks in
// a temporary shared folder, and the lines that reach the clients' FIFOs.
#include "watcher/C_KVWatcherDaemon.h"

#include "platform/C_KVInjectedFileEvents.h"
#include "platform/C_KVProcProcessTable.h"
#include "platform/I_KVProcessTable.h"
#include "tests/support/KVAsNobody.h"
#include "tests/support/KVNamedProcess.h"
#include "tests/watcher/KVWatcherClients.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace kvtest;

// Copies size bytes as they lie in memory, so numbers enter a record in the machine's own byte
// order. The result holds its own copy, and the address of a local may be passed.
QByteArray Raw(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size);
}

// The eight bytes that open an event: its type, then a PID, four bytes each. The PID is arbitrary,
// since no expected line holds it.
QByteArray Header(int32_t type)
{
    const int32_t pid = 4711;
    return Raw(&type, 4) + Raw(&pid, 4);
}

// An argument is a two-byte type, a two-byte length and the data. A length given by the caller
// replaces the true one, so that a record can lie about itself: Arg(KVFSE_ARG_STRING, "/cut", 500)
// claims 500 bytes and brings four. The zero byte behind a QByteArray is not part of its size and
// so is not added.
QByteArray Arg(uint16_t type, const QByteArray& data, int length = -1)
{
    const uint16_t size = static_cast<uint16_t>(length < 0 ? data.size() : length);
    return Raw(&type, 2) + Raw(&size, 2) + data;
}

// The end of an event's arguments is a bare two-byte type with no length behind it.
QByteArray Done()
{
    const uint16_t done = KVFSE_ARG_DONE;
    return Raw(&done, 2);
}

// Each test gets its own shared folder, HOME and injected device. The members end in reverse
// order: the reader and the daemon go before the device they were used with, and the temporary
// folder goes last.
class WatcherDaemon : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QStringLiteral("/KVFSWatcher");
        m_home = m_dir.path() + QStringLiteral("/home");
        ASSERT_TRUE(QDir().mkpath(m_folder));
        ASSERT_TRUE(QDir().mkpath(m_home));
        // Built but not started, so that a test can lay out markers and stray files first and see
        // what the check inside Start makes of them.
        m_daemon = std::make_unique<C_KVWatcherDaemon>(m_folder, m_home);
    }
    bool Exists(const QString& name) const { return QFileInfo::exists(m_folder + QLatin1Char('/') + name); }
    QString Self() const { return QString::number(::getpid()); }
    // A started daemon with this process as its client, and the client's reader.
    void StartWithSelf()
    {
        // The order matters: the marker must be there when Start checks for clients, that check
        // makes the FIFO, and only then can the reader open it.
        ASSERT_TRUE(MakeMarker(m_folder, ::getpid()));
        ASSERT_TRUE(m_daemon->Start(m_device));
        ASSERT_EQ(m_daemon->PipePIDs(), QStringList { Self() });
        m_reader = std::make_unique<C_FifoReader>(FifoPath(m_folder, ::getpid()));
        ASSERT_TRUE(m_reader->IsOpen());
    }
    // One injected read, one turn, then all that reached the FIFO. Everything runs in this thread,
    // so nothing has to be waited for. Lines are taken out as they are read, so a call returns
    // only what came since the last one.
    QList<QByteArray> LinesOf(const QByteArray& read)
    {
        m_device.Inject(read);
        m_daemon->Turn(m_device);
        return m_reader->Lines();
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_home;
    C_KVInjectedFileEvents m_device;
    std::unique_ptr<C_KVWatcherDaemon> m_daemon;
    std::unique_ptr<C_FifoReader> m_reader;
};

TEST_F(WatcherDaemon, StartClonesTheDeviceForTheFiveEventsAndFailsWithoutIt)
{
    ASSERT_TRUE(m_daemon->Start(m_device));
    // Five of the nine entries are 1, for the five events wanted; the count passed along must
    // match the length of the list.
    EXPECT_EQ(m_device.ClonedList(), (QVector<int8_t> { 1, 1, 0, 1, 1, 0, 0, 1, 0 }));
    EXPECT_EQ(m_device.ClonedCount(), 9);
    EXPECT_EQ(m_device.ClonedDepth(), 1024);

    // The device can refuse at two points, when opened and when cloned, and Start has to report
    // both.
    for (auto failure : { C_KVInjectedFileEvents::FAIL_OPEN, C_KVInjectedFileEvents::FAIL_CLONE }) {
        C_KVInjectedFileEvents refusing(failure);
        EXPECT_FALSE(C_KVWatcherDaemon(m_folder, m_home).Start(refusing)) << failure;
    }
}

TEST_F(WatcherDaemon, TheClientCheckKeepsTheFolderInOrder)
{
    // One name for each kind of stray: a marker without a number, a marker of a PID that does not
    // run, a name that is no marker, and two FIFO names without a marker. The check removes the
    // dead marker and the two .dat files and leaves the names it cannot read as a PID.
    for (const char* name : { "[abc]", "[99999999]", "x]", "[7].dat", "[abc].dat" }) {
        QFile file(m_folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(MakeMarker(m_folder, ::getpid()));
    // A link is no marker, even to a live process.
    C_KVNamedProcess linked(QStringLiteral("kvlinkclient"));
    ASSERT_TRUE(linked.Started());
    // The link points at a folder that exists, so it is turned down for being a link and not for
    // leading nowhere.
    ASSERT_TRUE(QFile::link(m_dir.path(), m_folder + QStringLiteral("/[%1]").arg(linked.Pid())));

    ASSERT_TRUE(m_daemon->Start(m_device));
    EXPECT_TRUE(Exists("[abc]"));
    EXPECT_FALSE(Exists("[99999999]"));
    EXPECT_TRUE(Exists("x]"));
    EXPECT_FALSE(Exists("[7].dat"));
    EXPECT_FALSE(Exists("[abc].dat"));
    EXPECT_EQ(m_daemon->PipePIDs(), QStringList { Self() });

    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(FifoPath(m_folder, ::getpid())).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    // The mask takes in the setuid, setgid and sticky bits too, so the mode must be exactly read
    // and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    // A client that ends loses FIFO and marker at the next check; one that only drops its marker keeps
    // its FIFO while it runs.
    auto ending = std::make_unique<C_KVNamedProcess>(QStringLiteral("kvendingclient"));
    ASSERT_TRUE(ending->Started());
    // Kept aside because the process object is gone by the time its files are looked for.
    const qint64 endingPid = ending->Pid();
    C_KVNamedProcess quiet(QStringLiteral("kvquietclient"));
    ASSERT_TRUE(quiet.Started());
    ASSERT_TRUE(MakeMarker(m_folder, endingPid));
    ASSERT_TRUE(MakeMarker(m_folder, quiet.Pid()));
    m_daemon->managePipes();
    // This process, the ending one and the quiet one; the linked process still does not count.
    EXPECT_EQ(m_daemon->PipePIDs().size(), 3);
    ASSERT_TRUE(QFile::remove(m_folder + QStringLiteral("/[%1]").arg(quiet.Pid())));
    ending.reset();
    m_daemon->managePipes();
    EXPECT_FALSE(Exists(QStringLiteral("[%1]").arg(endingPid)));
    EXPECT_FALSE(Exists(QStringLiteral("[%1].dat").arg(endingPid)));
    EXPECT_TRUE(Exists(QStringLiteral("[%1].dat").arg(quiet.Pid())));
    EXPECT_EQ(m_daemon->PipePIDs().size(), 2);
}

TEST_F(WatcherDaemon, AMarkerCountsOnlyForTheUserWhoRunsItsProcess)
{
    // Giving a file to another user and starting a process as that user both need root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files of another user";
    // Nobody's marker for a process of root, and root's marker for a process of nobody.
    C_KVNamedProcess rootProcess(QStringLiteral("kvrootclient"));
    ASSERT_TRUE(rootProcess.Started());
    ASSERT_TRUE(MakeMarker(m_folder, rootProcess.Pid()));
    const QByteArray foreign = QFile::encodeName(m_folder + QStringLiteral("/[%1]").arg(rootProcess.Pid()));
    ASSERT_EQ(::chown(foreign.constData(), NobodyUid(), NobodyGid()), 0);
    C_ProcessAs nobody(NobodyUid(), NobodyGid());
    // The PID is -1 when the fork failed or the child never came to belong to nobody.
    ASSERT_GT(nobody.Pid(), 0);
    ASSERT_TRUE(MakeMarker(m_folder, nobody.Pid()));

    ASSERT_TRUE(m_daemon->Start(m_device));
    // Both pairs have a running process, so only the differing owners can keep them out. Having no
    // client is no reason for Start to fail.
    EXPECT_TRUE(m_daemon->PipePIDs().isEmpty());

    // Nobody's own marker gets a FIFO that belongs to nobody.
    const QByteArray own = QFile::encodeName(m_folder + QStringLiteral("/[%1]").arg(nobody.Pid()));
    // Only the owner of the marker changes. The same file, refused a moment ago, is accepted at
    // the next check without a restart.
    ASSERT_EQ(::chown(own.constData(), NobodyUid(), NobodyGid()), 0);
    m_daemon->managePipes();
    ASSERT_EQ(m_daemon->PipePIDs(), QStringList { QString::number(nobody.Pid()) });
    struct stat info {
    };
    ASSERT_EQ(::stat(QFile::encodeName(FifoPath(m_folder, nobody.Pid())).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, NobodyUid());
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // Nobody hears only of paths in folders nobody may list.
    const QString open = m_home + QStringLiteral("/open");
    const QString closed = m_home + QStringLiteral("/closed");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QDir().mkpath(closed));
    // QTemporaryDir makes its folder for its owner alone. Every folder on the way down must let
    // nobody through, or the open one would be out of reach as well.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_home).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0700), 0);
    C_FifoReader reader(FifoPath(m_folder, nobody.Pid()));
    ASSERT_TRUE(reader.IsOpen());
    const QByteArray seen = QFile::encodeName(open + QStringLiteral("/a"));
    const QByteArray hidden = QFile::encodeName(closed + QStringLiteral("/b"));
    // Three events, one line: the first lies in the closed folder, and the rename is dropped whole
    // because one of its two paths does, though the other could be seen. Neither file exists, so
    // the answer rests on the folders.
    m_device.Inject(KVFileEventRecord(KVFSE_CREATE_FILE, 1, { hidden })
        + KVFileEventRecord(KVFSE_CREATE_FILE, 1, { seen }) + KVFileEventRecord(KVFSE_RENAME, 1, { seen, hidden }));
    m_daemon->Turn(m_device);
    EXPECT_EQ(reader.Lines(), QList<QByteArray> { WatcherLine("CREATE FILE", { seen }) });
}

TEST_F(WatcherDaemon, EachEventOfARecordBecomesOneLine)
{
    StartWithSelf();
    const QByteArray home = QFile::encodeName(m_home);
    // Where a read breaks off decides what is still sent. Five of a header's eight bytes give no
    // line. One byte of an argument's two-byte type ends the event, but the path already read goes
    // out. An argument claiming 500 bytes leaves its event without a path, hence without a line,
    // and the record behind it is never reached. For the trash, something must be named beneath
    // the folder, and the line then carries the old path alone.
    const struct {
        const char* what;
        QByteArray read;
        QList<QByteArray> lines;
    } cases[] = {
        { "three events in one read",
            KVFileEventRecord(KVFSE_CREATE_FILE, 1, { "/Users/a/x.txt" })
                + KVFileEventRecord(KVFSE_RENAME, 1, { "/Users/a/x.txt", "/Users/a/y.txt" })
                + KVFileEventRecord(KVFSE_CREATE_DIR, 1, { "/Users/a/New" }),
            { WatcherLine("CREATE FILE", { "/Users/a/x.txt" }),
                WatcherLine("RENAME", { "/Users/a/x.txt", "/Users/a/y.txt" }),
                WatcherLine("CREATE DIR", { "/Users/a/New" }) } },
        { "every name",
            KVFileEventRecord(KVFSE_DELETE, 1, { "/d" }) + KVFileEventRecord(KVFSE_CONTENT_MODIFIED, 1, { "/m" }),
            { WatcherLine("DELETE", { "/d" }), WatcherLine("CONTENT MODIFIED", { "/m" }) } },
        { "a path without a zero byte is its length's bytes",
            Header(KVFSE_DELETE) + Arg(KVFSE_ARG_STRING, "/Users/a/abc") + Done(),
            { WatcherLine("DELETE", { "/Users/a/abc" }) } },
        { "a path ends at its first zero byte",
            Header(KVFSE_DELETE) + Arg(KVFSE_ARG_STRING, QByteArray("/a\0junk", 7)) + Done(),
            { WatcherLine("DELETE", { "/a" }) } },
        { "no path, no line", Header(KVFSE_DELETE) + Arg(4, "12345678") + Done(), {} },
        { "other arguments are skipped by their length",
            Header(KVFSE_DELETE) + Arg(4, "12345678") + Arg(0, "xx") + Arg(40, "yyy") + Arg(KVFSE_ARG_STRING, "/p")
                + Done(),
            { WatcherLine("DELETE", { "/p" }) } },
        { "bytes are passed as they stand", KVFileEventRecord(KVFSE_CREATE_FILE, 1, { "/Users/a/\xff\xfe" }),
            { WatcherLine("CREATE FILE", { "/Users/a/\xff\xfe" }) } },
        { "an argument longer than the read ends it after its event",
            KVFileEventRecord(KVFSE_DELETE, 1, { "/first" }) + Header(KVFSE_DELETE) + Arg(KVFSE_ARG_STRING, "/cut", 500)
                + KVFileEventRecord(KVFSE_DELETE, 1, { "/never" }),
            { WatcherLine("DELETE", { "/first" }) } },
        { "a record cut inside its header",
            KVFileEventRecord(KVFSE_DELETE, 1, { "/whole" }) + Header(KVFSE_DELETE).left(5),
            { WatcherLine("DELETE", { "/whole" }) } },
        { "a record cut inside an argument's header",
            Header(KVFSE_DELETE) + Arg(KVFSE_ARG_STRING, "/a") + QByteArray("\x02", 1),
            { WatcherLine("DELETE", { "/a" }) } },
        { "a rename into a user's trash is a deletion",
            KVFileEventRecord(KVFSE_RENAME, 1, { "/Users/a/x", "/Users/a/.Trash/x" }),
            { WatcherLine("DELETE", { "/Users/a/x" }) } },
        { "a trash outside the users' folders is not",
            KVFileEventRecord(KVFSE_RENAME, 1, { "/Volumes/x/a", "/Volumes/x/.Trash/y" }),
            { WatcherLine("RENAME", { "/Volumes/x/a", "/Volumes/x/.Trash/y" }) } },
        { "nor the trash folder itself", KVFileEventRecord(KVFSE_RENAME, 1, { "/Users/a/t", "/Users/a/.Trash" }),
            { WatcherLine("RENAME", { "/Users/a/t", "/Users/a/.Trash" }) } },
        { "the desktop trash of HOME",
            KVFileEventRecord(KVFSE_RENAME, 1, { home + "/f.doc", home + "/.local/share/Trash/files/f.doc" }),
            { WatcherLine("DELETE", { home + "/f.doc" }) } },
        { "but not its folder",
            KVFileEventRecord(KVFSE_RENAME, 1, { home + "/f", home + "/.local/share/Trash/files/" }),
            { WatcherLine("RENAME", { home + "/f", home + "/.local/share/Trash/files/" }) } },
        { "lost events", KVFileEventRecord(KVFSE_EVENTS_DROPPED, 0, {}), { WatcherLine("OVERFLOW", { "/" }) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one daemon and one FIFO. The exact comparison also shows that a cut
        // record leaves nothing behind for the next case.
        EXPECT_EQ(LinesOf(c.read), c.lines);
    }
}

TEST_F(WatcherDaemon, ReadsThatFollowOneAnotherAreServedInOneTurn)
{
    StartWithSelf();
    // Two reads' worth waiting: one turn, whose second read takes the rest; then a turn of one.
    m_device.Inject(KVFileEventRecord(KVFSE_CREATE_FILE, 1, { "/a" }));
    m_device.Inject(KVFileEventRecord(KVFSE_DELETE, 1, { "/b" }));
    m_device.Inject(KVFileEventRecord(KVFSE_CREATE_DIR, 1, { "/c" }));
    m_daemon->Turn(m_device);
    EXPECT_EQ(m_reader->Lines(),
        (QList<QByteArray> { WatcherLine("CREATE FILE", { "/a" }), WatcherLine("DELETE", { "/b" }) }));
    // The third record was not lost: it stayed in the device until this turn.
    m_daemon->Turn(m_device);
    EXPECT_EQ(m_reader->Lines(), QList<QByteArray> { WatcherLine("CREATE DIR", { "/c" }) });
}

TEST_F(WatcherDaemon, EveryClientGetsTheSameLines)
{
    C_KVNamedProcess other(QStringLiteral("kvotherclient"));
    ASSERT_TRUE(other.Started());
    StartWithSelf();
    // Made only after StartWithSelf, which insists that this process is the sole client.
    ASSERT_TRUE(MakeMarker(m_folder, other.Pid()));
    // A new marker has no FIFO until a check has seen it.
    m_daemon->managePipes();
    ASSERT_EQ(m_daemon->PipePIDs().size(), 2);
    C_FifoReader second(FifoPath(m_folder, other.Pid()));
    ASSERT_TRUE(second.IsOpen());
    const QList<QByteArray> lines
        = LinesOf(KVFileEventRecord(KVFSE_CREATE_FILE, 1, { "/a" }) + KVFileEventRecord(KVFSE_DELETE, 1, { "/b" }));
    // Without this, two empty lists would pass as equal.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_EQ(second.Lines(), lines);
}

TEST_F(WatcherDaemon, AFullFifoCostsItsClientLinesAndEarnsItTheLostEventsLine)
{
    StartWithSelf();
    // The FIFO is made as large as an ordinary user may have one, for the bursts a held-up client
    // must not lose.
    QFile limit(QStringLiteral("/proc/sys/fs/pipe-max-size"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    // The smaller of the system's limit and 1 << 20, which is 1048576 bytes; trimmed drops the
    // newline that would spoil the number.
    const int room = qMin(limit.readAll().trimmed().toInt(), 1 << 20);
    // A second descriptor, since the reader keeps its own to itself. It serves only to ask the
    // size and is closed before the flood.
    const int fd = ::open(QFile::encodeName(FifoPath(m_folder, ::getpid())).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_GE(::fcntl(fd, F_GETPIPE_SZ), room);
    ::close(fd);

    // Far more than the FIFO holds, in reads of whole records.
    const QByteArray path = "/Users/a/" + QByteArray(200, 'p');
    QByteArray read;
    for (int i = 0; i < 400; ++i)
        read += KVFileEventRecord(KVFSE_CONTENT_MODIFIED, 1, { path });
    // The added turn makes up for the division's rounding down, so more than three times the
    // FIFO's room is injected.
    const int turns = 3 * room / read.size() + 1;
    // Nothing reads the FIFO during this loop, so it fills and stays full.
    for (int turn = 0; turn < turns; ++turn) {
        m_device.Inject(read);
        m_daemon->Turn(m_device);
    }
    // Emptying the FIFO here also makes the room that the line after the flood needs.
    const QList<QByteArray> kept = m_reader->Lines();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_LT(kept.size(), 400 * turns);
    // Whole lines only; where a short line still fitted, the lost-events line says lines were dropped.
    for (const QByteArray& line : kept)
        ASSERT_TRUE(line == WatcherLine("CONTENT MODIFIED", { path }) || line == WatcherLine("OVERFLOW", { "/" }));
    // Lines were dropped after the last one that fitted, so the client is first told of the loss,
    // once, and then gets the new event.
    EXPECT_EQ(LinesOf(KVFileEventRecord(KVFSE_DELETE, 1, { "/next" })),
        (QList<QByteArray> { WatcherLine("OVERFLOW", { "/" }), WatcherLine("DELETE", { "/next" }) }));
}

// The system's table, counting how it is asked.
class C_CountingTable : public I_KVProcessTable
{
public:
    bool Read(QVector<s_Entry>& entries, int& error) const override
    {
        ++reads;
        return m_system.Read(entries, error);
    }
    bool Running(qint32 pid) const override
    {
        ++lookups;
        return m_system.Running(pid);
    }
    int NameLength() const override { return m_system.NameLength(); }

    // Mutable because the interface's methods are const and still have to count.
    mutable int reads = 0;
    mutable int lookups = 0;

private:
    C_KVProcProcessTable m_system;
};

TEST_F(WatcherDaemon, AClientCheckLooksAtTheProcessesOfTheFolderAloneNeverTheWholeTable)
{
    C_CountingTable table;
    // The daemon was built in SetUp, before this call; the counts below show that it asks the
    // table in force at the time of each check.
    SetProcessTable(&table);
    C_KVNamedProcess other(QStringLiteral("kvcountedclient"));
    ASSERT_TRUE(other.Started());
    // Two processes that run and one PID that does not, whose marker the first check removes.
    for (const qint64 pid : { qint64(::getpid()), other.Pid(), qint64(99999999) })
        ASSERT_TRUE(MakeMarker(m_folder, pid));
    // A PID written otherwise than the kernel writes it names no process.
    QFile padded(m_folder + QStringLiteral("/[0%1]").arg(::getpid()));
    ASSERT_TRUE(padded.open(QIODevice::WriteOnly));
    padded.close();
    m_daemon->managePipes();
    m_daemon->managePipes();
    // The table is a local of this test and must not stay in use beyond it; its counts can still
    // be read.
    SetProcessTable(nullptr);

    EXPECT_EQ(m_daemon->PipePIDs().size(), 2);
    EXPECT_TRUE(m_daemon->PipePIDs().contains(Self()));
    EXPECT_FALSE(Exists(QStringLiteral("[99999999]")));
    EXPECT_FALSE(Exists(QStringLiteral("[0%1]").arg(::getpid())));
    EXPECT_EQ(table.reads, 0);
    // First check: the three markers of a PID as the kernel writes it; second: the two markers left
    // and the two FIFOs.
    EXPECT_EQ(table.lookups, 3 + 4);
}

TEST(WatcherInstance, OnlyADaemonStartedEarlierCountsAsAnother)
{
    // Ended but not collected by its parent: the kernel still lists it under the name.
    const pid_t ended = ::fork();
    // The child leaves by _exit so that it does not run the exit handlers or flush the buffers it
    // shares with the test program.
    if (ended == 0) {
        ::prctl(PR_SET_NAME, "kvdaemontwin");
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    // The stat file shows the name in brackets and then the state, Z for a process that has ended
    // but is not collected. Waiting for both together rules out a look before the rename or before
    // the end.
    ASSERT_TRUE(WaitUntil([&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(ended));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains("(kvdaemontwin) Z");
    }));
    C_KVNamedProcess first(QStringLiteral("kvdaemontwin"));
    ASSERT_TRUE(first.Started());
    // The PID given stands for the daemon that asks. The ended twin is older and has the same
    // name, so this would be true if it counted.
    EXPECT_FALSE(C_KVWatcherDaemon::isServiceAlreadyRunning("kvdaemontwin", static_cast<qint32>(first.Pid())));
    C_KVNamedProcess second(QStringLiteral("kvdaemontwin"));
    ASSERT_TRUE(second.Started());
    // Both run: the later one leaves, the earlier one stays whatever the later does.
    EXPECT_TRUE(C_KVWatcherDaemon::isServiceAlreadyRunning("kvdaemontwin", static_cast<qint32>(second.Pid())));
    EXPECT_FALSE(C_KVWatcherDaemon::isServiceAlreadyRunning("kvdaemontwin", static_cast<qint32>(first.Pid())));
    // This process is none of them and started before both.
    EXPECT_FALSE(C_KVWatcherDaemon::isServiceAlreadyRunning("kvdaemontwin"));
    // Collected only now, so that the ended twin stays listed during every question above.
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
}

} // namespace
