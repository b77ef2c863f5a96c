/*
 * Checks the file helpers on real files and links: kinds of items, rights, deleting, copying,
 * moving, file times and the probe for a writable folder. A test typically builds a small tree
 * with Write and Link, calls one helper, then compares Tree and Read with what should be left.
 * Symbolic links get special attention, because a helper that follows one could delete or
 * overwrite files elsewhere. Root ignores permission bits, so the checks that depend on them go
 * through ExitCodeAsNobody, and the caller judges the number it returns or the tree left behind.
 */
#include "foundation/KVFileUtils.h"
#include "tests/support/KVAsNobody.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates the parent folders first, so a test can name a deep path in one call. An existing file
// is emptied and written anew.
bool Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker keeps a file that cannot be opened apart from an empty one. A link is followed, so
// this reads the content of its target.
QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The target comes first, as in symlink itself, and need not exist; several tests make dangling
// links on purpose.
bool Link(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Looks at the item itself with lstat, so a dangling link counts as existing. QFile::exists would
// follow the link and report it as gone.
bool ItemExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Every item below root, relative, sorted; links as "name -> target".
QStringList Tree(const QString& root)
{
    QStringList items;
    // The iterator lists a link but does not enter it, since FollowSymlinks is not given.
    // QDir::System is needed for dangling links to be listed at all.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString item = QDir(root).relativeFilePath(info.filePath());
        // Asked before isDir, which is also true for a link to a folder.
        if (info.isSymLink())
            item += " -> " + info.symLinkTarget();
        else if (info.isDir())
            item += "/";
        items << item;
    }
    // The iterator promises no order, and the tests compare whole lists.
    items.sort();
    return items;
}

