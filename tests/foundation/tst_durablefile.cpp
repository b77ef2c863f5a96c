#include "foundation/C_KVDurableFile.h"
#include "tests/support/KVFileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int ModeOf(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

int Umask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<int>(mask);
}

// Every case runs with unnamed temporary files and with the named ones of file systems that lack them.
class DurableFile : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        C_KVDurableFile::SetUnnamedFilesAllowed(GetParam());
    }
    void TearDown() override { C_KVDurableFile::SetUnnamedFilesAllowed(true); }

    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }
    // The folder's names, sorted, on one line.
    std::string Entries() const
    {
        QStringList names
            = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names.join(QLatin1Char(' ')).toStdString();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_P(DurableFile, ReplacesWholeWithTheModeAsked)
{
    const int fresh = 0666 & ~Umask();
    const struct {
        const char* name;
        int oldMode; // -1: no old file
        int mode;
        int expected;
    } cases[] = {
        { "new-default", -1, C_KVDurableFile::kKeepMode, fresh },
        { "new-owner-only", -1, 0600, 0600 },
        { "kept", 0640, C_KVDurableFile::kKeepMode, 0640 },
        { "narrowed", 0644, 0600, 0600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Path(c.name);
        if (c.oldMode >= 0) {
            ASSERT_TRUE(WriteBytes(target, "old content"));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(c.oldMode)), 0);
        }
        QString error;
        EXPECT_TRUE(C_KVDurableFile::Replace(target, "new", c.mode, &error)) << error.toStdString();
        EXPECT_EQ(ReadAll(target), QByteArray("new"));
        EXPECT_EQ(ModeOf(target), c.expected);
    }
    // Streamed in pieces larger and smaller than the buffer, and nothing beside the targets.
    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big.append(static_cast<char>('a' + i % 26));
    C_KVDurableFile file(Path("streamed"));
    ASSERT_TRUE(file.Open());
    EXPECT_TRUE(file.Write(big.left(10)));
    EXPECT_TRUE(file.Write(big.mid(10, 200000)));
    EXPECT_TRUE(file.Write(big.mid(200010)));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(ReadAll(Path("streamed")), big);
    EXPECT_EQ(Entries(), "kept narrowed new-default new-owner-only streamed");
}

