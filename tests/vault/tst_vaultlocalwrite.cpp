// The local disk vault's writing operations on real files: restores written into place under free
// names with their dates and permissions, folders created, files copied, moved, renamed and deleted.
#include "data/C_KVItemMetaData.h"
#include "tests/support/KVReportCapture.h"
#include "tests/vault/KVLocalVaultTestKit.h"
#include "vault/C_KVVaultResult.h"

#include <QDateTime>

#include <memory>
#include <sys/stat.h>

using namespace kvlocal;

namespace {

// Fixture for the Req_PUT tests. Each test starts with an empty vault root and one source file of
// known content outside it, so whatever Entries() finds under the root was put there by the test
// itself.
class VaultLocalPut : public LocalVaultTest
{
protected:
    void SetUp() override
    {
        LocalVaultTest::SetUp();
        m_source = m_home.Sub("download/restored.tmp");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // source that could not be written.
        ASSERT_TRUE(Write(m_source, "new content"));
    }

    // A restore record of the file name in the folder, dated and with permissions as the service
    // keeps them.
    C_KVDataFileInfo Restore(const QString& folder, const QString& name, const QString& date = "2020-01-02 03:04:05",
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
    {
        // Folder and name are joined as they stand, so the folder has to end with a slash: "/f/"
        // and "a.txt" give "/f/a.txt". The default permissions amount to mode 0640.
        C_KVDataFileInfo record = File(folder + name);
        record.SetDateLastModif(date);
        record.SetPermissions(permissions);
        return record;
    }

    // Holds "new content", 11 bytes. A restore from here copies and leaves the file in place, so
    // one test can put it several times.
    QString m_source;
};

// Without replace, a put looks for a free name: first the name itself, then "Copy of", then "Copy
// (2) of". Both a.txt and its first copy exist here, so the third one is taken and the two old
// files keep their content.
TEST_F(VaultLocalPut, AnOccupiedNameGivesTheFirstFreeCopyName)
{
    ASSERT_TRUE(Write(Disk("f/a.txt"), "old"));
    ASSERT_TRUE(Write(Disk("f/Copy of a.txt"), "older copy"));
    C_KVDataFileInfo record = Restore("/f/", "a.txt");
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &record, false, NOT_CRYPTED), KVNET_OK);
    // The record is input and output at once. Name, caption and absolute name have to follow the
    // name chosen on disk, or the caller would go on working with the old a.txt.
    EXPECT_EQ(record.GetName(), "Copy (2) of a.txt");
    EXPECT_EQ(record.GetDisplayInfo()->GetCaption(), "Copy (2) of a.txt");
    EXPECT_EQ(record.GetAbsoluteName(), "/f/Copy (2) of a.txt");
    EXPECT_EQ(Read(Disk("f/a.txt")), "old");
    EXPECT_EQ(Read(Disk("f/Copy of a.txt")), "older copy");
    EXPECT_EQ(Read(Disk("f/Copy (2) of a.txt")), "new content");

    // A dangling link also holds its name.
    ASSERT_TRUE(QFile::link(Disk("nowhere"), Disk("f/b.txt")));
    C_KVDataFileInfo linked = Restore("/f/", "b.txt");
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &linked, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(linked.GetName(), "Copy of b.txt");
    // A check that follows links reports a dangling one as absent, and the name would look free.
    // isSymLink() looks at the link itself and shows that the put did not write over it.
    EXPECT_TRUE(QFileInfo(Disk("f/b.txt")).isSymLink());
}

TEST_F(VaultLocalPut, ReplaceWritesOverTheOldFileUnderItsOwnName)
{
    ASSERT_TRUE(Write(Disk("f/a.txt"), "old"));
    ASSERT_TRUE(Write(Disk("f/Copy of a.txt"), "older copy"));
    C_KVDataFileInfo record = Restore("/f/", "a.txt");
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &record, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(record.GetName(), "a.txt");
    EXPECT_EQ(Read(Disk("f/a.txt")), "new content");
    // The folder is compared in full: an extra copy made beside the replaced file would fail here,
    // and so would the loss of the older copy.
    EXPECT_EQ(Entries(Disk("f")), QStringList({ "Copy of a.txt", "a.txt" }));

    // A link in the way is replaced, not followed: its target stays as it was.
    ASSERT_TRUE(Write(m_home.Sub("outside.txt"), "outside"));
    ASSERT_TRUE(QFile::link(m_home.Sub("outside.txt"), Disk("f/link.txt")));
    C_KVDataFileInfo overLink = Restore("/f/", "link.txt");
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &overLink, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_FALSE(QFileInfo(Disk("f/link.txt")).isSymLink());
    EXPECT_EQ(Read(Disk("f/link.txt")), "new content");
    EXPECT_EQ(Read(m_home.Sub("outside.txt")), "outside");

    // A folder of that name cannot be replaced by a file: the file takes a free name beside it.
    ASSERT_TRUE(QDir().mkpath(Disk("f/dir.txt")));
    C_KVDataFileInfo overFolder = Restore("/f/", "dir.txt");
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &overFolder, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(overFolder.GetName(), "Copy of dir.txt");
    EXPECT_TRUE(QFileInfo(Disk("f/dir.txt")).isDir());
}

