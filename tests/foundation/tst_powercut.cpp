// The power-cut file system of the tests, and the durable file on it: after a cut a file holds what its
// last sync put on disk and a folder the entries of its last sync; a durable replace cut at any of its
// steps leaves the old content or the new one whole, and nothing beside it.
#include "foundation/C_KVDurableFile.h"
#include "foundation/KVFileUtils.h"
#include "tests/support/KVPowerCutFs.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

namespace {

// One row of the table: the steps run on the mounted tree, and the expected names, relative to the
// root, are looked up in the backing folder after the cut. A name that is not listed is not
// checked.
struct s_Case {
    const char* what;
    // Run on the mount; the folder "d" and the file "d/old.txt" holding "old" exist, durable.
    std::function<void(const QByteArray& root)> steps;
    // What each name holds after a cut that drops everything not synced; nullopt: absent.
    std::map<QString, std::optional<QByteArray>> expected;
};

// The mode counts only when the flags hold O_CREAT. A failed open comes back as -1, which Put and
// SyncFolder assert on.
int OpenAt(const QByteArray& path, int flags)
{
    return ::open(path.constData(), flags | O_CLOEXEC, 0600);
}

// The sync covers the file's bytes, not its name in the folder; that takes SyncFolder. With
// O_WRONLY alone nothing is truncated, so the bytes go over the front and the old tail stays: "BB"
// over "AAAA" reads "BBAA".
void Put(const QByteArray& path, const QByteArray& bytes, bool sync, int flags = O_WRONLY | O_CREAT | O_TRUNC)
{
    const int fd = OpenAt(path, flags);
    // A failed assertion here leaves only this helper, so the caller runs on; the loop over the
    // cases checks HasFatalFailure for that reason.
    ASSERT_GE(fd, 0) << path.constData() << " " << strerror(errno);
    // Comparing the count makes a short write fail as well as an error.
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    if (sync) {
        ASSERT_EQ(::fsync(fd), 0);
    }
    ::close(fd);
}

// An fsync on a descriptor of the folder makes its entries durable: names created, renamed or
// removed in it. It says nothing about the bytes of the files they name.
void SyncFolder(const QByteArray& path)
{
    const int fd = OpenAt(path, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// An empty file gives an empty array and a file that cannot be opened gives nullopt. The
// difference matters after a cut: a durable name without durable bytes is not the same as no name.
std::optional<QByteArray> Content(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Gives each test its own file system with the starting tree already in it. The root is kept as
// encoded bytes for the POSIX calls, while the Qt calls take MountPoint() itself.
class PowerCutFs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = C_KVPowerCutFs::Unavailable();
        // A skip in SetUp keeps the test body from running but not TearDown, which therefore has
        // to cope with a file system that was never mounted.
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        // The tree is laid down before the mount, so it counts as the durable first state and not
        // as changes a cut could drop.
        ResetOld();
        ASSERT_TRUE(m_fs.Mount());
        m_root = QFile::encodeName(m_fs.MountPoint());
    }
    // The folder "d" holding "old.txt" with "old", in the backing folder while unmounted.
    void ResetOld()
    {
        ASSERT_TRUE(QDir().mkpath(m_fs.Backing() + "/d"));
        QFile old(m_fs.Backing() + "/d/old.txt");
        // Truncate matters when an earlier round left longer content: "old" written over "BBAA"
        // would otherwise read "oldA".
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old");
        // Closing flushes QFile's buffer, so the bytes are in the backing folder before the caller
        // mounts it.
        old.close();
    }
    void TearDown() override
    {
        if (m_fs.IsMounted())
            m_fs.Unmount();
    }

    C_KVPowerCutFs m_fs;
    QByteArray m_root;
};

// Bytes and names become durable separately, and each case leaves out or does one of the two
// syncs. A new name needs both: its own for the content, its folder's for the entry.
TEST_F(PowerCutFs, ACutKeepsWhatEachFileAndFolderSyncedAndNothingElse)
{
    const std::vector<s_Case> cases = {
        { "a new file never synced", [](const QByteArray& r) { Put(r + "/d/new.txt", "new", false); },
            { { "d/new.txt", std::nullopt }, { "d/old.txt", "old" } } },
        { "a new file synced, its folder not", [](const QByteArray& r) { Put(r + "/d/new.txt", "new", true); },
            { { "d/new.txt", std::nullopt } } },
        { "a new file and its folder synced",
            [](const QByteArray& r) {
                Put(r + "/d/new.txt", "new", true);
                SyncFolder(r + "/d");
            },
            { { "d/new.txt", "new" } } },
        { "a new file whose folder was synced, itself not",
            [](const QByteArray& r) {
                // The folder's sync saves the name while the bytes were never saved, so the file
                // comes back present and empty.
                Put(r + "/d/new.txt", "new", false);
                SyncFolder(r + "/d");
            },
            { { "d/new.txt", "" } } },
        { "a file rewritten in place, not synced",
            [](const QByteArray& r) { Put(r + "/d/old.txt", "rewritten", false, O_WRONLY | O_TRUNC); },
            { { "d/old.txt", "old" } } },
        { "a file rewritten in place and synced",
            [](const QByteArray& r) { Put(r + "/d/old.txt", "rewritten", true, O_WRONLY | O_TRUNC); },
            { { "d/old.txt", "rewritten" } } },
        { "a rename over the file, its folder not synced",
            [](const QByteArray& r) {
                // The bytes are durable but the rename is not: the folder's last synced entries
                // still lead from old.txt to the old file, and the temporary name was never among
                // them.
                Put(r + "/d/old.txt.tmp", "new", true);
                ASSERT_EQ(::rename((r + "/d/old.txt.tmp").constData(), (r + "/d/old.txt").constData()), 0);
            },
            { { "d/old.txt", "old" }, { "d/old.txt.tmp", std::nullopt } } },
        { "a rename over the file of bytes never synced",
            [](const QByteArray& r) {
                // The folder's sync makes the rename durable, but the file now under the old name
                // has no synced bytes. Both contents are lost, which is why a replace must sync
                // the file before it renames.
                Put(r + "/d/old.txt.tmp", "new", false);
                ASSERT_EQ(::rename((r + "/d/old.txt.tmp").constData(), (r + "/d/old.txt").constData()), 0);
                SyncFolder(r + "/d");
            },
            { { "d/old.txt", "" }, { "d/old.txt.tmp", std::nullopt } } },
        { "a durable rename over the file",
            [](const QByteArray& r) {
                // The full order of a durable replace: sync the bytes, rename, sync the folder.
                // The two cases above each leave out one of the syncs and lose the new content.
                Put(r + "/d/old.txt.tmp", "new", true);
                ASSERT_EQ(::rename((r + "/d/old.txt.tmp").constData(), (r + "/d/old.txt").constData()), 0);
                SyncFolder(r + "/d");
            },
            { { "d/old.txt", "new" }, { "d/old.txt.tmp", std::nullopt } } },
        { "a removal, its folder not synced",
            [](const QByteArray& r) { ASSERT_EQ(::unlink((r + "/d/old.txt").constData()), 0); },
            { { "d/old.txt", "old" } } },
        { "a removal, its folder synced",
            [](const QByteArray& r) {
                ASSERT_EQ(::unlink((r + "/d/old.txt").constData()), 0);
                SyncFolder(r + "/d");
            },
            { { "d/old.txt", std::nullopt } } },
        { "a new folder synced inside, its parent not",
            [](const QByteArray& r) {
                // The file and the inner folder are both synced, but the entry "sub" in "d" is
                // not, so the whole path is gone after the cut.
                ASSERT_EQ(::mkdir((r + "/d/sub").constData(), 0700), 0);
                Put(r + "/d/sub/f.txt", "f", true);
                SyncFolder(r + "/d/sub");
            },
            { { "d/sub/f.txt", std::nullopt } } },
        { "a hard link synced in its folder, the old name removed",
            [](const QByteArray& r) {
                // The link is a second name for the same file, whose bytes were durable from the
                // start. One sync of the folder therefore saves the new name and the removal
                // together.
                ASSERT_EQ(::link((r + "/d/old.txt").constData(), (r + "/d/linked.txt").constData()), 0);
                ASSERT_EQ(::unlink((r + "/d/old.txt").constData()), 0);
                SyncFolder(r + "/d");
            },
            { { "d/linked.txt", "old" }, { "d/old.txt", std::nullopt } } },
    };
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An assertion inside the steps returns from the lambda only, so the failure has to be
        // looked for before the cut.
        c.steps(m_root);
        if (HasFatalFailure())
            return;
        m_fs.Cut(C_KVPowerCutFs::CUT_ALL_UNSYNCED);
        for (const auto& [name, bytes] : c.expected)
            EXPECT_EQ(Content(m_fs.Backing() + "/" + name), bytes) << name.toStdString();
        // The next case starts again from the first state.
        ASSERT_TRUE(QDir(m_fs.Backing() + "/d").removeRecursively());
        // ResetOld rewrites old.txt alone. Names such as linked.txt or new.txt would stay for the
        // next case if the folder were not removed first.
        ResetOld();
        ASSERT_TRUE(m_fs.Mount());
    }
}

// Each round makes one durable file and two unsynced writes, then cuts with a different seed. The
// trace names the seed of a failing round.
TEST_F(PowerCutFs, TheRandomCutKeepsSomeUnsyncedChangesInTheirOrderAndAlwaysTheSyncedOnes)
{
    std::set<QByteArray> seen;
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        Put(m_root + "/d/synced.txt", "kept", true);
        // Without the folder's sync the new name could be dropped, and the check for "kept" would
        // depend on the seed.
        SyncFolder(m_root + "/d");
        // Two writes after the sync, the second over the first.
        Put(m_root + "/d/old.txt", "AAAA", false, O_WRONLY);
        // Both writes leave out O_TRUNC, since a truncation would be one more change that could be
        // kept or dropped and would add further results.
        Put(m_root + "/d/old.txt", "BB", false, O_WRONLY);
        m_fs.Cut(C_KVPowerCutFs::CUT_RANDOM_SUBSET, seed);
        EXPECT_EQ(Content(m_fs.Backing() + "/d/synced.txt"), QByteArray("kept"));
        const std::optional<QByteArray> old = Content(m_fs.Backing() + "/d/old.txt");
        ASSERT_TRUE(old.has_value());
        // Neither write kept gives "old", the first alone "AAAA", the second alone "BB" over
        // "old", so "BBd", and both in order "BBAA". "AAAA" can only mean that the second was
        // dropped, as the order is kept.
        const std::set<QByteArray> possible = { "old", "AAAA", "BBd", "BBAA" };
        EXPECT_TRUE(possible.count(*old)) << old->constData();
        seen.insert(*old);
        ResetOld();
        ASSERT_TRUE(m_fs.Mount());
    }
    // The check inside the loop would also pass for a cut that dropped everything each time;
    // seeing all four results shows that the choice really varies.
    EXPECT_EQ(seen.size(), 4u) << "every subset turns up over the seeds";
}

