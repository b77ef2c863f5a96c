/*
 * Pins down the static helpers that create, classify, name and convert vault records, along with
 * the size arithmetic for stored files. The fixture registers the data types and gives a fake
 * registry four local and two remote vaults; the conversion tests then move records between vaults
 * and check how paths are cut or extended by the vaults' root folders. A conversion hands its new
 * record back through an out parameter, and the tests put that pointer into a unique_ptr. A
 * refused conversion returns false, and where a test looks at the out pointer afterwards it has
 * become null.
 */
#include "KVFakeVaultRegistry.h"
#include "KVQStringPrint.h"

#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVItemMetaData.h"
#include "data/KVDataTypes.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
class DataUtils : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        // Vaults 100000 and 13000 have no root folder, so their records carry whole paths. The
        // others hold paths relative to their root: "/Users/a/Documents/Work/r.txt" in 100000 is
        // "/Work/r.txt" in 100001. The conversion tests depend on exactly these roots.
        m_registry.AddLocal(100000, QString());
        m_registry.AddLocal(100001, "/Users/a/Documents/");
        m_registry.AddLocal(100002, "/Users/a/Pictures/");
        m_registry.AddLocal(200000, "/Volumes/Other/");
        m_registry.AddRemote(13000, QString());
        m_registry.AddRemote(10000, "/Backup/");
    }

    C_KVFakeVaultRegistry m_registry;
};

TEST_F(DataUtils, RootsAndFolders)
{
    std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(100000));
    EXPECT_EQ(root->GetAbsoluteName(), "/");
    // A root has an empty ID although its absolute name is "/", so code that needs a path must not
    // take the ID.
    EXPECT_EQ(root->GetID(), "");
    EXPECT_EQ(root->GetVaultID(), 100000);
    EXPECT_EQ(root->GetApplicationData(), "-");
    EXPECT_TRUE(C_KVDataUtils::IsRoot(root.get()));
    EXPECT_TRUE(C_KVDataUtils::IsFolder(root.get()));

    // The name alone does not make a root: a file record called "/" is neither root nor folder.
    // The folder "/a/" below shows the opposite case, a folder that is no root.
    C_KVDataFileInfo slash("/", 100000, "-");
    slash.SetName("/");
    EXPECT_FALSE(C_KVDataUtils::IsRoot(&slash));
    EXPECT_FALSE(C_KVDataUtils::IsFolder(&slash));
    C_KVDataFolderInfo folder("/a/", 1, "-");
    EXPECT_FALSE(C_KVDataUtils::IsRoot(&folder));
    EXPECT_TRUE(C_KVDataUtils::IsFolder(&folder));
    EXPECT_FALSE(C_KVDataUtils::IsFolder(nullptr));
    EXPECT_FALSE(C_KVDataUtils::IsRoot(nullptr));
}

TEST_F(DataUtils, EmptyRecordsByTypeAndByVault)
{
    for (e_KVType type :
        { KVTYPE_FILE, KVTYPE_MAIL, KVTYPE_FOLDER, KVTYPE_BOOKMARK, KVTYPE_CONTACT, KVTYPE_REMOTE_FILE }) {
        std::unique_ptr<I_KVDataInfo> record(C_KVDataUtils::NewDataInfo(type));
        ASSERT_NE(record, nullptr) << type;
        EXPECT_EQ(record->GetType(), type);
        // -1 is the vault number of a record that has not been placed in a vault yet.
        EXPECT_EQ(record->GetVaultID(), -1);
    }
    // Numbers that name no kind give null rather than a default record, so callers have to test
    // the result.
    for (int type : { 5, 15, 17, 18, -2, 254 })
        EXPECT_EQ(C_KVDataUtils::NewDataInfo(static_cast<e_KVType>(type)), nullptr) << type;

    const struct {
        int32_t vault;
        int type;
    } vaults[] = {
        { 100001, KVTYPE_FILE },
        { 13000, KVTYPE_REMOTE_FILE },
        { 101200, KVTYPE_MAIL },
        { 110500, KVTYPE_CONTACT },
    };
    for (const auto& c : vaults) {
        // The argument's type picks the overload: an e_KVType names the kind itself, while an
        // int32_t is a vault number from which the kind is derived. Passing a plain number of the
        // wrong type would ask a different question.
        std::unique_ptr<I_KVDataInfo> record(C_KVDataUtils::NewDataInfo(c.vault));
        ASSERT_NE(record, nullptr) << c.vault;
        EXPECT_EQ(static_cast<int>(record->GetType()), c.type);
    }
    EXPECT_EQ(C_KVDataUtils::NewDataInfo(int32_t(424242)), nullptr);
    // Without a registry even the known vault 100001 gives no record. The checks around this are
    // EXPECT, not ASSERT, so a failure still reaches the line that puts the registry back.
    KVSetMetaVaultInfo(nullptr);
    EXPECT_EQ(C_KVDataUtils::NewDataInfo(int32_t(100001)), nullptr);
    KVSetMetaVaultInfo(&m_registry);
}