TEST_F(VaultLocalPut, AFailedRestoreLeavesTheOldFileWholeAndNoTemporaryFile)
{
    ASSERT_TRUE(Write(Disk("f/a.txt"), "old"));
    const QString oldDate = QFileInfo(Disk("f/a.txt")).lastModified().toString("yyyy-MM-dd hh:mm:ss");
    // Sources that fail before and while their content is read.
    for (const QString& source : { m_home.Sub("no-such-file"), m_home.Path(), QString("/proc/self/mem") }) {
        // The three sources fail at different points. The first cannot be opened, the second is a
        // folder, and /proc/self/mem can be opened but gives an error when it is read from offset
        // 0, where nothing is mapped. The last one shows that the old file is not given up before
        // the new content has been read completely.
        C_KVDataFileInfo record = Restore("/f/", "a.txt");
        EXPECT_EQ(m_vault->Req_PUT(1, source, &record, true, NOT_CRYPTED), KVNET_FAILURE) << source.toStdString();
        EXPECT_EQ(Read(Disk("f/a.txt")), "old");
        EXPECT_EQ(Entries(Disk("f")), QStringList({ "a.txt" }));
        // The record describes what is on disk: the old file.
        EXPECT_EQ(record.GetSize(), 3u);
        // The record asked for 2020-01-02 03:04:05. After the failure it has to carry the date of
        // the file that is still there, as its size went to the 3 bytes of "old".
        EXPECT_EQ(record.GetDateLastModif(), oldDate);
    }
    // Without an old file nothing is left at all.
    C_KVReportCapture capture;
    C_KVDataFileInfo fresh = Restore("/f/", "fresh.txt");
    // The code depends on what is left at the target. With an old file in place the failed put
    // above gives KVNET_FAILURE; with nothing there it gives KVNET_LOCAL_FS_FAILURE, and the
    // report names the missing target, not the missing source.
    EXPECT_EQ(m_vault->Req_PUT(1, m_home.Sub("no-such-file"), &fresh, false, NOT_CRYPTED), KVNET_LOCAL_FS_FAILURE);
    EXPECT_TRUE(capture.Contains("   -Error-C_KVVaultLocal::Req_PUT() > " + Disk("f/fresh.txt") + " does not exists"));
    EXPECT_EQ(Entries(Disk("f")), QStringList({ "a.txt" }));
}