// The changes run on a second thread because the frozen call does not come back until the cut, and
// the test's own thread has to make that cut.
TEST_F(PowerCutFs, AChangeFrozenAtTheCutIsNeverMadeAndAllAfterItFail)
{
    Put(m_root + "/d/old.txt", "synced", true, O_WRONLY | O_TRUNC);
    // The write is the next change, its sync the one after: the sync is frozen.
    m_fs.FreezeAfter(2);
    int written = 0;
    int synced = 0;
    int after = 0;
    std::thread writer([&] {
        const int fd = OpenAt(m_root + "/d/old.txt", O_WRONLY);
        // This write succeeds and would make the file read "losted". Its sync never happens, so
        // the cut brings "synced" back.
        written = int(::pwrite(fd, "lost", 4, 0));
        synced = ::fsync(fd);
        after = int(::pwrite(fd, "more", 4, 4));
        ::close(fd);
    });
    // Only the writer touches the mount until the cut.
    while (!m_fs.Frozen())
        std::this_thread::yield();
    EXPECT_TRUE(m_fs.FrozenChange().startsWith("fsync /d/old.txt")) << m_fs.FrozenChange().toStdString();
    const QStringList lost = m_fs.Cut(C_KVPowerCutFs::CUT_ALL_UNSYNCED);
    // The three results belong to the writer until it has ended, so they are read only after the
    // join.
    writer.join();
    EXPECT_EQ(written, 4);
    EXPECT_EQ(synced, -1);
    EXPECT_EQ(after, -1);
    EXPECT_EQ(Content(m_fs.Backing() + "/d/old.txt"), QByteArray("synced"));
    // Cut returns what it took away: the file is still there but went back to older bytes.
    EXPECT_EQ(lost, QStringList { "older bytes: d/old.txt" });
}