TEST_F(DataUtils, LocalRootOfAPath)
{
    SetMyMusicPath("/Users/a/Music/");
    SetMyImagesPath("/Users/a/Pictures/");
    SetMyVideosPath("/Users/a/Movies/");
    SetMyDocsPath("/Users/a/Documents/");
    SetDesktopPath("/Users/a/Desktop/");
    // The folder's prefix is cut off and a leading slash stays, so "/Users/a/Documents/" itself
    // becomes "/". Case is ignored, but whole folder names must match: "Documents2" does not count
    // as "Documents". A path under none of the folders goes to vault 100000 and gains a slash in
    // front, "/tmp/a" becoming "//tmp/a".
    const struct {
        QString path;
        int32_t vault;
        QString rest;
    } cases[] = {
        { "/USERS/A/MUSIC/x.mp3", 100004, "/x.mp3" },
        { "/Users/a/Pictures/a.jpg", 100002, "/a.jpg" },
        { "/Users/a/Movies/m/v.mov", 100003, "/m/v.mov" },
        { "/Users/a/Documents/", 100001, "/" },
        { "/Users/a/Desktop/d.txt", 100006, "/d.txt" },
        { "/Users/a/Documents2/x", 100000, "//Users/a/Documents2/x" },
        { "/tmp/a", 100000, "//tmp/a" },
    };
    for (const auto& c : cases) {
        // FolderToVault rewrites its argument, so it gets a copy and the case's own path stays
        // available for the failure message.
        QString path = c.path;
        EXPECT_EQ(C_KVDataUtils::FolderToVault(path), c.vault) << c.path.toStdString();
        EXPECT_EQ(path, c.rest) << c.path.toStdString();
    }
}

TEST_F(DataUtils, LogNamesAndCaptions)
{
    EXPECT_EQ(C_KVDataUtils::LogVaultDefine(22000), "Vault: KVVAULT_ROOT_REMOTE_CONTACT_THUNDERBIRD");
    // A vault without a log name is printed as its number. That includes 110500, which does have a
    // caption in the table below, so the two lookups do not cover the same vaults.
    EXPECT_EQ(C_KVDataUtils::LogVaultDefine(7), "Vault: 7");
    EXPECT_EQ(C_KVDataUtils::LogVaultDefine(110500), "Vault: 110500");
    EXPECT_EQ(C_KVDataUtils::LogVaultDefine(0), "Vault: ROOT_REMOTE");
    EXPECT_EQ(C_KVDataUtils::LogVaultDefine(100000), "Vault: ROOT_LOCAL");
    EXPECT_EQ(C_KVDataUtils::LogVaultDefine(101600), "Vault: ROOT_MAILER_MACMAIL");

    // Captions are not unique: 25000 and 110500 both read "Mac contacts", so a caption cannot be
    // turned back into a vault number.
    const struct {
        uint32_t vault;
        QString caption;
    } cases[] = {
        { 18250, "Unknown Vault" },
        { 30000, "Unknown Vault" },
        { 100011, "Safari Bookmarks" },
        { 0, "Remote Root" },
        { 5, "My online computer" },
        { 18500, "Firefox Bookmarks" },
        { 25000, "Mac contacts" },
        { 100004, "My Music" },
        { 110500, "Mac contacts" },
        { 120000, "Sharings" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVDataUtils::GetDisplayVaultName(c.vault), c.caption) << c.vault;
    EXPECT_FALSE(C_KVDataUtils::GetDisplayVaultName(100000).isEmpty());
}

TEST_F(DataUtils, ConvertingBetweenVaultsOfDifferentKinds)
{
    C_KVDataFileInfo file("/Users/a/Documents/report.txt", 100001, "-");
    file.SetSize(5);
    I_KVDataInfo* out = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&file, 13000, &out));
    std::unique_ptr<I_KVDataInfo> owned(out);
    ASSERT_EQ(out->GetType(), KVTYPE_REMOTE_FILE);
    EXPECT_EQ(out->GetVaultID(), 13000);
    EXPECT_EQ(static_cast<C_KVDataRemoteFileInfo*>(out)->GetName(), "report.txt");
    // The remote record stores the meta data built from the file. This is what lets the next step
    // find out that it was a plain file.
    EXPECT_EQ(out->GetMetaData(), file.BuildMetaData());

    // And back, rebuilt as the kind its meta data names.
    I_KVDataInfo* local = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfoFromMetaData(out, &local));
    std::unique_ptr<I_KVDataInfo> ownedLocal(local);
    ASSERT_EQ(local->GetType(), KVTYPE_FILE);
    EXPECT_EQ(static_cast<C_KVDataFileInfo*>(local)->GetName(), "report.txt");
    // Only the kind is restored, not the place: the file keeps the remote record's vault 13000
    // instead of returning to 100001.
    EXPECT_EQ(local->GetVaultID(), 13000);

    // A remote file whose meta data names no kind is rebuilt as nothing.
    C_KVDataRemoteFileInfo bare;
    // The pointer starts out non-null so that the check below proves the failed call cleared it.
    I_KVDataInfo* none = &bare;
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfoFromMetaData(&bare, &none));
    EXPECT_EQ(none, nullptr);

    // A mail restored from its own meta data.
    C_KVDataRemoteFileInfo storedMail;
    storedMail.SetMetaData(C_KVItemMetaData::Build(KVTYPE_MAIL, { { "subject", "Hi" } }));
    // The mail's ID is taken from the file name, the part between "_#" and ".eml", and not from
    // the meta data, which holds only the subject.
    storedMail.SetAbsoluteName("/Backup/Mailers/Hi_#0A1B2C3D.eml");
    I_KVDataInfo* mail = nullptr;
    EXPECT_TRUE(C_KVDataUtils::BuildDataInfoFromMetaData(&storedMail, &mail));
    std::unique_ptr<I_KVDataInfo> ownedMail(mail);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->GetType(), KVTYPE_MAIL);
    EXPECT_EQ(mail->GetID(), "0A1B2C3D");

    // A kind that cannot be built from the record: the new record is not handed out.
    C_KVDataContactsInfo contact;
    contact.SetVaultID(110500);
    I_KVDataInfo* refused = nullptr;
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfo(&contact, 101200, &refused));
    EXPECT_EQ(refused, nullptr);
}