// When source and target are one file, a replace that removed or emptied the target before reading
// the source would destroy the only content. Such a put has to succeed, leave the file alone and
// still fill the record, here with the 8 bytes of "precious".
TEST_F(VaultLocalPut, AFilePutOntoItselfIsKept)
{
    ASSERT_TRUE(Write(Disk("f/self.txt"), "precious"));
    C_KVDataFileInfo record = Restore("/f/", "self.txt");
    ASSERT_EQ(m_vault->Req_PUT(1, Disk("f/self.txt"), &record, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(Read(Disk("f/self.txt")), "precious");
    EXPECT_EQ(record.GetName(), "self.txt");
    EXPECT_EQ(record.GetSize(), 8u);
    // Through another path to the same file as well.
    ASSERT_TRUE(QFile::link(Disk("f/self.txt"), m_home.Sub("alias.txt")));
    // The source is now a link outside the vault that leads to the target. Comparing the two path
    // texts would find them different, so the files behind them have to be compared. The record
    // can be used again because the first put left its name as it was.
    ASSERT_EQ(m_vault->Req_PUT(1, m_home.Sub("alias.txt"), &record, true, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(Read(Disk("f/self.txt")), "precious");
    EXPECT_EQ(Entries(Disk("f")), QStringList({ "self.txt" }));

    // The target folder itself as source: nothing to do.
    C_KVDataFileInfo folderSource = Restore("/f/", "x.txt");
    // KVNET_OK does not mean here that a file was written: x.txt is missing from the folder
    // afterwards.
    EXPECT_EQ(m_vault->Req_PUT(1, Disk("f/"), &folderSource, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(Entries(Disk("f")), QStringList({ "self.txt" }));
}

TEST_F(VaultLocalPut, TheWrittenFileKeepsTheRecordsDateAndPermissions)
{
    // The mode is the octal form of the flags, with 4 for read, 2 for write and 1 for execute, for
    // owner, group and others in turn: ReadOwner, WriteOwner and ReadGroup give 6, 4, 0. The empty
    // set counts as given permissions and has to end as 0000, unlike the record without
    // permissions further down.
    const struct {
        QFile::Permissions permissions;
        mode_t mode;
    } cases[] = {
        { QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, 0640 },
        { QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                | QFile::ExeOther,
            0755 },
        { QFile::ReadOwner, 0400 },
        { QFile::Permissions(), 0000 },
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QString("file%1").arg(n++);
        // Nothing has made /deep/er/ before the first round, so the put has to create the missing
        // parent folders itself.
        C_KVDataFileInfo record = Restore("/deep/er/", name, "2019-07-08 09:10:11", c.permissions);
        ASSERT_EQ(m_vault->Req_PUT(1, m_source, &record, false, NOT_CRYPTED), KVNET_OK);
        const QString disk = Disk("deep/er/" + name);
        EXPECT_EQ(ModeOf(disk), c.mode) << name.toStdString();
        // Date, mode and size can be asked without opening the file, so these checks also work for
        // the file of mode 0000. The content is not read back for that reason. The record's date
        // has whole seconds, hence a format without milliseconds.
        EXPECT_EQ(QFileInfo(disk).lastModified().toString("yyyy-MM-dd hh:mm:ss"), "2019-07-08 09:10:11");
        EXPECT_EQ(record.GetDateLastModif(), "2019-07-08 09:10:11");
        EXPECT_EQ(record.GetSize(), static_cast<uint64_t>(QFileInfo(disk).size()));
    }

    // Without permissions the file keeps those of its source; without a date it is dated now.
    ASSERT_TRUE(QFile::setPermissions(m_source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // Built with File() directly, because Restore() would fill in both the date and the
    // permissions that have to be absent here.
    C_KVDataFileInfo bare = File("/deep/bare");
    // Two seconds of slack: a file system may keep times more coarsely than the clock, so a file
    // written just now can seem slightly older than the time read here.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &bare, false, NOT_CRYPTED), KVNET_OK);
    // Read and write for the owner and read for others make 0604. A usual default such as 0644 or
    // 0600 differs from it, so this mode has to come from the source.
    EXPECT_EQ(ModeOf(Disk("deep/bare")), 0604u);
    EXPECT_GE(QFileInfo(Disk("deep/bare")).lastModified(), before);
}

// A download of the client's temporary folder is moved into place, not copied: the same file takes
// the target's name (or a free one), mode and date; any other source is copied and kept, also one
// whose path only starts in the temporary folder.
TEST_F(VaultLocalPut, ADownloadIsMovedIntoPlaceAndAnyOtherSourceCopied)
{
    ASSERT_TRUE(QDir().mkpath(tmppath()));
    ASSERT_TRUE(Write(Disk("f/taken.txt"), "old"));
    // The text starts with tmppath() but names a file in the parent folder. A plain comparison of
    // the beginning would take it for a download and move it away.
    const QString outside = tmppath() + "../kept-source";
    const struct {
        QString name;
        QString source; // empty: a fresh download of the temporary folder
        bool replace;
        QString expected;
    } cases[] = {
        { "new.txt", {}, false, "new.txt" },
        { "taken.txt", {}, false, "Copy of taken.txt" },
        { "taken.txt", {}, true, "taken.txt" },
        { "copied.txt", m_source, false, "copied.txt" },
        { "around.txt", outside, false, "around.txt" },
    };
    int next = 0;
    // The rounds build on each other in one folder. The second finds taken.txt in place and goes
    // beside it, the third replaces that same file, so five names are there at the end. Changing
    // the order changes the expected names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        const bool download = c.source.isEmpty();
        const QString source = download ? tmppath() + QString::number(next++) : c.source;
        // Written anew in each round, because a download is gone from the temporary folder once it
        // has been moved. Each download also gets a number of its own as its name.
        ASSERT_TRUE(Write(source, "new content"));
        // Taken before the put, since a moved source can no longer be asked for its inode
        // afterwards.
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(source).constData(), &before), 0);
        C_KVDataFileInfo record = Restore("/f/", c.name, "2019-07-08 09:10:11");
        ASSERT_EQ(m_vault->Req_PUT(1, source, &record, c.replace, NOT_CRYPTED), KVNET_OK);
        const QString disk = Disk("f/" + c.expected);
        EXPECT_EQ(record.GetName(), c.expected);
        EXPECT_EQ(Read(disk), "new content");
        EXPECT_EQ(ModeOf(disk), 0640u);
        EXPECT_EQ(QFileInfo(disk).lastModified().toString("yyyy-MM-dd hh:mm:ss"), "2019-07-08 09:10:11");
        EXPECT_EQ(record.GetDateLastModif(), "2019-07-08 09:10:11");
        EXPECT_EQ(record.GetSize(), 11u);
        struct stat after;
        ASSERT_EQ(::stat(QFile::encodeName(disk).constData(), &after), 0);
        // A rename within one file system keeps the inode number. A copy gets a different one,
        // because the source still holds its own. Content, mode and date are alike in both cases,
        // so this is what tells a move from a copy.
        EXPECT_EQ(after.st_ino == before.st_ino, download);
        EXPECT_EQ(QFile::exists(source), !download);
    }
    EXPECT_EQ(
        Entries(Disk("f")), QStringList({ "Copy of taken.txt", "around.txt", "copied.txt", "new.txt", "taken.txt" }));
    // Hidden files are asked for as well, so a leftover whose name starts with a dot would also be
    // found.
    EXPECT_TRUE(QDir(tmppath()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A file of mode 000 comes back as 000: its mode travels from the disk through the meta data sent
// beside the upload and the record's own text to the restored file, never widened on the way.
TEST_F(VaultLocalPut, AModeOfNothingIsRestoredAsItWasBackedUp)
{
    ASSERT_TRUE(Write(Disk("kept/locked.txt"), "locked"));
    ASSERT_EQ(::chmod(QFile::encodeName(Disk("kept/locked.txt")).constData(), 0), 0);
    C_KVDataFileInfo probe = File("/kept/locked.txt");
    I_KVDataInfo* found = nullptr;
    ASSERT_EQ(m_vault->Req_EXIST(1, &probe, &found), KVNET_OK);
    // Req_EXIST hands the record over through the pointer. Holding it here frees it also when one
    // of the ASSERT lines below leaves the test early.
    const std::unique_ptr<I_KVDataInfo> owned(found);
    auto* listed = dynamic_cast<C_KVDataFileInfo*>(owned.get());
    ASSERT_NE(listed, nullptr);
    ASSERT_TRUE(listed->HasPermissions());

    C_KVDataFileInfo fromMeta = File("/back/locked.txt");
    // Checked before the meta data is read, so that the same question answered with yes afterwards
    // proves that the permissions came from there. The value alone could not show it: a mode of
    // 000 and an unknown mode are both 0.
    EXPECT_FALSE(fromMeta.HasPermissions());
    fromMeta.RestoreFromMetaData(listed->BuildMetaData());
    ASSERT_TRUE(fromMeta.HasPermissions());
    // The second leg goes through the record's text. If the knowledge that the mode is known were
    // lost here, the 0 would pass for unknown and the put would use the mode of the source
    // instead.
    QString text = fromMeta.Serialize();
    C_KVDataFileInfo carried;
    ASSERT_TRUE(carried.DeSerialize(text));
    ASSERT_TRUE(carried.HasPermissions());
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &carried, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(ModeOf(Disk("back/locked.txt")), 0000u);

    // A record nobody read the mode of writes 0 and its mark, and keeps the mode of its source.
    QString bare = File("/back/bare.txt").Serialize();
    C_KVDataFileInfo unknown;
    ASSERT_TRUE(unknown.DeSerialize(bare));
    EXPECT_FALSE(unknown.HasPermissions());
    // The entry for the permissions reads the same as for a real mode of 000. The entry
    // permissions_unknown beside it is what tells the two apart, so both have to be written.
    EXPECT_TRUE(
        C_KVItemMetaData(unknown.BuildMetaData()).Text().contains("#permissions=1|0|#permissions_unknown=1|1|"));
    ASSERT_TRUE(QFile::setPermissions(m_source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &unknown, false, NOT_CRYPTED), KVNET_OK);
    // The mode set on the source just before, 0640, arrives unchanged: the 0 written in the
    // record's text is not applied to the file.
    EXPECT_EQ(ModeOf(Disk("back/bare.txt")), 0640u);
}

TEST_F(VaultLocalPut, BadArgumentsAndPathsFromOutsideWriteNothing)
{
    C_KVReportCapture capture;
    C_KVDataFileInfo record = Restore("/f/", "a.txt");
    EXPECT_EQ(m_vault->Req_PUT(1, QString(), &record, false, NOT_CRYPTED), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_PUT(1, m_source, nullptr, false, NOT_CRYPTED), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("C_KVVaultLocal::Req_PUT() : I_KVDataInfo == NULL"));
    // A record of the right base type is not enough: Req_PUT takes only file records and reports a
    // folder with a message of its own.
    C_KVDataFolderInfo folder = Folder("/f/a/");
    EXPECT_EQ(m_vault->Req_PUT(1, m_source, &folder, false, NOT_CRYPTED), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("C_KVVaultLocal::Req_PUT() : I_KVDataInfo not a file"));
    // Not even the folder f is there, although a put creates missing folders. The arguments are
    // therefore checked before anything is made on disk.
    EXPECT_EQ(Entries(m_root), QStringList());

    // All three end at a folder "escaped" beside the root. The first climbs at once, the second
    // goes down one level and up two, and the third leaves, goes into "root" and climbs again.
    // Looking only at the start of the path would miss the second.
    for (const QString& path :
        { QString("/../escaped/"), QString("/f/../../escaped/"), QString("/../root/../escaped/") }) {
        C_KVDataFileInfo outside = Restore("/", "x.txt");
        outside.SetAbsolutePath(path);
        EXPECT_EQ(m_vault->Req_PUT(1, m_source, &outside, true, NOT_CRYPTED), KVNET_BAD_PARAMETER)
            << path.toStdString();
    }
    C_KVDataFileInfo dots = Restore("/f/", "x");
    // Here the folder is a proper one and the name climbs: "/f/" with ".." is the root itself. The
    // name has to be checked as well as the folder.
    dots.SetName("..");
    EXPECT_EQ(m_vault->Req_PUT(1, m_source, &dots, true, NOT_CRYPTED), KVNET_BAD_PARAMETER);
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("escaped")));
    EXPECT_EQ(Entries(m_root), QStringList());

    // Inside the root, "." and ".." are only ways of writing a path.
    C_KVDataFileInfo roundabout = Restore("/", "x.txt");
    // The "." drops out and ".." cancels the g before it, so /f/./g/../h/ comes to /f/h/. A path
    // is refused for where it ends, not for containing dots.
    roundabout.SetAbsolutePath("/f/./g/../h/");
    ASSERT_EQ(m_vault->Req_PUT(1, m_source, &roundabout, false, NOT_CRYPTED), KVNET_OK);
    EXPECT_EQ(Read(Disk("f/h/x.txt")), "new content");
}

TEST_F(VaultLocalPut, NamesWithEverySpecialCharacterAreWrittenAsTheyAre)
{
    for (const QString& name : SpecialNames()) {
        C_KVDataFileInfo record = Restore("/special dir/", name);
        ASSERT_EQ(m_vault->Req_PUT(1, m_source, &record, false, NOT_CRYPTED), KVNET_OK) << name.toStdString();
        EXPECT_EQ(record.GetName(), name);
        EXPECT_EQ(Read(Disk("special dir/" + name)), "new content");
        QString path;
        // Fetches with the record as the put left it, which shows that the name in the record and
        // the name on disk agree for this special name.
        ASSERT_EQ(m_vault->Req_GET(1, &record, path, KVGETROLE_FETCH), KVNET_OK);
        EXPECT_EQ(path, Disk("special dir/" + name));
        // Twice: the second is a copy beside the first.
        C_KVDataFileInfo again = Restore("/special dir/", name);
        ASSERT_EQ(m_vault->Req_PUT(1, m_source, &again, false, NOT_CRYPTED), KVNET_OK);
        EXPECT_EQ(again.GetName(), "Copy of " + name);
    }
    // Two entries for each name, itself and its copy. A smaller number would mean that two of the
    // names had ended up as one file.
    EXPECT_EQ(Entries(Disk("special dir")).size(), 2 * SpecialNames().size());
}

// Fixture for the operations other than Req_PUT. It adds nothing to its base, since these tests
// write their own files under the root, but it gives them a suite of their own.
class VaultLocalWrite : public LocalVaultTest
{
};

// A local vault has no need to copy for a download. Req_GET replaces the path the caller asked for
// with that of the stored file, in both roles. A caller that deleted the result like a temporary
// download would delete the stored item.
TEST_F(VaultLocalWrite, GetHandsOutTheStoredFileItself)
{
    ASSERT_TRUE(Write(Disk("g/item.txt"), "stored"));
    C_KVDataFileInfo record = File("/g/item.txt");
    for (e_KVGetRole role : { KVGETROLE_FETCH, KVGETROLE_OPEN }) {
        QString path = m_home.Sub("wanted.tmp");
        ASSERT_EQ(m_vault->Req_GET(1, &record, path, role), KVNET_OK);
        EXPECT_EQ(path, Disk("g/item.txt"));
    }
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("wanted.tmp")));
    EXPECT_EQ(Entries(Disk("g")), QStringList({ "item.txt" }));

    // One variable goes through all three refusals, so the single check at the end shows that none
    // of them wrote to the path.
    QString path = "unchanged";
    EXPECT_EQ(m_vault->Req_GET(1, nullptr, path, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    C_KVDataFolderInfo folder = Folder("/g/");
    EXPECT_EQ(m_vault->Req_GET(1, &folder, path, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    C_KVDataFileInfo outside = File("/../x");
    EXPECT_EQ(m_vault->Req_GET(1, &outside, path, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_EQ(path, "unchanged");
}

TEST_F(VaultLocalWrite, CreateMakesAFolderUnderAFreeName)
{
    // The name is taken by a file, not by a folder. Both kinds share one set of names on disk, so
    // the new folder has to move on to "Copy of New".
    ASSERT_TRUE(Write(Disk("p/New"), "a file"));
    C_KVDataFolderInfo record = Folder("/p/New/");
    ASSERT_EQ(m_vault->Req_CREATE(1, &record), KVNET_OK);
    EXPECT_EQ(record.GetName(), "Copy of New");
    EXPECT_EQ(record.GetDisplayInfo()->GetCaption(), "Copy of New");
    EXPECT_TRUE(QFileInfo(Disk("p/Copy of New")).isDir());
    EXPECT_EQ(
        record.GetDateLastModif(), QFileInfo(Disk("p/Copy of New")).lastModified().toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(record.GetSize(), 0u);
    EXPECT_TRUE(record.GetAttribute(KVATTRIBUTE_WRITE));
    EXPECT_FALSE(record.GetAttribute(KVATTRIBUTE_READ));

    C_KVDataFolderInfo orphan = Folder("/missing/New/");
    // Only the last folder of the path is created. Where Req_PUT makes the missing parents,
    // Req_CREATE fails and leaves no part of the path behind.
    EXPECT_EQ(m_vault->Req_CREATE(1, &orphan), KVNET_LOCAL_FS_FAILURE);
    EXPECT_FALSE(QFileInfo::exists(Disk("missing")));
    C_KVDataFileInfo file = File("/p/file");
    EXPECT_EQ(m_vault->Req_CREATE(1, &file), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_CREATE(1, nullptr), KVNET_BAD_PARAMETER);
    C_KVDataFolderInfo outside = Folder("/../escaped/");
    EXPECT_EQ(m_vault->Req_CREATE(1, &outside), KVNET_BAD_PARAMETER);
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("escaped")));

    // Directly in the file system's root, never.
    auto whole = MakeVault("/");
    // With "/" as the vault's root this folder would lie at the top of the real file system. The
    // result differs from the KVNET_LOCAL_FS_FAILURE of a folder that could not be made, so it
    // shows a refusal and not just missing rights.
    C_KVDataFolderInfo atTop = Folder("/kv-should-not-exist/");
    EXPECT_EQ(whole->Req_CREATE(1, &atTop), KVNET_LINK_NOT_SUPPORTED);
    EXPECT_FALSE(QFileInfo::exists("/kv-should-not-exist"));
}

TEST_F(VaultLocalWrite, CopyAndMoveWriteUnderAFreeNameAndMoveRemovesTheSource)
{
    ASSERT_TRUE(Write(Disk("src/report.txt"), "report"));
    ASSERT_TRUE(Write(Disk("dst/report.txt"), "already"));
    C_KVDataFileInfo source = File("/src/report.txt");
    C_KVDataFileInfo target = File("/dst/report.txt");
    // Set beforehand, so that the check after the copy proves the bit was cleared and not merely
    // never set.
    target.SetAttribute(KVATTRIBUTE_READ, true);
    ASSERT_EQ(m_vault->Req_COPY(1, &source, &target, false), KVNET_OK);
    EXPECT_EQ(target.GetName(), "Copy of report.txt");
    EXPECT_EQ(Read(Disk("dst/Copy of report.txt")), "report");
    EXPECT_EQ(Read(Disk("dst/report.txt")), "already");
    EXPECT_EQ(Read(Disk("src/report.txt")), "report");
    EXPECT_TRUE(target.GetAttribute(KVATTRIBUTE_WRITE));
    EXPECT_FALSE(target.GetAttribute(KVATTRIBUTE_READ));
    EXPECT_EQ(target.GetDateLastModif(),
        QFileInfo(Disk("dst/Copy of report.txt")).lastModified().toString("yyyy-MM-dd hh:mm:ss"));

    // A record as the listing gives it carries the read bit: it is not moved.
    C_KVDataFileInfo listed = File("/src/report.txt");
    listed.SetAttribute(KVATTRIBUTE_READ, true);
    C_KVDataFileInfo moved = File("/dst/moved.txt");
    EXPECT_EQ(m_vault->Req_MOVE(1, &listed, &moved), KVNET_SYSTEM_DELETE_REFUSED);
    EXPECT_EQ(Read(Disk("src/report.txt")), "report");
    // This record has the same path as the refused one but no read bit, so the bit alone decides
    // whether the file may be moved.
    ASSERT_EQ(m_vault->Req_MOVE(1, &source, &moved), KVNET_OK);
    EXPECT_EQ(Read(Disk("dst/moved.txt")), "report");
    EXPECT_FALSE(QFileInfo::exists(Disk("src/report.txt")));
    EXPECT_EQ(m_vault->Req_MOVE(1, nullptr, &moved), KVNET_BAD_PARAMETER);
    C_KVDataFolderInfo folder = Folder("/src/");
    EXPECT_EQ(m_vault->Req_MOVE(1, &folder, &moved), KVNET_BAD_PARAMETER);
}

TEST_F(VaultLocalWrite, CopyRefusesWhatItCannotOrMustNotDo)
{
    ASSERT_TRUE(Write(Disk("c/report.txt.bak"), "bak"));
    C_KVDataFileInfo backup = File("/c/report.txt.bak");
    C_KVDataFileInfo shorter = File("/c/report.txt");
    // The target's path is the beginning of the source's: without ".bak", /c/report.txt.bak is
    // /c/report.txt. Such a pair is refused although the target's name is free, and the folder
    // stays as it was.
    EXPECT_EQ(m_vault->Req_COPY(1, &backup, &shorter, false), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Entries(Disk("c")), QStringList({ "report.txt.bak" }));

    C_KVDataFileInfo missing = File("/c/none.txt");
    C_KVDataFileInfo target = File("/c/copy.txt");
    // A source that cannot be read must not leave an empty copy.txt behind, which the listing
    // below would show.
    EXPECT_EQ(m_vault->Req_COPY(1, &missing, &target, true), KVNET_LOCAL_COPY_FAILED);
    EXPECT_EQ(Entries(Disk("c")), QStringList({ "report.txt.bak" }));

    C_KVDataFolderInfo folder = Folder("/c/");
    EXPECT_EQ(m_vault->Req_COPY(1, &folder, &target, false), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_COPY(1, &backup, nullptr, false), KVNET_BAD_PARAMETER);

    ASSERT_TRUE(Write(m_home.Sub("secret.txt"), "secret"));
    C_KVDataFileInfo outsideSource = File("/../secret.txt");
    // The path leads to secret.txt, which does exist beside the root, so the refusal comes from
    // the path and not from a missing file. Both ends need the check: an outside source would
    // bring a foreign file into the vault, an outside target would write beside it.
    EXPECT_EQ(m_vault->Req_COPY(1, &outsideSource, &target, false), KVNET_BAD_PARAMETER);
    C_KVDataFileInfo outsideTarget = File("/../stolen.txt");
    EXPECT_EQ(m_vault->Req_COPY(1, &backup, &outsideTarget, false), KVNET_BAD_PARAMETER);
    EXPECT_FALSE(QFileInfo::exists(m_home.Sub("stolen.txt")));
    EXPECT_EQ(Entries(Disk("c")), QStringList({ "report.txt.bak" }));
}

TEST_F(VaultLocalWrite, RenameNeverReplacesAndNeverLeavesTheFolder)
{
    ASSERT_TRUE(Write(Disk("r/old.txt"), "old"));
    ASSERT_TRUE(Write(Disk("r/taken.txt"), "taken"));
    C_KVDataFileInfo source = File("/r/old.txt");
    C_KVDataFileInfo taken = File("/r/taken.txt");
    // Where a copy moves on to a free name, a rename to a taken name fails and both files keep
    // their content. The caller asked for this very name and would otherwise get another one.
    EXPECT_EQ(m_vault->Req_RENAME(1, &source, &taken), KVNET_LOCAL_RENAME_FAILED);
    EXPECT_EQ(Read(Disk("r/old.txt")), "old");
    EXPECT_EQ(Read(Disk("r/taken.txt")), "taken");

    // Only the name of the second record counts. Its folder /elsewhere/ is ignored, and the file
    // stays in r under the new name.
    C_KVDataFileInfo fresh = File("/elsewhere/new name.txt");
    ASSERT_EQ(m_vault->Req_RENAME(1, &source, &fresh), KVNET_OK);
    EXPECT_EQ(fresh.GetName(), "new name.txt");
    EXPECT_EQ(Read(Disk("r/new name.txt")), "old");
    EXPECT_FALSE(QFileInfo::exists(Disk("r/old.txt")));

    C_KVDataFileInfo lost = File("/gone/x.txt");
    C_KVDataFileInfo other = File("/gone/y.txt");
    // Nothing of /gone/ exists. This gives KVNET_LOCAL_FS_FAILURE, so a caller can tell it from
    // the KVNET_LOCAL_RENAME_FAILED of a taken name.
    EXPECT_EQ(m_vault->Req_RENAME(1, &lost, &other), KVNET_LOCAL_FS_FAILURE);
    EXPECT_EQ(m_vault->Req_RENAME(1, &lost, nullptr), KVNET_BAD_PARAMETER);
    C_KVDataFolderInfo folder = Folder("/r/");
    EXPECT_EQ(m_vault->Req_RENAME(1, &folder, &other), KVNET_BAD_PARAMETER);

    C_KVDataFileInfo current = File("/r/new name.txt");
    C_KVDataFileInfo climbing = File("/r/x");
    // As with a put, the name itself can climb: ".." in /r/ would mean the root. The file stays
    // where it is.
    climbing.SetName("..");
    EXPECT_EQ(m_vault->Req_RENAME(1, &current, &climbing), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Entries(Disk("r")), QStringList({ "new name.txt", "taken.txt" }));
}

TEST_F(VaultLocalWrite, DeleteGivesOneResultPerItem)
{
    ASSERT_TRUE(Write(Disk("d/file.txt"), "x"));
    ASSERT_TRUE(QDir().mkpath(Disk("d/folder")));
    C_KVDataFileInfo file = File("/d/file.txt");
    C_KVDataFolderInfo folder = Folder("/d/folder/");
    C_KVDataFileInfo missing = File("/d/missing.txt");
    C_KVVaultResult results;
    // The results stand at the index of their item, and a null pointer takes a place too, so four
    // items give four results. A folder record in the list does not stop the run: the item after
    // it gets a result of its own. As the four differ, the call as a whole returns KVNET_FAILURE.
    EXPECT_EQ(m_vault->Req_DELETE(1, { &file, &folder, &missing, nullptr }, true, &results), KVNET_FAILURE);
    ASSERT_EQ(results.count(), 4u);
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(1), KVNET_BAD_PARAMETER);
    EXPECT_EQ(results.getResult(2), KVNET_LOCAL_DELETE_FAILED);
    EXPECT_EQ(results.getResult(3), KVNET_FAILURE);
    // No trash: gone for good, and the folder record left its folder alone.
    EXPECT_EQ(Entries(Disk("d")), QStringList({ "folder" }));

    ASSERT_TRUE(Write(Disk("d/one"), "1"));
    ASSERT_TRUE(Write(Disk("d/two"), "2"));
    C_KVDataFileInfo one = File("/d/one");
    C_KVDataFileInfo two = File("/d/two");
    C_KVVaultResult single;
    EXPECT_EQ(m_vault->Req_DELETE(1, { &one, &two }, false, &single), KVNET_OK);
    EXPECT_TRUE(single.isOk());
}

TEST_F(VaultLocalWrite, DeleteStopsAtAMissingFolderAndNeverLeavesTheRoot)
{
    ASSERT_TRUE(Write(Disk("d/first"), "1"));
    ASSERT_TRUE(Write(Disk("d/third"), "3"));
    C_KVDataFileInfo first = File("/d/first");
    C_KVDataFileInfo second = File("/nowhere/second");
    C_KVDataFileInfo third = File("/d/third");
    C_KVVaultResult results;
    // The missing folder /nowhere/ ends the run. The first file is already deleted and stays so,
    // the third is not tried and keeps the failure it started with. The returned code is the
    // reason for the stop, so a caller has to look at the single results to learn what is gone.
    EXPECT_EQ(m_vault->Req_DELETE(1, { &first, &second, &third }, false, &results), KVNET_LOCAL_FS_FAILURE);
    EXPECT_EQ(results.getResult(0), KVNET_OK);
    EXPECT_EQ(results.getResult(2), KVNET_FAILURE);
    EXPECT_FALSE(QFileInfo::exists(Disk("d/first")));
    EXPECT_TRUE(QFileInfo::exists(Disk("d/third")));

    ASSERT_TRUE(Write(m_home.Sub("keep.txt"), "keep"));
    C_KVDataFileInfo outside = File("/../keep.txt");
    C_KVVaultResult refused;
    EXPECT_EQ(m_vault->Req_DELETE(1, { &outside }, false, &refused), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Read(m_home.Sub("keep.txt")), "keep");

    C_KVReportCapture capture;
    // Without a list to write the results to, no item is touched. The third file, spared by the
    // stop above, is still there afterwards.
    EXPECT_EQ(m_vault->Req_DELETE(1, { &third }, false, nullptr), KVNET_FAILURE);
    EXPECT_TRUE(capture.Contains("C_KVVaultLocal::Req_DELETE() : par_result == NULL"));
    EXPECT_TRUE(QFileInfo::exists(Disk("d/third")));
}

TEST_F(VaultLocalWrite, SpecialNamesSurviveCopyRenameAndDelete)
{
    for (const QString& name : SpecialNames()) {
        // Each file holds its own name as content. With equal contents, a mix-up between two
        // special names would go unnoticed.
        ASSERT_TRUE(Write(Disk("s/" + name), name.toUtf8()));
        C_KVDataFileInfo source = File("/s/" + name);
        C_KVDataFileInfo copy = File("/t/" + name);
        ASSERT_TRUE(QDir().mkpath(Disk("t")));
        ASSERT_EQ(m_vault->Req_COPY(1, &source, &copy, false), KVNET_OK) << name.toStdString();
        EXPECT_EQ(Read(Disk("t/" + name)), name.toUtf8());
        C_KVDataFileInfo renamed = File("/t/renamed " + name);
        // The copy's record serves as the source of the rename, so it has to name the file that
        // was really written.
        ASSERT_EQ(m_vault->Req_RENAME(1, &copy, &renamed), KVNET_OK);
        EXPECT_EQ(Read(Disk("t/renamed " + name)), name.toUtf8());
        C_KVVaultResult results;
        // Both files go in each round. The next copy then finds its name free in t, and the two
        // folders are empty at the end.
        ASSERT_EQ(m_vault->Req_DELETE(1, { &renamed, &source }, false, &results), KVNET_OK);
    }
    EXPECT_EQ(Entries(Disk("s")), QStringList());
    EXPECT_EQ(Entries(Disk("t")), QStringList());
}

} // namespace