// Each test gets its own temporary folder, which is removed with the fixture, so names may repeat
// from one test to the next.
class FileUtils : public ::testing::Test
{
protected:
    QString Path(const QString& relative) const { return m_dir.path() + "/" + relative; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FileUtils, KindsOfItems)
{
    ASSERT_TRUE(Write(Path("file"), "12345"));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    ASSERT_TRUE(Write(Path(".hidden"), "h"));
    ASSERT_TRUE(Link(Path("file"), Path("toFile")));
    ASSERT_TRUE(Link(Path("folder"), Path("toFolder")));
    ASSERT_TRUE(Link(Path("nowhere"), Path("dangling")));

    // The rows pin down how the four questions differ on links. FileExists and DirExists judge the
    // target; IsDir is false for a link to a folder, even with a slash at the end, while IsFile is
    // true for it. A dangling link answers false to all four, like a missing item.
    const struct {
        const char* name;
        bool fileExists, isFile, isDir, dirExists, hidden;
    } cases[] = {
        { "file", true, true, false, false, false },
        { "file/", false, false, false, false, false },
        { "folder", false, false, true, true, false },
        { "folder/", false, false, true, true, false },
        { ".hidden", true, true, false, false, true },
        { "toFile", true, true, false, false, false },
        { "toFolder", false, true, false, true, false },
        { "toFolder/", false, true, false, true, false },
        { "dangling", false, false, false, false, false },
        { "missing", false, false, false, false, false },
    };
    for (const auto& c : cases) {
        const QString path = Path(QLatin1String(c.name));
        EXPECT_EQ(FileExists(path), c.fileExists) << c.name;
        EXPECT_EQ(IsFile(path), c.isFile) << c.name;
        EXPECT_EQ(IsDir(path), c.isDir) << c.name;
        EXPECT_EQ(DirExists(path), c.dirExists) << c.name;
        EXPECT_EQ(IsHidden(path), c.hidden) << c.name;
        EXPECT_FALSE(IsSystem(path));
    }
    EXPECT_FALSE(DirExists(QString()));
    EXPECT_FALSE(IsHidden(Path(".missing")));

    unsigned long long size = 77;
    EXPECT_TRUE(GetFileSize(Path("file"), size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(GetFileSize(Path("toFile"), size));
    EXPECT_EQ(size, 5u);
    // Set to 77 again so that the two failing calls can be seen to leave the caller's value alone.
    size = 77;
    EXPECT_FALSE(GetFileSize(Path("folder"), size));
    EXPECT_FALSE(GetFileSize(Path("missing"), size));
    EXPECT_EQ(size, 77u);
}

TEST_F(FileUtils, RightsOfItems)
{
    ASSERT_TRUE(Write(Path("free"), "x"));
    ASSERT_TRUE(Write(Path("locked"), "x"));
    ASSERT_TRUE(QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ReadUser));
    EXPECT_FALSE(IsReadOnly(Path("free")));
    // IsDeletable answers false for a file that may be written and true for a missing one, and
    // below it is true for the read-only file. Callers must go by these results.
    EXPECT_FALSE(IsDeletable(Path("free")));
    EXPECT_FALSE(IsReadOnly(Path("missing")));
    EXPECT_TRUE(IsDeletable(Path("missing")));

    const int locked = kvtest::ExitCodeAsNobody(
        [&] {
            // Packs three answers into one exit code: 1 and 2 are expected for the locked file, 4
            // would mean that the free file counts as read-only. The expected result is 1 + 2 = 3.
            return (IsReadOnly(Path("locked")) ? 1 : 0) | (IsDeletable(Path("locked")) ? 2 : 0)
                | (IsReadOnly(Path("free")) ? 4 : 0);
        },
        { m_dir.path() });
    EXPECT_EQ(locked, 3);
}

TEST_F(FileUtils, ForceDirectoryCreatesParentsAndAcceptsAnyExistingItem)
{
    EXPECT_TRUE(ForceDirectory(Path("a/b/c")));
    EXPECT_TRUE(IsDir(Path("a/b/c")));
    EXPECT_TRUE(ForceDirectory(Path("a/b/c/")));

    ASSERT_TRUE(Write(Path("plain"), "x"));
    // True means that something exists under that name, not that it is a folder. A caller that
    // needs a folder has to check with IsDir or DirExists.
    EXPECT_TRUE(ForceDirectory(Path("plain")));
    EXPECT_TRUE(FileExists(Path("plain")));
    EXPECT_FALSE(ForceDirectory(Path("plain/below")));
    EXPECT_FALSE(ForceDirectory(QString()));
}

TEST_F(FileUtils, DelFileRemovesTheLinkNotItsTargetAndLogs)
{
    ASSERT_TRUE(Write(Path("target"), "keep"));
    ASSERT_TRUE(Link(Path("target"), Path("link")));
    // Created after the setup, so the lines counted below come from the three DelFile calls.
    C_KVReportCapture capture;
    EXPECT_TRUE(DelFile(Path("link")));
    EXPECT_FALSE(ItemExists(Path("link")));
    EXPECT_EQ(Read(Path("target")), "keep");
    EXPECT_FALSE(DelFile(Path("missing")));
    // A folder is refused, even though the same path could be removed by DelDirectory.
    EXPECT_FALSE(DelFile(m_dir.path()));
    EXPECT_TRUE(QFileInfo(m_dir.path()).isDir());

    const QList<C_KVReportCapture::Line> lines = capture.Lines();
    // One line for each call: the two that fail are logged as well.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).text, "FS > DelFile " + Path("link"));
    EXPECT_EQ(lines.at(0).level, KVREPORT_FULL);
    EXPECT_EQ(lines.at(0).tag, 64u);
}

TEST_F(FileUtils, DelDirectoryOfNothingTouchesNothing)
{
    ASSERT_TRUE(Write(Path("file"), "x"));
    EXPECT_TRUE(DelDirectory(QString()));
    EXPECT_TRUE(DelDirectory(Path("missing")));
    // A plain file gives true although it stays, so true does not prove that the path is gone.
    EXPECT_TRUE(DelDirectory(Path("file")));
    EXPECT_TRUE(FileExists(Path("file")));
}

TEST_F(FileUtils, DelDirectoryRemovesTheTreeButNeverFollowsALink)
{
    ASSERT_TRUE(Write(Path("outside/precious.txt"), "precious"));
    ASSERT_TRUE(Write(Path("outside/sub/deep.txt"), "deep"));
    ASSERT_TRUE(Write(Path("tree/a.txt"), "a"));
    ASSERT_TRUE(Write(Path("tree/.hidden"), "h"));
    ASSERT_TRUE(Write(Path("tree/sub/b.txt"), "b"));
    ASSERT_TRUE(Write(Path("tree/sub/.cache/c"), "c"));
    ASSERT_TRUE(QDir().mkpath(Path("tree/empty")));
    // Three kinds of link are planted: to a folder, to a file and to nothing. All must be removed
    // as links, since one left behind would keep its folder from being removed.
    ASSERT_TRUE(Link(Path("outside"), Path("tree/toOutside")));
    ASSERT_TRUE(Link(Path("outside/precious.txt"), Path("tree/sub/toPrecious")));
    ASSERT_TRUE(Link(Path("outside/gone"), Path("tree/dangling")));
    // Taken before the deletion, so any change behind the links shows up in the comparison.
    const QStringList outside = Tree(Path("outside"));

    EXPECT_TRUE(DelDirectory(Path("tree")));
    EXPECT_FALSE(ItemExists(Path("tree")));
    EXPECT_EQ(Tree(Path("outside")), outside);
    EXPECT_EQ(Read(Path("outside/precious.txt")), "precious");
}

TEST_F(FileUtils, DelDirectoryOfALinkRemovesOnlyTheLink)
{
    ASSERT_TRUE(Write(Path("real/keep.txt"), "keep"));
    ASSERT_TRUE(Link(Path("real"), Path("alias")));
    // With the slash at the end the system would resolve the path to the real folder. The helper
    // must still recognise the link and remove that alone.
    EXPECT_TRUE(DelDirectory(Path("alias/")));
    EXPECT_FALSE(ItemExists(Path("alias")));
    EXPECT_EQ(Read(Path("real/keep.txt")), "keep");
}

TEST_F(FileUtils, DelDirectoryRemovesAllItCanAndReportsTheRest)
{
    ASSERT_TRUE(Write(Path("tree/a.txt"), "a"));
    ASSERT_TRUE(Write(Path("tree/z/z.txt"), "z"));
    ASSERT_TRUE(Write(Path("tree/locked/stuck.txt"), "stuck"));
    ASSERT_TRUE(Write(Path("tree/m.txt"), "m"));
    // Without write permission on the folder its entries cannot be removed, whatever the rights of
    // the file inside.
    ASSERT_TRUE(QFile::setPermissions(Path("tree/locked"), QFile::ReadOwner | QFile::ExeOwner));

    const int result = kvtest::ExitCodeAsNobody([&] { return DelDirectory(Path("tree")) ? 1 : 0; }, { m_dir.path() });
    EXPECT_EQ(result, 0);
    // The items whose names sort before and after "locked" are gone, so one failure does not end
    // the work; it just makes the result false.
    EXPECT_EQ(Tree(Path("tree")), (QStringList { "locked/", "locked/stuck.txt" }));
    // Gives the write permission back, so that the temporary folder can be removed after the test.
    QFile::setPermissions(Path("tree/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FileUtils, DelFilesInDirDeletesOnlyTheFilesDirectlyInside)
{
    // A missing folder or an empty path counts as success, since there is nothing to delete.
    EXPECT_TRUE(DelFilesInDir(Path("missing")));
    EXPECT_TRUE(DelFilesInDir(QString()));

    ASSERT_TRUE(Write(Path("d/one"), "1"));
    ASSERT_TRUE(Write(Path("d/.two"), "2"));
    ASSERT_TRUE(Write(Path("d/sub/three"), "3"));
    ASSERT_TRUE(Write(Path("other/target"), "t"));
    ASSERT_TRUE(Link(Path("other/target"), Path("d/toFile")));
    ASSERT_TRUE(Link(Path("other"), Path("d/toFolder")));
    ASSERT_TRUE(Link(Path("nowhere"), Path("d/broken")));
    EXPECT_TRUE(DelFilesInDir(Path("d")));
    // The link to a folder stays, as do real folders and their content. The link to a file and the
    // broken link are deleted as files, without touching any target.
    EXPECT_EQ(Tree(Path("d")), (QStringList { "sub/", "sub/three", "toFolder -> " + Path("other") }));
    EXPECT_EQ(Read(Path("other/target")), "t");
}

TEST_F(FileUtils, DelFilesInDirStopsAtTheFirstFailure)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs files of two owners";
    ASSERT_TRUE(Write(Path("d/a"), "a"));
    ASSERT_TRUE(Write(Path("d/b"), "b"));
    ASSERT_TRUE(Write(Path("d/c"), "c"));
    // In a sticky folder "nobody" may delete its own files only: "b" stays root's.
    ASSERT_TRUE(kvtest::HandOverToNobody(m_dir.path()));
    // The sticky bit lets the owner of the folder delete everything in it, so the folder has to go
    // back to root as well as "b". Mode 01777 still lets nobody delete its own entries.
    ASSERT_EQ(::lchown(QFile::encodeName(Path("d")).constData(), 0, 0), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("d")).constData(), 01777), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(Path("d/b")).constData(), 0, 0), 0);

    const int result = kvtest::ExitCodeAsNobody([&] { return DelFilesInDir(Path("d")) ? 1 : 0; });
    EXPECT_EQ(result, 0);
    // "a" is gone and "b" could not be deleted. "c" could have been, so its presence shows that
    // the helper works in name order and stops at the first failure, unlike DelDirectory.
    EXPECT_EQ(Tree(Path("d")), (QStringList { "b", "c" }));
}

TEST_F(FileUtils, RenameAndCopyNeverReplaceAnExistingItem)
{
    ASSERT_TRUE(Write(Path("from"), "content"));
    ASSERT_TRUE(Write(Path("taken"), "old"));
    ASSERT_TRUE(Link(Path("nowhere"), Path("danglingTarget")));

    EXPECT_FALSE(FileCopy(Path("from"), Path("taken")));
    // A check that follows links would take this name for free, and the copy would then create the
    // file "nowhere" through the link.
    EXPECT_FALSE(FileCopy(Path("from"), Path("danglingTarget")));
    EXPECT_FALSE(RenameFile(Path("from"), Path("taken")));
    EXPECT_EQ(Read(Path("taken")), "old");
    EXPECT_FALSE(FileCopy(Path("missing"), Path("new")));
    EXPECT_FALSE(ItemExists(Path("new")));

    // FileCopy does not create the folders of its destination, and a refused copy must not leave
    // the first of them behind.
    EXPECT_FALSE(FileCopy(Path("from"), Path("no/such/folder/copy")));
    EXPECT_FALSE(ItemExists(Path("no")));
    ASSERT_TRUE(QDir().mkdir(Path("folder")));
    EXPECT_FALSE(FileCopy(Path("folder"), Path("folderCopy")));
    EXPECT_FALSE(ItemExists(Path("folderCopy")));

    // The group may read but not write, a combination chosen so that the copy can be seen to take
    // over the rights of its source.
    const QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(Path("from"), rights));
    // Compared after the copy with just one name added, so a temporary file left beside it would
    // make the test fail.
    const QStringList before = Tree(m_dir.path());
    EXPECT_TRUE(FileCopy(Path("from"), Path("copy")));
    EXPECT_EQ(Read(Path("copy")), "content");
    EXPECT_EQ(QFile::permissions(Path("copy")), QFile::permissions(Path("from")));
    // Nothing but the copy appears beside it.
    QStringList expected = before;
    expected << "copy";
    expected.sort();
    EXPECT_EQ(Tree(m_dir.path()), expected);
    EXPECT_TRUE(RenameFile(Path("from"), Path("renamed")));
    EXPECT_FALSE(ItemExists(Path("from")));
    EXPECT_EQ(Read(Path("renamed")), "content");
}