// The service holds a file enciphered, longer than the file: the size the user's file has comes from
// the meta data its upload carried. Records stored without it, or of other kinds, keep their size.
TEST_F(DataUtils, TheUserSizeOfAStoredFileComesFromItsMetaData)
{
    C_KVDataFileInfo file("/Users/a/Documents/notes.txt", 100001, "-");
    file.SetSize(25);
    I_KVDataInfo* out = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&file, 13000, &out));
    std::unique_ptr<I_KVDataInfo> stored(out);
    // As the service lists it: the enciphered copy's size.
    stored->SetSize(44);
    EXPECT_EQ(C_KVDataUtils::UserSize(stored.get()), 25u);

    // In "#size=2|25|" the first number is the length of the value and the second the value. A
    // size of 0 is a real answer and gives 0, not the stored 44. The stored size is kept when the
    // field is missing or not numeric, when the type is not a file, or when the text is not
    // version 2.
    const struct {
        const char* name;
        QString meta;
        uint64_t shown;
    } cases[] = {
        { "written now", "2|#type=1|0|#permissions=5|26180|#size=2|25|#;", 25 },
        { "empty file", "2|#type=1|0|#size=1|0|#;", 0 },
        { "stored by earlier versions", "2|#type=1|0|#hidden=1|0|#permissions=5|26180|#;", 44 },
        { "not a number", "2|#type=1|0|#size=3|abc|#;", 44 },
        { "a mail", "2|#type=1|1|#subject=2|Hi|#size=1|9|#;", 44 },
        { "version 1", "1|0|25", 44 },
        { "no meta data", "", 44 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        C_KVDataRemoteFileInfo remote;
        remote.SetSize(44);
        remote.SetMetaData(c.meta);
        EXPECT_EQ(C_KVDataUtils::UserSize(&remote), c.shown);
    }
    EXPECT_EQ(C_KVDataUtils::UserSize(nullptr), 0u);
}

