// The local disk vault's listings, child counts, volume figures, existence and size queries, and its
// place on the command bus, on real trees in a temporary HOME.
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVVaultRemoteConfig.h"
#include "data/I_KVChildInfo.h"
#include "foundation/KVCommandID.h"
#include "platform/I_KVVolumeTable.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/vault/KVLocalVaultTestKit.h"
#include "vault/C_KVLocalLister.h"
#include "vault/C_KVLocalPaths.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

using namespace kvlocal;

namespace {

// Starts from the struct's defaults (depth 1, sorted, no filter), so a test states only the option
// it is about.
s_KVLISTOptions Options(bool withHidden = false)
{
    s_KVLISTOptions options;
    options.withHidden = withHidden;
    return options;
}

class VaultLocalListing : public LocalVaultTest
{
protected:
    // files a.txt (10 bytes), run.sh (executable), .dot, folder sub/ with one file, links.
    void MakeTree()
    {
        ASSERT_TRUE(Write(Disk("a.txt"), "0123456789"));
        ASSERT_TRUE(Write(Disk("run.sh"), "#!/bin/sh\n"));
        ASSERT_TRUE(QFile::setPermissions(Disk("run.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(Write(Disk(".dot"), "x"));
        ASSERT_TRUE(Write(Disk("sub/inner.txt"), "abc"));
        // QFile::link takes the target first and the link's name second. The last of the three
        // targets is never created, which gives a link that leads nowhere.
        ASSERT_TRUE(QFile::link(Disk("a.txt"), Disk("link-to-file")));
        ASSERT_TRUE(QFile::link(Disk("sub"), Disk("link-to-folder")));
        ASSERT_TRUE(QFile::link(Disk("nowhere"), Disk("dangling")));
    }
};

// Only three of the seven top entries may come back: .dot is hidden and the three links are
// dropped, even those whose target exists. Expected sizes, dates and permissions are read back
// from the disk with QFileInfo instead of being written down, so the test holds whatever the clock
// and umask give.
TEST_F(VaultLocalListing, ListsFilesAndFoldersWithTheirFieldsAndNeverALink)
{
    MakeTree();
    C_KVDataFolderInfo top = Folder("/");
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, Options()), KVNET_OK);
    auto records = Records(out);
    QStringList names;
    for (const auto& record : records)
        names << dynamic_cast<C_KVDataWithName*>(record.get())->GetName();
    // Sorted here because this test is about which records come back; their order has a test of
    // its own.
    names.sort();
    EXPECT_EQ(names, QStringList({ "a.txt", "run.sh", "sub" }));

    for (const auto& record : records) {
        auto* named = dynamic_cast<C_KVDataWithName*>(record.get());
        EXPECT_EQ(record->GetVaultID(), kVault);
        EXPECT_EQ(record->GetApplicationData(), "app");
        EXPECT_FALSE(record->GetAttribute(KVATTRIBUTE_HIDDEN));
        if (named->GetName() == "sub") {
            EXPECT_EQ(record->GetType(), KVTYPE_FOLDER);
            // A folder's absolute name ends in a slash and a file's does not. Folder records also
            // carry no date and a size of 0.
            EXPECT_EQ(named->GetAbsoluteName(), "/sub/");
            EXPECT_TRUE(record->GetDateLastModif().isEmpty());
            EXPECT_EQ(record->GetSize(), 0u);
            continue;
        }
        // Permissions are read through C_KVDataFileInfo, hence the cast; it also proves that a
        // non-folder entry is a file record.
        auto* file = dynamic_cast<C_KVDataFileInfo*>(record.get());
        ASSERT_NE(file, nullptr);
        const QString disk = Disk(named->GetName());
        EXPECT_EQ(named->GetAbsoluteName(), "/" + named->GetName());
        EXPECT_EQ(record->GetSize(), static_cast<uint64_t>(QFileInfo(disk).size()));
        EXPECT_EQ(record->GetDateLastModif(), QFileInfo(disk).lastModified().toString("yyyy-MM-dd hh:mm:ss"));
        EXPECT_EQ(file->GetPermissions(), QFileInfo(disk).permissions());
        EXPECT_TRUE(record->GetAttribute(KVATTRIBUTE_READ));
        EXPECT_TRUE(record->GetAttribute(KVATTRIBUTE_WRITE));
        // MakeTree gives the execute bit to run.sh alone, so the attribute must be set there and
        // clear on a.txt.
        EXPECT_EQ(record->GetAttribute(KVATTRIBUTE_EXECUTABLE), named->GetName() == "run.sh");
    }

    // A listing of a subfolder names its records below it.
    C_KVDataFolderInfo sub = Folder("/sub/");
    out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &sub, out, Options()), KVNET_OK);
    auto inner = Records(out);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(dynamic_cast<C_KVDataWithName*>(inner.at(0).get())->GetAbsoluteName(), "/sub/inner.txt");
}