TEST_F(FileUtils, RenameAcrossVolumesCopiesThenRemoves)
{
    // A plain rename cannot cross file systems, so the test needs a second one. /dev/shm is
    // usually held in memory and thus on another device than the temporary folder.
    QTemporaryDir other(QStringLiteral("/dev/shm/kvtest-XXXXXX"));
    struct stat here, there;
    // The conditions are evaluated in order, so the device numbers are compared only after both
    // stat calls have filled them in. Equal numbers mean one volume, where the copying path would
    // not be reached.
    if (!other.isValid() || ::stat(QFile::encodeName(m_dir.path()).constData(), &here) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second volume";
    ASSERT_TRUE(Write(Path("moving"), "across"));
    EXPECT_TRUE(RenameFile(Path("moving"), other.path() + "/moved"));
    EXPECT_FALSE(ItemExists(Path("moving")));
    EXPECT_EQ(Read(other.path() + "/moved"), "across");
}

TEST_F(FileUtils, CopyDirectoryOntoItselfOrInsideItself)
{
    ASSERT_TRUE(Write(Path("src/a.txt"), "a"));
    ASSERT_TRUE(Write(Path("src/sub/b.txt"), "b"));
    const QStringList before = Tree(m_dir.path());

    // The two flags are move, then overwrite. Copying a folder onto itself succeeds without doing
    // anything, even with overwrite on, where deleting the destination first would lose the
    // source.
    EXPECT_TRUE(CopyDirectory(Path("src/"), Path("src/"), false, true));
    // A destination below the source is refused before any folder is created; otherwise the copy
    // could run into its own output.
    EXPECT_FALSE(CopyDirectory(Path("src"), Path("src/sub/inner/"), false, false));
    EXPECT_FALSE(CopyDirectory(Path("src/"), Path("src/sub/inner/"), true, true));
    // The test is on the text, so a sibling with the same beginning is refused as well.
    EXPECT_FALSE(CopyDirectory(Path("src"), Path("srcbis/"), false, false));
    // The same folder reached another way is refused: overwriting would delete every file.
    ASSERT_TRUE(Link(Path("src"), Path("alias")));
    // Taken again because the link is now part of the tree. The refusals below must leave it
    // unchanged.
    const QStringList withAlias = Tree(m_dir.path());
    EXPECT_FALSE(CopyDirectory(Path("src/"), Path("alias/"), true, true));
    // The last part of this path does not exist yet, so the helper has to resolve the part that
    // does in order to notice that it lies inside the source.
    EXPECT_FALSE(CopyDirectory(Path("src/"), Path("alias/sub/new/"), false, false));
    // There is no folder "other" here, so the path can be recognised only once the ".." is worked
    // out.
    EXPECT_FALSE(CopyDirectory(Path("src/"), Path("other/../src/sub/x/"), false, false));
    EXPECT_EQ(Tree(m_dir.path()), withAlias);
    ASSERT_TRUE(QFile::remove(Path("alias")));
    EXPECT_EQ(Tree(m_dir.path()), before);
}

TEST_F(FileUtils, CopyDirectoryCopiesTheWholeTree)
{
    ASSERT_TRUE(Write(Path("src/a.txt"), "a"));
    ASSERT_TRUE(Write(Path("src/.hidden"), "h"));
    ASSERT_TRUE(Write(Path("src/sub/b.txt"), "b"));
    ASSERT_TRUE(Write(Path("src/sub/deeper/c.txt"), "c"));
    ASSERT_TRUE(QDir().mkpath(Path("src/empty")));
    ASSERT_TRUE(Write(Path("elsewhere/linked.txt"), "linked"));
    ASSERT_TRUE(Link(Path("elsewhere/linked.txt"), Path("src/toFile")));
    // Neither flag is set, so the source must look the same after the copy.
    const QStringList source = Tree(Path("src"));

    EXPECT_TRUE(CopyDirectory(Path("src"), Path("dst/"), false, false));
    EXPECT_EQ(Tree(Path("src")), source);
    // Hidden files and empty folders are copied too. The entry "toFile" has no arrow, which means
    // that the copy is a regular file.
    EXPECT_EQ(Tree(Path("dst")),
        (QStringList {
            ".hidden", "a.txt", "empty/", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt", "toFile" }));
    EXPECT_EQ(Read(Path("dst/sub/deeper/c.txt")), "c");
    // A link is copied as its target's content.
    EXPECT_EQ(Read(Path("dst/toFile")), "linked");
    EXPECT_FALSE(QFileInfo(Path("dst/toFile")).isSymLink());
}

TEST_F(FileUtils, CopyDirectoryWithoutOverwriteKeepsBothSides)
{
    ASSERT_TRUE(Write(Path("src/same.txt"), "new"));
    ASSERT_TRUE(Write(Path("src/fresh.txt"), "fresh"));
    ASSERT_TRUE(Write(Path("dst/same.txt"), "old"));

    // Moving without overwrite: the name that exists on both sides keeps its two contents and
    // makes the result false, yet the other file is still moved.
    EXPECT_FALSE(CopyDirectory(Path("src"), Path("dst/"), true, false));
    EXPECT_EQ(Read(Path("dst/same.txt")), "old");
    EXPECT_EQ(Read(Path("src/same.txt")), "new");
    EXPECT_EQ(Read(Path("dst/fresh.txt")), "fresh");
    EXPECT_FALSE(ItemExists(Path("src/fresh.txt")));
}

TEST_F(FileUtils, CopyDirectoryWithOverwriteReplaces)
{
    ASSERT_TRUE(Write(Path("src/same.txt"), "new"));
    ASSERT_TRUE(Write(Path("src/sub/x"), "x"));
    ASSERT_TRUE(Write(Path("dst/same.txt"), "old"));
    ASSERT_TRUE(Write(Path("dst/sub/x"), "old x"));
    ASSERT_TRUE(Write(Path("dst/keep.txt"), "keep"));

    // The folders are merged: equal names take the source's content, and "keep.txt", which exists
    // in the destination alone, is left there.
    EXPECT_TRUE(CopyDirectory(Path("src"), Path("dst/"), false, true));
    EXPECT_EQ(Read(Path("dst/same.txt")), "new");
    EXPECT_EQ(Read(Path("dst/sub/x")), "x");
    EXPECT_EQ(Read(Path("dst/keep.txt")), "keep");
    EXPECT_EQ(Read(Path("src/same.txt")), "new");
}

TEST_F(FileUtils, CopyDirectoryMoveEmptiesTheSourceOnlyOfWhatWasCopied)
{
    ASSERT_TRUE(Write(Path("src/a.txt"), "a"));
    ASSERT_TRUE(Write(Path("src/done/b.txt"), "b"));
    ASSERT_TRUE(Write(Path("src/blocked/c.txt"), "c"));
    ASSERT_TRUE(Write(Path("src/blocked/d.txt"), "d"));
    // The one conflict in the tree. Everything else under "blocked" can still be moved, including
    // "d.txt" beside it.
    ASSERT_TRUE(Write(Path("dst/blocked/c.txt"), "other c"));

    C_KVReportCapture capture;
    EXPECT_FALSE(CopyDirectory(Path("src"), Path("dst/"), true, false));
    // A folder with an item that could not be copied stays whole with that item.
    EXPECT_EQ(Tree(Path("src")), (QStringList { "blocked/", "blocked/c.txt" }));
    EXPECT_EQ(Tree(Path("dst")),
        (QStringList { "a.txt", "blocked/", "blocked/c.txt", "blocked/d.txt", "done/", "done/b.txt" }));
    EXPECT_EQ(Read(Path("dst/blocked/c.txt")), "other c");
    EXPECT_TRUE(capture.Contains(QStringLiteral("   -Error-Cannot copy ") + Path("src/blocked")));
    for (const C_KVReportCapture::Line& line : capture.Lines()) {
        // Ties the two marks of an error together: a line has the error level exactly when its
        // text begins with the error prefix.
        EXPECT_EQ(line.level == KVREPORT_ERROR, line.text.startsWith(QLatin1String("   -Error-")));
        if (line.level == KVREPORT_ERROR) {
            EXPECT_EQ(line.tag, 2048u);
        }
    }

    // The new destination has no conflict, so the same call now moves the rest.
    EXPECT_TRUE(CopyDirectory(Path("src"), Path("dst2/"), true, true));
    // Tree gives an empty list both for an empty folder and for one that is gone, so the test
    // leaves open which of the two the move does with the source folder.
    EXPECT_EQ(Tree(Path("src")), QStringList());
    EXPECT_EQ(Read(Path("dst2/blocked/c.txt")), "c");
}

TEST_F(FileUtils, CopyDirectoryReportsAFolderItCannotCreate)
{
    ASSERT_TRUE(Write(Path("src/sub/x"), "x"));
    ASSERT_TRUE(Write(Path("blocker"), "a file"));
    ASSERT_TRUE(QDir().mkpath(Path("src/folderToLink")));
    ASSERT_TRUE(Link(Path("src/folderToLink"), Path("src/linkToFolder")));
    C_KVReportCapture capture;
    // The destination lies below a plain file, so no folder can be created there.
    EXPECT_FALSE(CopyDirectory(Path("src"), Path("blocker/dst/"), false, false));
    EXPECT_TRUE(capture.Contains(QStringLiteral("   -Error-Cannot create ") + Path("blocker/dst/sub")));
    EXPECT_EQ(Read(Path("blocker")), "a file");

    // A link to a folder cannot be copied as a file's content.
    capture.Clear();
    EXPECT_FALSE(CopyDirectory(Path("src"), Path("dst/"), false, false));
    // The folder beside the link is still copied, so the item that fails does not stop the others.
    EXPECT_TRUE(IsDir(Path("dst/sub")));
    EXPECT_FALSE(ItemExists(Path("dst/linkToFolder")));
}

TEST_F(FileUtils, String2FileWritesLatin1AndCreatesTheFolder)
{
    EXPECT_TRUE(String2File(QString::fromUtf8("caf\u00e9 \u4e2d"), Path("new/folder/out.txt")));
    // The accented letter has a Latin-1 code and becomes the single byte E9; the Chinese character
    // has none and becomes a question mark.
    EXPECT_EQ(Read(Path("new/folder/out.txt")), QByteArray("caf\xE9 ?"));
    EXPECT_TRUE(String2File(QStringLiteral("x"), Path("new/folder/out.txt")));
    // The shorter text replaces the whole file; nothing of the earlier content is left after it.
    EXPECT_EQ(Read(Path("new/folder/out.txt")), "x");
    ASSERT_TRUE(Write(Path("plain"), "p"));
    EXPECT_FALSE(String2File(QStringLiteral("x"), Path("plain/out.txt")));
}

TEST_F(FileUtils, RestoreDateSetsTheLocalModificationTime)
{
    ASSERT_TRUE(Write(Path("f"), "x"));
    // Setting file times writes the access time and the modification time together, so the old
    // access time is kept here and compared below down to the nanosecond.
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(Path("f")).constData(), &before), 0);

    EXPECT_TRUE(RestoreDate(Path("f"), QStringLiteral("2011-09-05 14:03:09")));
    QString text;
    EXPECT_TRUE(GetFileModifTime(Path("f"), text));
    EXPECT_EQ(text, QLatin1String("2011-09-05 14:03:09"));
    // Compares with a local QDateTime, so a date taken as UTC would fail wherever the local time
    // differs from it.
    EXPECT_EQ(QFileInfo(Path("f")).lastModified(), QDateTime(QDate(2011, 9, 5), QTime(14, 3, 9), Qt::LocalTime));
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(Path("f")).constData(), &after), 0);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);

    // Milliseconds are dropped; an invalid date changes nothing.
    EXPECT_TRUE(RestoreDate(Path("f"), QDateTime(QDate(2012, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime)));
    EXPECT_TRUE(GetFileModifTime(Path("f"), text));
    EXPECT_EQ(text, QLatin1String("2012-01-02 03:04:05"));
    // An invalid date gives true and leaves the time as it was, so true does not prove that a time
    // was set.
    EXPECT_TRUE(RestoreDate(Path("f"), QStringLiteral("not a date")));
    EXPECT_TRUE(GetFileModifTime(Path("f"), text));
    EXPECT_EQ(text, QLatin1String("2012-01-02 03:04:05"));

    // A missing file also gives true, and it must not be created on the way.
    EXPECT_TRUE(RestoreDate(Path("missing"), QStringLiteral("2011-09-05 14:03:09")));
    EXPECT_FALSE(ItemExists(Path("missing")));
    EXPECT_TRUE(RestoreAttributes(Path("f"), true, true, true));
}