TEST_P(DurableFile, AFailureReportsFalseAndLeavesTheOldFileWhole)
{
    const QString target = Path("state");
    const QByteArray old = "old content";
    QByteArray big(256 * 1024, 'x');

    // A full device: writes past the limit fail.
    ASSERT_TRUE(WriteBytes(target, old));
    {
        C_KVFileSizeLimit limit(64 * 1024);
        QString error;
        EXPECT_FALSE(C_KVDurableFile::Replace(target, big, C_KVDurableFile::kKeepMode, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(Entries(), "state");

    // A new file may not take the place of an existing one.
    {
        C_KVDurableFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("new"));
        EXPECT_FALSE(file.Commit(C_KVDurableFile::COMMIT_NO_REPLACE));
    }
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(Entries(), "state");

    // The rename itself fails: the target became a folder with content while the new file was written.
    {
        C_KVDurableFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("new"));
        ASSERT_TRUE(QFile::remove(target));
        ASSERT_TRUE(QDir().mkpath(target + "/inside"));
        EXPECT_FALSE(file.Commit());
        EXPECT_FALSE(file.ErrorString().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(target + "/inside").isDir());
    EXPECT_EQ(Entries(), "state");
    ASSERT_TRUE(QDir(target).removeRecursively());

    // Nothing written, cancelled: nothing changes.
    ASSERT_TRUE(WriteBytes(target, old));
    {
        C_KVDurableFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half"));
    }
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(Entries(), "state");

    // A file the user made read-only, or a folder that cannot be written.
    const QString locked = Path("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(WriteBytes(locked + "/state", old));
    // The file itself may be written: only its folder refuses the temporary file.
    ASSERT_EQ(::chmod(QFile::encodeName(locked + "/state").constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // As root every folder is writable: the attempt runs as nobody in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        ::_exit(C_KVDurableFile::Replace(locked + "/state", "new") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(locked + "/state"), old);
    EXPECT_EQ(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList({ "state" }));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_P(DurableFile, TheNextSaveRemovesOnlyWhatEarlierSavesOfTheSameTargetLeft)
{
    const QString target = Path("settings.ini");
    ASSERT_TRUE(WriteBytes(target, "old"));

    // A save killed half-way, the way a crash leaves it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        C_KVDurableFile::SetUnnamedFilesAllowed(false);
        C_KVDurableFile file(target);
        if (file.Open() && file.Write(QByteArray(200000, 'h')) && file.Handle() >= 0)
            (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    const QStringList killed = QDir(m_dir.path()).entryList({ "settings.ini.kvtmp-*" }, QDir::Files | QDir::Hidden);
    ASSERT_EQ(killed.size(), 1);
    EXPECT_EQ(ReadAll(target), QByteArray("old"));

    // Left by hand: leftovers of this target, and the user's files that only look alike.
    const QStringList leftovers = { "settings.ini.kvtmp-Ab12Z9", "settings.ini.kvtmp-000000" };
    const QStringList kept = { "settings.ini.kvtmp-Ab12Z", "settings.ini.kvtmp-Ab12Z9x", "settings.ini.Ab12Z9",
        "other.ini.kvtmp-Ab12Z9", "settings.ini.kvtmp-a.b-c9", "xsettings.ini.kvtmp-Ab12Z9" };
    for (const QString& name : leftovers + kept)
        ASSERT_TRUE(WriteBytes(Path(name), "x"));
    ASSERT_TRUE(QDir().mkpath(Path("settings.ini.kvtmp-folder")));
    ASSERT_TRUE(QDir().mkpath(Path("settings.ini.kvtmp-dir123")));
    ASSERT_TRUE(QFile::link(Path("other.ini.kvtmp-Ab12Z9"), Path("settings.ini.kvtmp-link12")));

    // One that a live save still writes is not touched.
    const QString live = Path("settings.ini.kvtmp-live12");
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);

    ASSERT_TRUE(C_KVDurableFile::Replace(target, "new"));
    EXPECT_EQ(ReadAll(target), QByteArray("new"));
    QStringList expected = kept;
    expected << "settings.ini"
             << "settings.ini.kvtmp-dir123"
             << "settings.ini.kvtmp-folder"
             << "settings.ini.kvtmp-link12"
             << "settings.ini.kvtmp-live12";
    expected.sort();
    EXPECT_EQ(Entries(), expected.join(QLatin1Char(' ')).toStdString());
    ::close(liveFd);
}

// A file written elsewhere in the volume is taken over, not copied: it takes the target's name and mode
// on Commit; when it cannot, it is back under its own name, and the target as it was.
TEST_P(DurableFile, ATakenOverFileIsMovedInOrGivenBack)
{
    ASSERT_TRUE(QDir().mkpath(Path("scratch")));
    const QString written = Path("scratch/download");
    const struct {
        const char* name;
        int oldMode; // -1: no old file
        C_KVDurableFile::e_Commit how;
        bool commit; // false: cancelled after Adopt
        bool placed;
    } cases[] = {
        { "new", -1, C_KVDurableFile::COMMIT_NO_REPLACE, true, true },
        { "replaced", 0640, C_KVDurableFile::COMMIT_REPLACE, true, true },
        { "taken", 0640, C_KVDurableFile::COMMIT_NO_REPLACE, true, false },
        { "cancelled", 0640, C_KVDurableFile::COMMIT_REPLACE, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Path(c.name);
        if (c.oldMode >= 0) {
            ASSERT_TRUE(WriteBytes(target, "old"));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(c.oldMode)), 0);
        }
        ASSERT_TRUE(WriteBytes(written, "new"));
        ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), 0600), 0);
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &before), 0);
        {
            C_KVDurableFile file(target, 0604);
            ASSERT_TRUE(file.Adopt(written)) << file.ErrorString().toStdString();
            // Out of its writer's way, and nothing beside the target yet.
            EXPECT_FALSE(QFile::exists(written));
            EXPECT_EQ(ReadAll(target), c.oldMode >= 0 ? "old" : "<missing>");
            if (c.commit) {
                EXPECT_EQ(file.Commit(c.how), c.placed);
            }
        }
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(c.placed ? target : written).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.placed) {
            EXPECT_EQ(ReadAll(target), "new");
            EXPECT_EQ(ModeOf(target), 0604);
            EXPECT_FALSE(QFile::exists(written));
        } else {
            EXPECT_EQ(ReadAll(target), "old");
            EXPECT_EQ(ModeOf(target), c.oldMode);
            EXPECT_EQ(ReadAll(written), "new");
            EXPECT_EQ(ModeOf(written), 0600);
        }
        EXPECT_EQ(QDir(Path("scratch")).entryList(QDir::Files | QDir::Hidden),
            QStringList(c.placed ? QStringList() : QStringList { "download" }));
        ASSERT_TRUE(!QFile::exists(written) || QFile::remove(written));
    }
    EXPECT_EQ(Entries(), "cancelled new replaced scratch taken");

    // What cannot be taken stays where it is: a missing file, a folder in the target's place.
    ASSERT_TRUE(QDir().mkpath(Path("folder")));
    ASSERT_TRUE(WriteBytes(written, "new"));
    C_KVDurableFile missing(Path("new2"));
    EXPECT_FALSE(missing.Adopt(Path("scratch/none")));
    C_KVDurableFile folder(Path("folder"));
    EXPECT_FALSE(folder.Adopt(written));
    EXPECT_EQ(ReadAll(written), "new");
}

INSTANTIATE_TEST_SUITE_P(UnnamedAndNamed, DurableFile, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Unnamed" : "Named"; });

TEST(DurableFileSwap, RenameAndRemoveReachTheFolder)
{
    QTemporaryDir dir;
    const QString from = dir.path() + "/a.copy";
    const QString to = dir.path() + "/a";
    ASSERT_TRUE(WriteBytes(from, "copy"));
    ASSERT_TRUE(WriteBytes(to, "old"));
    EXPECT_TRUE(C_KVDurableFile::Rename(from, to));
    EXPECT_EQ(ReadAll(to), QByteArray("copy"));
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_FALSE(C_KVDurableFile::Rename(from, to));
    EXPECT_EQ(ReadAll(to), QByteArray("copy"));
    EXPECT_TRUE(C_KVDurableFile::Remove(to));
    EXPECT_FALSE(QFile::exists(to));
    // Removing what is gone already is no failure.
    EXPECT_TRUE(C_KVDurableFile::Remove(to));
}