// The file has read bits but no write bit. Such bits do not hold back a privileged user, so the
// listing runs through RunBoundByPermissions, and the test is skipped when that reports it could
// not run the code.
TEST_F(VaultLocalListing, ANotWritableFileIsMarkedReadOnly)
{
    ASSERT_TRUE(Write(Disk("locked.txt"), "x"));
    ASSERT_TRUE(QFile::setPermissions(Disk("locked.txt"), QFile::ReadOwner | QFile::ReadGroup));
    // Declared outside the lambda so that the records outlive it and are checked only once it is
    // known that the lambda ran.
    std::vector<std::unique_ptr<I_KVDataInfo>> records;
    const bool ran = RunBoundByPermissions([&] {
        C_KVDataFolderInfo top = Folder("/");
        I_KVDataContainer* out = nullptr;
        EXPECT_EQ(m_vault->Req_LIST(1, &top, out, Options()), KVNET_OK);
        records = Records(out);
    });
    if (!ran)
        GTEST_SKIP() << "permission bits cannot be made to bind here";
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.at(0)->GetAttribute(KVATTRIBUTE_READONLY));
}

TEST_F(VaultLocalListing, HiddenAndInvisibleItemsShowOnlyWhenAskedForButDesktopIniAlways)
{
    ASSERT_TRUE(Write(Disk(".dotfile"), "x"));
    ASSERT_TRUE(Write(Disk(".dotfolder/x"), "x"));
    ASSERT_TRUE(Write(Disk("seen.txt"), "x"));
    ASSERT_TRUE(Write(Disk("unseen.txt"), "x"));
    ASSERT_TRUE(Write(Disk("Desktop.INI"), "x"));
    ASSERT_TRUE(Write(Disk("unseen-folder/x"), "x"));
    // The file .hidden names, one per line, the entries a file browser should hide. Desktop.INI is
    // put in it on purpose: it must still appear in the plain listing.
    ASSERT_TRUE(Write(Disk(".hidden"), "unseen.txt\nDesktop.INI\nunseen-folder\n"));

    QStringList plain = List("/");
    plain.sort();
    EXPECT_EQ(plain, QStringList({ "Desktop.INI", "seen.txt" }));

    C_KVDataFolderInfo top = Folder("/");
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, Options(true)), KVNET_OK);
    QStringList all;
    for (const auto& record : Records(out)) {
        // With hidden items asked for, the mark matters as well as the presence: .dotfile is
        // marked for its dot, unseen-folder for its line in .hidden, and Desktop.INI is marked too
        // although the plain listing shows it.
        const QString name = dynamic_cast<C_KVDataWithName*>(record.get())->GetName();
        all << name;
        // A folder is marked only when the file browser hides it: its dot does not mark it.
        const bool marked = name != "seen.txt" && name != ".dotfolder";
        EXPECT_EQ(record->GetAttribute(KVATTRIBUTE_HIDDEN), marked) << name.toStdString();
    }
    all.sort();
    EXPECT_EQ(all,
        QStringList({ ".dotfile", ".dotfolder", ".hidden", "Desktop.INI", "seen.txt", "unseen-folder", "unseen.txt" }));
}

// The third argument of List is the result code the listing must give; without it the call is
// expected to succeed. MakeTree leaves two plain files and one folder that a default listing can
// show.
TEST_F(VaultLocalListing, OptionsShapeTheListing)
{
    MakeTree();
    s_KVLISTOptions deep = Options();
    deep.depth = 2;
    // Depth 2 is refused on a folder that exists, while the same option on a missing folder
    // reports the file system failure. A depth check moved ahead of the folder lookup would turn
    // the second answer into the first.
    List("/", deep, KVNET_NOT_SUPPORTED);
    // The folder is looked for first.
    List("/missing/", deep, KVNET_LOCAL_FS_FAILURE);

    s_KVLISTOptions both = Options();
    // The two filters exclude each other, so asking for both is an error and not an empty listing.
    both.filesOnly = both.foldersOnly = true;
    List("/", both, KVNET_BAD_PARAMETER);

    s_KVLISTOptions files = Options();
    files.filesOnly = true;
    EXPECT_EQ(List("/", files), QStringList({ "a.txt", "run.sh" }));
    s_KVLISTOptions folders = Options();
    folders.foldersOnly = true;
    EXPECT_EQ(List("/", folders), QStringList({ "sub" }));

    s_KVLISTOptions first = Options();
    first.firstOnly = true;
    EXPECT_EQ(List("/", first).size(), 1);
    ASSERT_TRUE(QDir().mkpath(Disk("empty")));
    // A hidden file must not count as the first entry: the folder is not empty on disk, yet the
    // listing is.
    ASSERT_TRUE(Write(Disk("empty/.only-hidden"), "x"));
    EXPECT_EQ(List("/empty/", first), QStringList());

    // Folder listings are sorted whatever the option says.
    s_KVLISTOptions unsorted = Options();
    unsorted.sort = false;
    // The list is compared as it comes, without sorting it first, so this line checks the order
    // too.
    EXPECT_EQ(List("/", unsorted), QStringList({ "a.txt", "empty", "run.sh", "sub" }));
}