// The patterns are met one after the other: the create of "mark", then a write to old.txt. The
// count of 1 starts there, so the freeze falls on the fsync that follows the write of "x".
TEST_F(PowerCutFs, AFreezeAfterMatchesCountsFromTheChangeThatMatchesTheLastPattern)
{
    // A write to the second file before the mark does not count; the one after it is frozen.
    m_fs.FreezeAfterMatches({ "^create /d/mark$", "^write /d/old\\.txt$" }, 1);
    int early = 0;
    std::thread writer([&] {
        const int fd = OpenAt(m_root + "/d/old.txt", O_WRONLY);
        early = int(::pwrite(fd, "early", 5, 0));
        ::close(::open((m_root + "/d/mark").constData(), O_WRONLY | O_CREAT, 0600));
        ::pwrite(fd, "x", 1, 0);
        ::fsync(fd);
        ::close(fd);
    });
    while (!m_fs.Frozen())
        std::this_thread::yield();
    EXPECT_EQ(early, 5);
    EXPECT_TRUE(m_fs.FrozenChange().startsWith("fsync /d/old.txt")) << m_fs.FrozenChange().toStdString();
    m_fs.Cut(C_KVPowerCutFs::CUT_ALL_UNSYNCED);
    writer.join();
}

// A first replace runs to its end to count its changes. The replace is then repeated once for each
// of them, frozen at that change.
TEST_F(PowerCutFs, ADurableReplaceCutAtAnyOfItsStepsLeavesTheOldOrTheNewWholeAndNothingBeside)
{
    const QByteArray fresh(100000, 'n');
    const uint64_t start = m_fs.Changes();
    ASSERT_TRUE(C_KVDurableFile::Replace(m_fs.MountPoint() + "/d/old.txt", fresh, 0600));
    // The number is measured and not written down, so the loop covers the replace however many
    // writes the 100000 bytes take.
    const uint64_t steps = m_fs.Changes() - start;
    ASSERT_GE(steps, 4u) << "create, write, sync, rename and the folder's sync";
    // The cut comes directly after Replace returned, so the content survives only if the folder
    // was synced before that.
    m_fs.Cut(C_KVPowerCutFs::CUT_ALL_UNSYNCED);
    EXPECT_EQ(Content(m_fs.Backing() + "/d/old.txt"), fresh) << "a finished replace is durable";

    for (uint64_t cut = 1; cut <= steps; ++cut) {
        SCOPED_TRACE(cut);
        ResetOld();
        ASSERT_TRUE(m_fs.Mount());
        m_fs.FreezeAfter(cut);
        // Starts as true so that the check below shows Replace itself reported the failure.
        bool replaced = true;
        std::thread writer([&] { replaced = C_KVDurableFile::Replace(m_fs.MountPoint() + "/d/old.txt", fresh, 0600); });
        while (!m_fs.Frozen())
            std::this_thread::yield();
        m_fs.Cut(C_KVPowerCutFs::CUT_ALL_UNSYNCED);
        writer.join();
        EXPECT_FALSE(replaced);
        // The frozen change is never made, not even the last one, and unsynced changes are
        // dropped. Each of these cuts therefore leaves the old content; the new one is seen only
        // after the finished replace above.
        EXPECT_EQ(Content(m_fs.Backing() + "/d/old.txt"), QByteArray("old"));
        // Hidden names are listed too, so a temporary file that begins with a dot would not go
        // unnoticed.
        EXPECT_EQ(QDir(m_fs.Backing() + "/d").entryList(QDir::Files | QDir::Hidden), QStringList { "old.txt" });
    }
}

// The folders the client makes for its stored files: what is stored durably in them survives a cut
// with them, however deep they were made.
TEST_F(PowerCutFs, AFileReplacedInNewFoldersSurvivesTheCutWithThem)
{
    const QString root = m_fs.MountPoint();
    // The test syncs no folder itself. Each new level needs its entry synced in its parent; one
    // left out, as in the "sub" case above, would lose everything below it.
    ASSERT_TRUE(ForceDirectory(root + "/plain/a/b"));
    ASSERT_TRUE(ForcePrivateDirectory(root + "/own/a/b"));
    ASSERT_TRUE(C_KVDurableFile::Replace(root + "/plain/a/b/kept.cfg", "plain", 0600));
    ASSERT_TRUE(C_KVDurableFile::Replace(root + "/own/a/b/kept.cfg", "own", 0600));
    m_fs.Cut(C_KVPowerCutFs::CUT_ALL_UNSYNCED);
    EXPECT_EQ(Content(m_fs.Backing() + "/plain/a/b/kept.cfg"), QByteArray("plain"));
    EXPECT_EQ(Content(m_fs.Backing() + "/own/a/b/kept.cfg"), QByteArray("own"));
}

} // namespace