// A transfer's stored bytes count as their share of the user's size.
TEST_F(DataUtils, TheUserShareOfATransferNeverPassesTheUsersSize)
{
    const uint64_t ten = 10'000'000'000ULL;
    // The share is done * user / whole, rounded down: 22 * 25 / 44 is 12.5 and gives 12. More
    // bytes done than the whole, 90 of 44, still give no more than 25. In the last case the
    // product is about 5 * 10^19, beyond the 1.8 * 10^19 that 64 bits can hold.
    const struct {
        uint64_t done, whole, user, share;
    } cases[] = {
        { 0, 44, 25, 0 }, { 22, 44, 25, 12 }, { 44, 44, 25, 25 }, { 90, 44, 25, 25 },
        { 7, 0, 5, 5 }, // the whole not known: capped at the user's size
        { 3, 0, 5, 3 }, { ten / 2, ten, ten - 16, ten / 2 - 8 }, // the product of two such sizes needs 128 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVDataUtils::UserShare(c.done, c.whole, c.user), c.share) << c.done << "/" << c.whole;
}

TEST_F(DataUtils, CopyingWithinVaultsOfTheSameKind)
{
    // A folder of the documents vault, its path relative to the vault's root.
    C_KVDataFolderInfo folder("/Work/", 100001, "-");
    // GetAbsolutePath gives the parent folder without the record's own name, hence "/" for
    // "/Work/". A target without a root gets the source's root put in front. If the target has a
    // root that does not hold the folder, as with 100002, the relative path is kept unchanged.
    const struct {
        const char* what;
        int32_t target;
        QString path;
    } cases[] = {
        { "own vault", 100001, "/" },
        { "whole disk", 100000, "/Users/a/Documents/" },
        { "not below the target's root", 100002, "/" },
        { "folders are copied into a vault of another kind too", 13000, "/Users/a/Documents/" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        I_KVDataInfo* out = nullptr;
        ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&folder, c.target, &out));
        std::unique_ptr<I_KVDataInfo> owned(out);
        // A folder stays a folder even in remote vault 13000, whereas a file sent there becomes a
        // remote file record.
        ASSERT_EQ(out->GetType(), KVTYPE_FOLDER);
        EXPECT_EQ(out->GetVaultID(), c.target);
        EXPECT_EQ(out->GetAbsolutePath(), c.path);
        EXPECT_EQ(static_cast<C_KVDataFolderInfo*>(out)->GetName(), "Work");
    }

    // A record of the whole disk moved into the vault whose root holds it becomes relative to it.
    C_KVDataFileInfo file("/Users/a/Documents/Work/r.txt", 100000, "-");
    I_KVDataInfo* out = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&file, 100001, &out));
    std::unique_ptr<I_KVDataInfo> owned(out);
    EXPECT_EQ(out->GetVaultID(), 100001);
    EXPECT_EQ(out->GetAbsolutePath(), "/Work/");
    EXPECT_EQ(out->GetID(), "/Work/r.txt");
    EXPECT_EQ(out->GetType(), KVTYPE_FILE);

    // And the other way, from a rooted vault to the whole disk: root + path, "//" folded.
    C_KVDataFileInfo rooted("/Work/r.txt", 100001, "-");
    I_KVDataInfo* whole = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&rooted, 100000, &whole));
    std::unique_ptr<I_KVDataInfo> ownedWhole(whole);
    EXPECT_EQ(whole->GetAbsolutePath(), "/Users/a/Documents/Work/");

    // Between two remote vaults.
    C_KVDataRemoteFileInfo remote;
    // Vault 10000 is rooted at "/Backup/", so "/Backup/Docs/a.txt" loses that prefix and its
    // parent folder becomes "/Docs/".
    remote.SetAbsoluteName("/Backup/Docs/a.txt");
    remote.SetVaultID(13000);
    I_KVDataInfo* moved = nullptr;
    ASSERT_TRUE(C_KVDataUtils::BuildDataInfo(&remote, 10000, &moved));
    std::unique_ptr<I_KVDataInfo> ownedMoved(moved);
    EXPECT_EQ(moved->GetAbsolutePath(), "/Docs/");
}

TEST_F(DataUtils, RefusalsAreReported)
{
    // The capture has to exist before the calls whose reports it collects. Clear() between the
    // groups keeps the later line counts exact.
    C_KVReportCapture capture;
    C_KVDataFileInfo file("/a.txt", 100001, "-");
    I_KVDataInfo* out = nullptr;
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfo(nullptr, 1, &out));
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfo(&file, 1, nullptr));
    EXPECT_TRUE(capture.Contains("   -Error-C_KVDataUtils::BuildDataInfo() Param are NULL"));
    capture.Clear();
    // Pointing at a real record first shows that a conversion to an unknown vault resets the
    // pointer, so the caller is not left holding its own source as the result.
    out = &file;
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfo(&file, 424242, &out));
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_TRUE(capture.Lines().at(0).text.startsWith("   -Error-C_KVDataUtils::BuildDataInfo()"));
    EXPECT_TRUE(capture.Contains("Vault: 424242"));
    EXPECT_EQ(capture.Lines().at(0).level, KVREPORT_ERROR);
    EXPECT_EQ(capture.Lines().at(0).tag, 2048u);
    capture.Clear();
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfoFromMetaData(nullptr, &out));
    EXPECT_FALSE(C_KVDataUtils::BuildDataInfoFromMetaData(&file, nullptr));
    EXPECT_EQ(capture.Lines().size(), 2);
    EXPECT_TRUE(capture.Contains("C_KVDataUtils::BuildDataInfoFromMetaData() Param are NULL"));
}
} // namespace