// Refusals must leave the caller's container pointer null and put the reason in the report, which
// the capture collects from its creation on.
TEST_F(VaultLocalListing, BadRecordsAreRefused)
{
    C_KVReportCapture capture;
    I_KVDataContainer* out = nullptr;
    EXPECT_EQ(m_vault->Req_LIST(1, nullptr, out, Options()), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("   -Error-C_KVVaultLocal::Req_LIST() > data info is NULL"));
    C_KVDataFileInfo file = File("/a.txt");
    EXPECT_EQ(m_vault->Req_LIST(1, &file, out, Options()), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(capture.Contains("C_KVVaultLocal::Req_LIST() > cannot list a file"));
    EXPECT_EQ(out, nullptr);
    // A record path from outside never lists a folder above the root.
    ASSERT_TRUE(Write(m_home.Sub("secret/key"), "x"));
    List("/../secret/", Options(), KVNET_BAD_PARAMETER);
    // Going down one level first does not help: sub is level 1, the first .. returns to 0 and the
    // second would go to -1, above the root.
    List("/sub/../../secret/", Options(), KVNET_BAD_PARAMETER);
}

// Names must survive the whole trip from disk to record and back to disk, so after the listing
// each one is also looked up by size and by existence.
TEST_F(VaultLocalListing, NamesWithEverySpecialCharacterComeBackAsTheyAre)
{
    QStringList names = SpecialNames();
    for (const QString& name : names)
        ASSERT_TRUE(Write(Disk(name), name.toUtf8())) << name.toStdString();
    ASSERT_TRUE(QDir().mkpath(Disk("folder \"with\" 'quotes'|")));
    // Hidden items too: one of the names begins with a dot.
    QStringList listed = List("/", Options(true));
    names << "folder \"with\" 'quotes'|";
    names.sort();
    listed.sort();
    EXPECT_EQ(listed, names);
    for (const QString& name : SpecialNames()) {
        C_KVDataFileInfo record = File("/" + name);
        unsigned long long size = 0;
        EXPECT_EQ(m_vault->Req_GETSIZE(1, "/", name, &size, true), KVNET_OK) << name.toStdString();
        EXPECT_EQ(size, static_cast<unsigned long long>(name.toUtf8().size()));
        I_KVDataInfo* found = nullptr;
        EXPECT_EQ(m_vault->Req_EXIST(1, &record, &found), KVNET_OK);
        EXPECT_NE(found, nullptr) << name.toStdString();
        // Req_EXIST hands the record over to the caller. Deleting is also right after a failed
        // expectation, as deleting null does nothing.
        delete found;
    }
}

// The listing is sorted by identifier (case folded first, then with case), whatever order the disk
// gives; names that decode alike (two invalid byte sequences) are both kept as two files.
TEST_F(VaultLocalListing, AListingComesInIdentifierOrderWhateverTheDiskOrder)
{
    // The names are picked to separate possible orders. A and a, or b and B, differ only in case.
    // The characters [ and _ lie between Z and a in code order, so they come before the letters
    // when case is folded to lower and after them when it is folded to upper.
    const QStringList files = { "b", "A", "a", "e", "é", "E.txt", "a b", "a0", "a_", "Zeta", "zeta", "_x", "[y" };
    const QStringList folders = { "B", "a1", "É", "aB" };
    for (const QString& name : files)
        ASSERT_TRUE(Write(Disk(name), "x")) << name.toStdString();
    for (const QString& name : folders)
        ASSERT_TRUE(QDir().mkpath(Disk(name)));
    QStringList expected = files + folders;
    // Folding decides first, and case only breaks ties: A and a fold alike, then A (65) goes
    // before a (97). Folders are not grouped apart from files, so a1 falls among the files' names.
    std::sort(expected.begin(), expected.end(), [](const QString& x, const QString& y) {
        const int folded = QString::compare(x, y, Qt::CaseInsensitive);
        return (folded != 0 ? folded : QString::compare(x, y, Qt::CaseSensitive)) < 0;
    });
    EXPECT_EQ(List("/", Options()), expected);

    const QByteArray folder = QFile::encodeName(Disk("odd"));
    ASSERT_TRUE(QDir().mkpath(Disk("odd")));
    // The bytes 0xff and 0xfe cannot occur in UTF-8 and a QString cannot carry them faithfully, so
    // the files are made with open() on the raw path instead of through Qt.
    for (const char* raw : { "/\xff", "/\xfe" }) {
        const int fd = ::open((folder + raw).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QStringList odd = List("/odd/", Options());
    // Both names decode to the same text. A listing that used the name as a unique key would
    // return one file here and lose the other.
    ASSERT_EQ(odd.size(), 2);
    EXPECT_EQ(odd.at(0), odd.at(1));
}

TEST_F(VaultLocalListing, UnreadableFolderGivesOneAndNoContainer)
{
    ASSERT_TRUE(Write(Disk("closed/x"), "x"));
    // No permission bit is left, so the folder can still be found but not opened.
    ASSERT_TRUE(QFile::setPermissions(Disk("closed"), QFileDevice::Permissions()));
    C_KVReportCapture capture;
    const bool ran = RunBoundByPermissions([&] { List("/closed/", Options(), KVNET_FAILURE); });
    // Permissions come back before the skip below, which returns at once; otherwise a closed
    // folder would stay behind in the temporary tree.
    QFile::setPermissions(Disk("closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!ran)
        GTEST_SKIP() << "permission bits cannot be made to bind here";
    EXPECT_TRUE(capture.Contains("C_KVVaultLocal::Req_LIST() > Impossible d'ouvrir le repertoire " + Disk("closed/")));
}

class VaultLocalCentre : public LocalVaultTest
{
};

// The option EnableListSubVault governs two things together: whether Documents appears in its
// parent's listing and whether its files enter the parent's child count. The files hold 5, 2 and 1
// bytes, so each combination gives a different sum.
TEST_F(VaultLocalCentre, TheUsersFoldersShowInsideTheirParentOnlyWithListSubVault)
{
    // A vault of the whole HOME: its Documents folder is a vault root of its own.
    m_vault = MakeVault(m_home.Path());
    ASSERT_TRUE(Write(m_home.Sub("Documents/letter.txt"), "12345"));
    ASSERT_TRUE(Write(m_home.Sub("plain/file.txt"), "12"));
    ASSERT_TRUE(Write(m_home.Sub("top.txt"), "1"));

    GetAppCenter()->EnableListSubVault(false);
    QStringList names = List("/");
    EXPECT_FALSE(names.contains("Documents"));
    EXPECT_TRUE(names.contains("plain"));
    C_KVDataFolderInfo top = Folder("/");
    I_KVChildInfo* child = nullptr;
    ASSERT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_OK);
    ASSERT_NE(child, nullptr);
    // Without Documents two files remain, plain/file.txt and top.txt, with 2 + 1 = 3 bytes.
    EXPECT_EQ(child->Count(), 2u);
    EXPECT_EQ(child->GetSize(), 3u);
    delete child;

    GetAppCenter()->EnableListSubVault(true);
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, Options()), KVNET_OK);
    bool seen = false;
    for (const auto& record : Records(out)) {
        auto* folder = dynamic_cast<C_KVDataFolderInfo*>(record.get());
        if (folder && folder->GetName() == "Documents") {
            seen = true;
            EXPECT_EQ(folder->IsSpecialFolder(), KVSPECIALFOLDER_MYDOCUMENTS);
            EXPECT_TRUE(folder->GetAttribute(KVATTRIBUTE_WRITE));
        }
    }
    EXPECT_TRUE(seen);
    // The pointer still holds the deleted object's address; it is cleared so that the second call
    // starts as the first did.
    child = nullptr;
    ASSERT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_OK);
    // The letter now counts as well: three files and 5 + 2 + 1 = 8 bytes.
    EXPECT_EQ(child->Count(), 3u);
    EXPECT_EQ(child->GetSize(), 8u);
    delete child;
}

// The same two files are listed with the option absent and then with it set. One is 3 GiB and the
// other a single byte, so the test fixes the effect of the option but not the exact limit.
TEST_F(VaultLocalCentre, BigFilesAreLeftOutOnlyWhenTheCoreOptionSaysSo)
{
    // The cast comes before the shift because 3 << 30 does not fit a 32-bit int. The value is
    // 3221225472 bytes.
    const quint64 big = quint64(3) << 30;
    auto makeBig = [&] {
        QFile file(Disk("big.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Extending the file sets its length without writing 3 GiB of data.
        ASSERT_TRUE(file.resize(static_cast<qint64>(big)));
        ASSERT_TRUE(Write(Disk("small.bin"), "s"));
    };
    makeBig();
    C_KVDataFolderInfo top = Folder("/");
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, Options()), KVNET_OK);
    auto records = Records(out);
    ASSERT_EQ(records.size(), 2u);
    // Listings are sorted, so big.bin comes before small.bin and is record 0. Its size also shows
    // that values above 32 bits are kept whole.
    EXPECT_EQ(records.at(0)->GetSize(), big);

    StartCentre({ R"({"name": "BACKUP_DISCARDBIGFILES", "description": "", "value": true})" });
    // The files are written again after the centre has started with the option on, so the second
    // listing does not depend on what the first part left behind.
    makeBig();
    EXPECT_EQ(List("/"), QStringList({ "small.bin" }));
}

// Volumes mounted inside a listed folder: only those on fixed, non-optical disks are shown.
class C_FakeVolumes : public I_KVVolumeTable
{
public:
    QList<s_Volume> Volumes() const override { return m_volumes; }
    void Add(const QString& mountPoint, bool removable, bool optical)
    {
        s_Volume volume;
        volume.mountPoint = mountPoint;
        volume.removable = removable;
        volume.optical = optical;
        m_volumes.append(volume);
    }

private:
    QList<s_Volume> m_volumes;
};

// Nothing is really mounted: the table alone declares three ordinary folders to be mount points.
// The folder plain is missing from the table and must be listed like any other, while usb and dvd
// drop out for their flags.
TEST_F(VaultLocalListing, RemovableAndOpticalVolumesStayOut)
{
    for (const char* name : { "internal", "usb", "dvd", "plain" })
        ASSERT_TRUE(QDir().mkpath(Disk(name)));
    C_FakeVolumes volumes;
    volumes.Add(Disk("internal/"), false, false);
    volumes.Add(Disk("usb/"), true, false);
    volumes.Add(Disk("dvd/"), true, true);
    SetVolumeTable(&volumes);
    const QStringList names = List("/");
    // The table is a local object and the setter was given its address, so it must be taken out
    // before the test returns. That happens ahead of the expectations.
    SetVolumeTable(nullptr);
    EXPECT_EQ(names, QStringList({ "internal", "plain" }));

    // True means exactly one name below /Volumes/ at the start of the path, with or without a
    // closing slash. Two names, no name, or a Volumes folder elsewhere do not count.
    EXPECT_TRUE(C_KVLocalLister::IsDirectlyInVolumes("/Volumes/Disk/"));
    EXPECT_TRUE(C_KVLocalLister::IsDirectlyInVolumes("/Volumes/file.txt"));
    EXPECT_FALSE(C_KVLocalLister::IsDirectlyInVolumes("/Volumes/Disk/inner"));
    EXPECT_FALSE(C_KVLocalLister::IsDirectlyInVolumes("/Volumes/"));
    EXPECT_FALSE(C_KVLocalLister::IsDirectlyInVolumes("/home/Volumes/x"));
}

// A vault rooted at / has one level more than others. A record without a path lists the drive, and
// the drive, whose name is /, lists the top folder of the disk.
TEST_F(VaultLocalListing, TheWholeFileSystemShowsItsDriveFirst)
{
    m_vault = MakeVault("/");
    EXPECT_EQ(m_vault->GetRoot(), "");
    // Built by hand because the record must have no path at all; the vault ID and application data
    // are set so that the drive can be seen to take them over.
    C_KVDataFolderInfo top;
    top.SetVaultID(kVault);
    top.SetApplicationData("app");
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, Options()), KVNET_OK);
    auto drives = Records(out);
    ASSERT_EQ(drives.size(), 1u);
    auto* drive = dynamic_cast<C_KVDataFolderInfo*>(drives.at(0).get());
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->GetAbsoluteName(), "/");
    EXPECT_TRUE(drive->GetAttribute(KVATTRIBUTE_DRIVE));
    EXPECT_FALSE(drive->GetAttribute(KVATTRIBUTE_DELETE));
    EXPECT_FALSE(drive->GetAttribute(KVATTRIBUTE_RENAME));
    EXPECT_EQ(drive->GetVaultID(), kVault);
    EXPECT_EQ(drive->GetApplicationData(), "app");

    // The mask also applies to the drive record. A mask the drive does not meet gives an empty
    // listing with KVNET_OK, not an error.
    s_KVLISTOptions masked = Options();
    masked.attributeMask = KVATTRIBUTE_READ;
    out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, masked), KVNET_OK);
    EXPECT_EQ(Names(out), QStringList());
    masked.attributeMask = KVATTRIBUTE_DRIVE;
    out = nullptr;
    ASSERT_EQ(m_vault->Req_LIST(1, &top, out, masked), KVNET_OK);
    EXPECT_EQ(Names(out).size(), 1);

    // The drive itself lists the file system's top folder.
    out = nullptr;
    // The record returned by the first listing is passed back in. It belongs to drives, which
    // therefore has to stay alive up to this call.
    ASSERT_EQ(m_vault->Req_LIST(1, drive, out, Options()), KVNET_OK);
    const QStringList names = Names(out);
    // The path is made canonical because listings leave links out, and the temporary folder may be
    // reached through one. For /tmp/abc, section 1 of the split at slashes is tmp, as section 0 is
    // the empty text before the first slash.
    EXPECT_TRUE(names.contains(QFileInfo(m_home.Path()).canonicalFilePath().section('/', 1, 1)));

    // Neither counts nor figures exist for the whole file system.
    I_KVChildInfo* child = nullptr;
    EXPECT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_BAD_PARAMETER);
    EXPECT_EQ(child, nullptr);
    unsigned long long used = 0;
    unsigned long long total = 0;
    EXPECT_EQ(m_vault->Req_INFO(1, &used, &total), KVNET_NOT_SUPPORTED);
    bool empty = false;
    EXPECT_EQ(m_vault->Req_IS_EMPTY(empty), KVNET_OK);
    // The whole file system is reported as empty, with KVNET_OK; the flag started as false, so the
    // call did write it.
    EXPECT_TRUE(empty);
}