TEST_F(FileUtils, FileTimesAndVersion)
{
    // Starts with text in it, so the checks show that a failed call clears the result. GetFileSize
    // differs: it leaves the caller's value alone.
    QString text = QStringLiteral("stale");
    EXPECT_FALSE(GetFileModifTime(Path("missing"), text));
    EXPECT_EQ(text, QString());
    text = QStringLiteral("stale");
    EXPECT_FALSE(GetFileCreationTime(Path("missing"), text));
    EXPECT_EQ(text, QString());

    ASSERT_TRUE(Write(Path("f"), "x"));
    EXPECT_TRUE(GetFileCreationTime(Path("f"), text));
    // The form yyyy-MM-dd hh:mm:ss has 19 characters.
    EXPECT_EQ(text.size(), 19);
    const QDateTime created = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The exact creation time is not known to the test, so it accepts a difference of up to a
    // minute from now.
    EXPECT_LE(qAbs(created.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_TRUE(GetFileModifTime(m_dir.path(), text));
    EXPECT_EQ(FileVersion(Path("f")), QString());
}

TEST_F(FileUtils, IsWritableProbesWithAFreshNameAndLeavesNothing)
{
    ASSERT_TRUE(QDir().mkpath(Path("user")));
    // A file of the probe's old fixed name belongs to the user and is never touched.
    ASSERT_TRUE(Write(Path("user/kvtest.#test#.kv#test"), "mine"));
    // The snapshot includes the user's file, so both a probe left behind and a deleted file would
    // show.
    const QStringList before = Tree(Path("user"));
    EXPECT_TRUE(IsWritable(Path("user")));
    EXPECT_TRUE(IsWritable(Path("user/")));
    EXPECT_EQ(Tree(Path("user")), before);
    EXPECT_EQ(Read(Path("user/kvtest.#test#.kv#test")), "mine");

    ASSERT_TRUE(QDir().mkpath(Path("disc.fpbf")));
    // The folder was created in the same way as the others, so the refusal must come from the
    // ending of its name. No probe file may be left in it.
    EXPECT_FALSE(IsWritable(Path("disc.fpbf")));
    EXPECT_EQ(Tree(Path("disc.fpbf")), QStringList());
    EXPECT_FALSE(IsWritable(Path("missing")));

    ASSERT_TRUE(QDir().mkpath(Path("closed")));
    ASSERT_TRUE(QFile::setPermissions(Path("closed"), QFile::ReadOwner | QFile::ExeOwner));
    // Without the write permission the probe cannot be created, and the answer must be false with
    // the folder still empty.
    EXPECT_EQ(kvtest::ExitCodeAsNobody([&] { return IsWritable(Path("closed")) ? 1 : 0; }, { m_dir.path() }), 0);
    EXPECT_EQ(Tree(Path("closed")), QStringList());
}

TEST(FileUtilsHome, DebugLogWritesNothingIntoTheHomeFolder)
{
    // Created before the log call, so that any file the call placed in this folder would be listed
    // below.
    C_KVTempHome home;
    DebugLog(QStringLiteral("line"));
    EXPECT_EQ(QDir(home.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}