class VaultLocalChildInfo : public LocalVaultTest
{
};

// Each file's size is a different number of digits, so a wrong sum tells which file was missed: 1
// + 2 + 3 = 6 bytes without the hidden file and 10 with it. Folders, empty ones included, add
// nothing to the count.
TEST_F(VaultLocalChildInfo, CountsTheFilesOfTheWholeTree)
{
    ASSERT_TRUE(Write(Disk("a"), "1"));
    ASSERT_TRUE(Write(Disk("d1/b"), "22"));
    ASSERT_TRUE(Write(Disk("d1/d2/c"), "333"));
    ASSERT_TRUE(Write(Disk("d1/d2/.hidden-file"), "4444"));
    ASSERT_TRUE(QDir().mkpath(Disk("d3/empty")));
    C_KVDataFolderInfo top = Folder("/");
    I_KVChildInfo* child = nullptr;
    ASSERT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_OK);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Count(), 3u);
    EXPECT_EQ(child->GetSize(), 6u);
    delete child;

    child = nullptr;
    ASSERT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, true, false), KVNET_OK);
    EXPECT_EQ(child->Count(), 4u);
    EXPECT_EQ(child->GetSize(), 10u);
    delete child;

    C_KVDataFileInfo file = File("/a");
    // Three separate refusals: a file record instead of a folder, no place for the result, and no
    // folder.
    EXPECT_EQ(m_vault->Req_GETCHILDINFO(1, &file, &child, false, false), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_GETCHILDINFO(1, &top, nullptr, false, false), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_GETCHILDINFO(1, nullptr, &child, false, false), KVNET_BAD_PARAMETER);
}

// The closed folder is two levels down and open/a can be read, yet no partial count may come back:
// the failure has to travel up through the recursion and leave the output null.
TEST_F(VaultLocalChildInfo, AnUnreadableSubfolderFailsTheWholeCount)
{
    ASSERT_TRUE(Write(Disk("open/a"), "1"));
    ASSERT_TRUE(Write(Disk("open/closed/b"), "2"));
    ASSERT_TRUE(QFile::setPermissions(Disk("open/closed"), QFileDevice::Permissions()));
    I_KVChildInfo* child = nullptr;
    const bool ran = RunBoundByPermissions([&] {
        C_KVDataFolderInfo top = Folder("/");
        EXPECT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_FAILURE);
    });
    QFile::setPermissions(Disk("open/closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!ran)
        GTEST_SKIP() << "permission bits cannot be made to bind here";
    EXPECT_EQ(child, nullptr);
}

// Sends the stop on the bus from inside the calculation of the named folder, as the selection's
// calculation does when it is cancelled, and waits until the vault has seen it.
class C_StoppedVault : public C_KVVaultLocal
{
public:
    // The recursion comes back through this virtual method for subfolders, which lets the test
    // step in at one chosen folder. The base class runs afterwards, with the stop already raised,
    // and has to notice it by itself.
    e_KVNetResult RecursiveGETCHILDINFO(uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out,
        bool withHidden, bool withSystem) override
    {
        auto* named = dynamic_cast<const C_KVDataWithName*>(folder);
        if (named && named->GetName() == m_stopAt) {
            C_KVCommand stop(CMD_TOOL_CANCEL_LOCAL_VAULT);
            stop.SetCancel(1);
            GetAppCenter()->GetCmdSwitch()->SendCommand(&stop);
            // Waiting here removes the race between the bus and the calculation. If the stop never
            // arrives, m_seen stays false and the test fails on that instead of on a puzzling
            // result code.
            m_seen = kvcentre::WaitUntil([this] { return IsStopRaised(); });
        }
        ++m_calls;
        return C_KVVaultLocal::RecursiveGETCHILDINFO(transaction, folder, out, withHidden, withSystem);
    }

    QString m_stopAt;
    bool m_seen = false;
    std::atomic<int> m_calls { 0 };
};

// The stop is sent on reaching b, one of three sibling folders, so it falls inside a running
// calculation. Afterwards the flag must be down again, or the next calculation on the same vault
// would end at once.
TEST_F(VaultLocalChildInfo, AStopOnTheBusEndsTheCalculationAndIsClearedAfterwards)
{
    ASSERT_TRUE(Write(Disk("a/x"), "1"));
    ASSERT_TRUE(Write(Disk("b/x"), "1"));
    ASSERT_TRUE(Write(Disk("c/x"), "1"));
    // Created here and not by the fixture, because the overriding subclass is needed; Init
    // therefore has to be called by hand.
    C_StoppedVault vault;
    C_KVVaultLocalConfig config(m_root);
    ASSERT_TRUE(vault.Init(&config));
    vault.m_stopAt = "b";
    C_KVDataFolderInfo top = Folder("/");
    I_KVChildInfo* child = nullptr;
    EXPECT_EQ(vault.Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_CANCELLED);
    EXPECT_TRUE(vault.m_seen);
    EXPECT_EQ(child, nullptr);
    EXPECT_FALSE(vault.IsStopRaised());

    // The next calculation runs whole.
    vault.m_stopAt = "no such folder";
    ASSERT_EQ(vault.Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_OK);
    EXPECT_EQ(child->Count(), 3u);
    delete child;
}

TEST_F(VaultLocalChildInfo, AStopWhileNothingIsCalculatedDoesNotEndTheNextCalculation)
{
    ASSERT_TRUE(Write(Disk("a/x"), "1"));
    C_KVCommand stop(CMD_TOOL_CANCEL_LOCAL_VAULT);
    stop.SetCancel(1);
    // The command is handed to the vault directly, not through the bus, so the flag can be checked
    // at once without waiting. The vault accepts the stop but does not keep it for later.
    EXPECT_TRUE(m_vault->ReceiveCommand(&stop));
    EXPECT_FALSE(m_vault->IsStopRaised());
    // Without the cancel flag the command stops nothing either.
    C_KVCommand plain(CMD_TOOL_CANCEL_LOCAL_VAULT);
    EXPECT_TRUE(m_vault->ReceiveCommand(&plain));
    // A null command is not accepted, unlike the two above.
    EXPECT_FALSE(m_vault->ReceiveCommand(nullptr));

    C_KVDataFolderInfo top = Folder("/");
    I_KVChildInfo* child = nullptr;
    ASSERT_EQ(m_vault->Req_GETCHILDINFO(1, &top, &child, false, false), KVNET_OK);
    EXPECT_EQ(child->Count(), 1u);
    delete child;
}

// The recorder listens to the same command as the vaults. Once it has counted the stop, the bus
// has delivered it, and a destroyed vault still registered would have been open to a call on freed
// memory.
TEST_F(VaultLocalChildInfo, ADestroyedVaultHasLeftTheBus)
{
    I_KVCommandSwitch* bus = GetAppCenter()->GetCmdSwitch();
    C_KVCommandRecorder flush;
    ASSERT_TRUE(bus->AddReceive(&flush, KVSWITCH_PRIORITY_NORMAL));
    ASSERT_TRUE(bus->RegisterCommandID(CMD_TOOL_CANCEL_LOCAL_VAULT, &flush));
    {
        auto vault = MakeVault(m_root);
        // Registered: a second receiver of the same object is refused.
        EXPECT_FALSE(bus->AddReceive(vault.get(), KVSWITCH_PRIORITY_NORMAL));
    }
    // The fixture's own vault goes too, so that neither of the two exists when the stop is sent.
    m_vault.reset();
    C_KVCommand stop(CMD_TOOL_CANCEL_LOCAL_VAULT);
    stop.SetCancel(1);
    ASSERT_TRUE(bus->SendCommand(&stop));
    EXPECT_TRUE(kvcentre::WaitUntil([&] { return flush.Count() == 1; }));
    // The recorder is a local object and has to leave the bus before it goes out of scope.
    bus->RemoveReceive(&flush);
}

class VaultLocalInformation : public LocalVaultTest
{
};

// Covers the state before Init, the configurations Init takes or refuses, and the requests this
// vault turns down. The object is reused throughout, so each accepted Init must replace the
// previous root.
TEST_F(VaultLocalInformation, InitCapabilitiesAndTheOperationsTheVaultDoesNotOffer)
{
    C_KVVaultLocal vault;
    EXPECT_EQ(vault.GetType(), 100);
    EXPECT_EQ(vault.GetVaultID(), 0);
    C_KVVaultRemoteConfig remote(QStringLiteral("/"));
    EXPECT_FALSE(vault.Init(&remote));
    EXPECT_FALSE(vault.Init(nullptr));
    EXPECT_EQ(vault.GetRoot(), "");
    // The kept root either is empty or ends in a slash, so a relative path can be appended
    // directly. Both / and the empty text become the empty root, which stands for the whole file
    // system.
    const struct {
        QString root;
        QString kept;
    } roots[] = { { "/", "" }, { "", "" }, { "/data", "/data/" }, { "/data/", "/data/" } };
    for (const auto& root : roots) {
        C_KVVaultLocalConfig config(root.root);
        EXPECT_TRUE(vault.Init(&config));
        EXPECT_EQ(vault.GetRoot(), root.kept) << root.root.toStdString();
    }
    vault.SetVaultID(100004);
    EXPECT_EQ(vault.GetVaultID(), 100004);
    EXPECT_TRUE(vault.Shut());

    for (int cap = 0; cap <= 16; ++cap)
        EXPECT_EQ(vault.GetVaultCapability(static_cast<e_KVVaultCap>(cap)), ((0x35B >> cap) & 1) != 0 && cap <= 9)
            << cap;

    QString link = "untouched";
    QString second = "untouched";
    EXPECT_EQ(vault.Req_LINK_CREATE(1, { "a" }, { "b" }, link, second, "c", true), KVNET_LINK_NOT_SUPPORTED);
    EXPECT_EQ(link, "untouched");
    EXPECT_EQ(vault.Req_LINK_UPDATE(1, "h", "t", false), KVNET_LINK_NOT_SUPPORTED);
    EXPECT_EQ(vault.Req_EMPTY_TRASH(1), KVNET_NOT_SUPPORTED);
    // An empty list and a null result object still give KVNET_NOT_SUPPORTED, not a complaint about
    // the arguments.
    EXPECT_EQ(vault.Req_RESTORE_TRASH(1, {}, nullptr), KVNET_NOT_SUPPORTED);
    EXPECT_EQ(vault.Req_EXIST_LIST(1, {}, nullptr), KVNET_NOT_SUPPORTED);
}

TEST_F(VaultLocalInformation, VolumeFiguresSizesAndExistence)
{
    unsigned long long used = 0;
    unsigned long long total = 0;
    EXPECT_EQ(m_vault->Req_INFO(1, nullptr, &total), KVNET_BAD_PARAMETER);
    ASSERT_EQ(m_vault->Req_INFO(1, &used, &total), KVNET_OK);
    EXPECT_GT(total, 0u);
    EXPECT_LE(used, total);
    auto shortRoot = MakeVault("/a");
    EXPECT_EQ(shortRoot->Req_INFO(1, &used, &total), KVNET_BAD_PARAMETER);

    // The flag starts as true and is expected to become false, then the other way round, so a call
    // that wrote nothing would fail either check. A root that does not exist counts as empty and
    // is not an error.
    bool empty = true;
    EXPECT_EQ(m_vault->Req_IS_EMPTY(empty), KVNET_OK);
    EXPECT_FALSE(empty);
    auto missing = MakeVault(m_home.Sub("no-such-root"));
    EXPECT_EQ(missing->Req_IS_EMPTY(empty), KVNET_OK);
    EXPECT_TRUE(empty);

    ASSERT_TRUE(Write(Disk("d/ten.txt"), "0123456789"));
    unsigned long long size = 0;
    EXPECT_EQ(m_vault->Req_GETSIZE(1, "/d/", "ten.txt", &size, true), KVNET_OK);
    EXPECT_EQ(size, 10u);
    // The two lookups treat a missing file differently: Req_GETSIZE answers KVNET_ITEM_MISSING,
    // while Req_EXIST below answers KVNET_OK with a null record.
    EXPECT_EQ(m_vault->Req_GETSIZE(1, "/d/", "none.txt", &size, true), KVNET_ITEM_MISSING);
    EXPECT_EQ(m_vault->Req_GETSIZE(1, "/d/", "ten.txt", nullptr, true), KVNET_BAD_PARAMETER);

    // The value 1 is no usable address; it is there so that the null expected below can only have
    // been written by the call. It must not be followed or deleted.
    I_KVDataInfo* found = reinterpret_cast<I_KVDataInfo*>(1);
    C_KVDataFileInfo absent = File("/d/none.txt");
    EXPECT_EQ(m_vault->Req_EXIST(1, &absent, &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);

    C_KVDataFileInfo ten = File("/d/ten.txt");
    ASSERT_EQ(m_vault->Req_EXIST(1, &ten, &found), KVNET_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSize(), 10u);
    EXPECT_EQ(found->GetDateLastModif(), QFileInfo(Disk("d/ten.txt")).lastModified().toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(found->GetType(), KVTYPE_FILE);
    delete found;

    // A file record does not find a folder, nor a folder record a file.
    C_KVDataFileInfo folderAsFile = File("/d");
    EXPECT_EQ(m_vault->Req_EXIST(1, &folderAsFile, &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);
    C_KVDataFolderInfo folder = Folder("/d/");
    ASSERT_EQ(m_vault->Req_EXIST(1, &folder, &found), KVNET_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetSize(), 0u);
    delete found;

    EXPECT_EQ(m_vault->Req_EXIST(1, &ten, nullptr), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_EXIST(1, nullptr, &found), KVNET_BAD_PARAMETER);
    // Nothing above the root is ever looked at.
    ASSERT_TRUE(Write(m_home.Sub("outside.txt"), "x"));
    // The file exists one level above the root, so a lookup that followed the path would find it.
    // KVNET_BAD_PARAMETER shows that the text was refused first.
    C_KVDataFileInfo outside = File("/../outside.txt");
    EXPECT_EQ(m_vault->Req_EXIST(1, &outside, &found), KVNET_BAD_PARAMETER);
    EXPECT_EQ(m_vault->Req_GETSIZE(1, "/../", "outside.txt", &size, true), KVNET_BAD_PARAMETER);
}

// Record paths are resolved as text, so these roots and files need not exist. The second half
// checks single names, which may not be empty, be a dot entry, or hold a slash or a NUL.
TEST(VaultLocalPaths, RecordTextsStayInsideTheRoot)
{
    // Doubled slashes collapse, a closing slash stays, and .. removes the name before it: a, b,
    // then .. and c give /r/a/c. In /a/../../b the first .. uses up a and the second would leave
    // the root, so it is refused. Dots inside a name, as in ..a, are ordinary characters.
    const struct {
        QString root;
        QString text;
        bool ok;
        QString disk;
    } cases[] = {
        { "/r/", "/a/b", true, "/r/a/b" },
        { "/r/", "/a/b/", true, "/r/a/b/" },
        { "/r/", "//a//b", true, "/r/a/b" },
        { "/r/", "/a/./b/../c", true, "/r/a/c" },
        { "/r/", "/", true, "/r/" },
        { "/r/", "", true, "/r/" },
        { "/r/", "/..", false, "" },
        { "/r/", "/a/../../b", false, "" },
        { "/r/", "../etc/passwd", false, "" },
        { "", "/etc/x", true, "/etc/x" },
        { "", "", true, "" },
        { "", "/", true, "/" },
        { "", "/../x", false, "" },
        { "/r/", "/..a/b..", true, "/r/..a/b.." },
    };
    for (const auto& c : cases) {
        // After a refusal the output is deliberately not checked; callers may rely on it only when
        // the result is true.
        QString disk = "unset";
        EXPECT_EQ(C_KVLocalPaths::AddRootToPath(c.root, c.text, disk), c.ok) << c.text.toStdString();
        if (c.ok) {
            EXPECT_EQ(disk, c.disk) << c.text.toStdString();
        }
    }
    for (const QString& bad : { QString(), QString("."), QString(".."), QString("a/b"), QString("a") + QChar(0) })
        EXPECT_FALSE(C_KVLocalPaths::IsPlainName(bad)) << bad.toStdString();
    EXPECT_TRUE(C_KVLocalPaths::IsPlainName("...")) << "three dots name an ordinary entry";
}

} // namespace
