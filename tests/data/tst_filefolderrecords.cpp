/*
 * Covers the file and folder records: construction, the current and the legacy text forms, meta
 * data, conversion from other kinds, and the import of folder listing lines. Records are written
 * with Serialize() and read back either directly with DeSerialize() or through the factory, which
 * chooses the class from the text. Flags and permissions also travel in the meta data, which is
 * how they survive a trip through a remote record. Both fixtures register the data types before
 * each test. Most tests are tables of inputs with the exact text, name or report expected, so a
 * change of format shows up here first.
 */
#include "KVQStringPrint.h"

#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {
// Version 2 meta data: each field is "#name=length|value|" and "#;" ends the list. Type 0 is a
// file. 26180 is 0x6644 in Qt's permission flags, that is 0644 with the owner's bits repeated for
// the current user.
const QString kFileMeta = "2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|1|#permissions=5|26180|#size=1|0|#;";

// Rebuilds an object from its text through the factory and passes ownership to the caller. The
// factory takes a modifiable string, hence the copy. Its return value is not looked at: the
// pointer starts as null, so a text that gives no object yields a null result, which callers test
// for.
std::unique_ptr<I_KVSerialize> Build(const QString& text)
{
    QString copy = text;
    I_KVSerialize* object = nullptr;
    C_KVSerialize::BuildOject(copy, &object);
    return std::unique_ptr<I_KVSerialize>(object);
}

class FileRecord : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTypes(); }
};

TEST_F(FileRecord, FolderAndNameGivenApartMakeTheRecordOfTheirJoinedName)
{
    // The two parts are joined as they are, with no slash added: "/Users/a" and "b" must behave
    // like "/Users/ab", and "sub/b" must move "sub" into the path. A constructor that simply
    // stored folder and name as given would fail on these cases and on the empty parts.
    const std::pair<const char*, const char*> cases[] = {
        { "/Users/a/", "b.txt" },
        { "/", "x" },
        { "/Users/a/", "été ☃.txt" },
        { "/Users/a/", ".hidden" },
        { "/Users//a/", "b" },
        { "/Users/a", "b" },
        { "/Users/a/", "sub/b" },
        { "/Users/a/", "" },
        { "", "b" },
        { "relative/", "b" },
        { "/Users/a/", "back\\slash" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " + " + c.second);
        const C_KVDataFileInfo wholeFile(QString(c.first) + c.second, 100000, "app");
        const C_KVDataFileInfo file(c.first, c.second, 100000, "app");
        const C_KVDataFolderInfo wholeFolder(QString(c.first) + c.second, 100001, "-");
        const C_KVDataFolderInfo folder(c.first, c.second, 100001, "-");
        const std::pair<const C_KVDataWithName*, const C_KVDataWithName*> pairs[]
            = { { &wholeFile, &file }, { &wholeFolder, &folder } };
        for (const auto& pair : pairs) {
            EXPECT_EQ(pair.second->Serialize(), pair.first->Serialize());
            EXPECT_EQ(pair.second->GetID(), pair.first->GetID());
            EXPECT_EQ(pair.second->GetAbsolutePath(), pair.first->GetAbsolutePath());
            EXPECT_EQ(pair.second->GetName(), pair.first->GetName());
            EXPECT_EQ(pair.second->GetAbsoluteName(), pair.first->GetAbsoluteName());
            EXPECT_EQ(pair.second->GetDisplayInfo()->GetCaption(), pair.first->GetDisplayInfo()->GetCaption());
            const I_KVDataInfo* parent = pair.second->GetParent();
            const I_KVDataInfo* wholeParent = pair.first->GetParent();
            // Whether a parent exists has to agree before the IDs are compared, since either
            // record may have none.
            ASSERT_EQ(parent != nullptr, wholeParent != nullptr);
            if (parent) {
                EXPECT_EQ(parent->GetID(), wholeParent->GetID());
            }
        }
    }
}

TEST_F(FileRecord, ConstructorsAndCapabilities)
{
    C_KVDataFileInfo plain;
    EXPECT_EQ(plain.GetType(), KVTYPE_FILE);
    EXPECT_EQ(plain.GetDisplayInfo()->GetIcon(), KVICON_FILE);
    EXPECT_EQ(static_cast<int>(plain.GetPermissions()), 0);
    EXPECT_TRUE(plain.GetCapability(KVDATACAP_PATH));
    EXPECT_TRUE(plain.GetCapability(KVDATACAP_FILE));
    EXPECT_FALSE(plain.GetCapability(KVDATACAP_REMOTE));

    C_KVDataFileInfo file("/Users/a/b.txt", 100001, "app");
    EXPECT_EQ(file.GetAbsolutePath(), "/Users/a/");
    EXPECT_EQ(file.GetName(), "b.txt");
    EXPECT_EQ(file.GetID(), "/Users/a/b.txt");
    EXPECT_EQ(file.GetVaultID(), 100001);
    EXPECT_EQ(file.GetApplicationData(), "app");
    EXPECT_EQ(file.GetDisplayInfo()->GetCaption(), "b.txt");
    EXPECT_EQ(file.GetDisplayInfo()->GetIcon(), KVICON_FILE);

    // The size has 33 significant bits, so both halves matter: the low 32 bits are 0x23456789 and
    // the high part is 1.
    file.SetSize(0x123456789ull);
    EXPECT_EQ(file.GetSize32Low(), 0x23456789u);
    EXPECT_EQ(file.GetSize32High(), 0x1u);

    file.SetPermissions(QFile::ReadOwner | QFile::WriteOwner);
    std::unique_ptr<I_KVDataInfo> clone(file.Clone());
    // Clone() returns the base type. The cast proves that the copy is still a file record and has
    // not lost the permissions held by that class.
    auto* copy = dynamic_cast<C_KVDataFileInfo*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPermissions(), QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(copy->Serialize(), file.Serialize());
}

TEST_F(FileRecord, TextRoundTripsThroughTheFactory)
{
    C_KVDataFileInfo file("/Users/a/b.txt", 100000, "-");
    file.SetPermissions(QFile::Permissions(26180));
    file.SetDateLastModif("2011-09-01 10:00:00");
    file.SetMetaData(kFileMeta);
    const QString text = file.Serialize();
    // 37 is the length of the nested text: 14 characters for the name field, 21 for the
    // permissions field and 2 for the closing "#;". A field added there changes this number too.
    EXPECT_TRUE(text.endsWith("#child=37|#name=5|b.txt|#permissions=5|26180|#;|#;")) << text.toStdString();

    const auto object = Build(text);
    auto* back = dynamic_cast<C_KVDataFileInfo*>(object.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<int>(back->GetPermissions()), 26180);
    EXPECT_EQ(back->GetMetaData(), kFileMeta);
    EXPECT_EQ(back->Serialize(), text);

    QString other = text;
    // Only the version mark differs from a text that was just read successfully, so the refusal
    // can come from nothing else.
    other.replace("ver=1|", "ver=3|");
    C_KVDataFileInfo refused;
    EXPECT_FALSE(refused.DeSerialize(other));
}

TEST_F(FileRecord, LegacyTexts)
{
    // Field 1 only names the caption; fields 5, 8 and 9 are not read.
    QString text = "type=0|"
        + Join({ "/Docs/a.txt", "/x/Shown", "12", "3", "2011-05-02 10:00:00", "x", "4294967295", "app", "x", "x",
                   kFileMeta },
            '|');
    // The name comes from field 0, while the caption is the last part of field 1, "Shown" out of
    // "/x/Shown". Field 4 fills both the modification date and the hash data, and the meta data in
    // field 10 comes back whole although it contains the separator itself.
    C_KVDataFileInfo file;
    ASSERT_TRUE(file.DeSerialize(text));
    EXPECT_EQ(file.GetAbsoluteName(), "/Docs/a.txt");
    EXPECT_EQ(file.GetDisplayInfo()->GetCaption(), "Shown");
    EXPECT_EQ(file.GetSize(), 12u);
    EXPECT_EQ(file.GetAllAttributes(), 3u);
    EXPECT_EQ(file.GetDateLastModif(), "2011-05-02 10:00:00");
    EXPECT_EQ(file.GetHashData(), "2011-05-02 10:00:00");
    // The legacy text holds the vault as an unsigned number: 4294967295 is 2^32 - 1, which becomes
    // -1 in 32 signed bits, the value for no vault.
    EXPECT_EQ(file.GetVaultID(), -1);
    EXPECT_EQ(file.GetApplicationData(), "app");
    EXPECT_EQ(file.GetMetaData(), kFileMeta);

    // Nine fields follow the type here, against eleven in the text above, and the record is
    // refused rather than filled in part.
    QString shortText = "type=0|/Docs/a.txt|a|12|3|d|x|1|app|x";
    C_KVDataFileInfo tooShort;
    EXPECT_FALSE(tooShort.DeSerialize(shortText));

    // The legacy directory bit makes a folder of the same name, vault and attributes.
    const auto folder = Build("type=0|/Docs/Work|Work|0|35|d|x|100001|app|x|x|m");
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->GetType(), KVTYPE_FOLDER);
    auto* asFolder = static_cast<C_KVDataFolderInfo*>(folder.get());
    EXPECT_EQ(asFolder->GetAbsoluteName(), "/Docs/Work/");
    EXPECT_EQ(asFolder->GetVaultID(), 100001);
    EXPECT_EQ(asFolder->GetApplicationData(), "app");
    EXPECT_EQ(asFolder->GetAllAttributes(), 35u);
    // A text too short to be read carries no directory bit and gives nothing.
    EXPECT_EQ(Build("type=0|/Docs/Work|Work|0|32"), nullptr);
}

TEST_F(FileRecord, MetaDataCarriesTheFlagsAndPermissions)
{
    C_KVDataFileInfo file("/a/b.txt", 100000, "-");
    file.SetAttribute(KVATTRIBUTE_READONLY, true);
    file.SetPermissions(QFile::Permissions(26180));
    EXPECT_EQ(file.BuildMetaData(), kFileMeta);

    C_KVDataFileInfo restored;
    // Both flags are set beforehand so that the zeros in the meta data have something to clear.
    // Restoring overwrites flags in both directions and does not merely add them.
    restored.SetAttribute(KVATTRIBUTE_HIDDEN, true);
    restored.SetAttribute(KVATTRIBUTE_SYSTEM, true);
    // The call returns false although everything is restored, as the next checks show. Its result
    // must not be read as success or failure; look at the record or at the reports instead.
    EXPECT_FALSE(restored.RestoreFromMetaData(kFileMeta));
    EXPECT_TRUE(restored.GetAttribute(KVATTRIBUTE_READONLY));
    EXPECT_FALSE(restored.GetAttribute(KVATTRIBUTE_HIDDEN));
    EXPECT_FALSE(restored.GetAttribute(KVATTRIBUTE_SYSTEM));
    EXPECT_EQ(static_cast<int>(restored.GetPermissions()), 26180);

    // Type -2 in a message means that no type could be read, as for an empty text or an unknown
    // version 3. Version 1 is recognised but has a message of its own and is not read either.
    const struct {
        QString meta;
        QString message;
    } refused[] = {
        { "", "C_KVDataFileInfo::RestoreFromMetaData() metadata bad type -2 : " },
        { "2|#type=2|12|#hidden=1|1|#;",
            "C_KVDataFileInfo::RestoreFromMetaData() metadata bad type 12 : 2|#type=2|12|" },
        { "1|0|1|1|1", "C_KVDataFileInfo::RestoreFromMetaData() metadata version 1 not read 1|0|1|1|1" },
        { "3|#type=1|0|#;", "metadata bad type -2 : 3|#type=1|0|#;" },
    };
    for (const auto& c : refused) {
        // A fresh capture for each case keeps one case's message from satisfying the next.
        C_KVReportCapture capture;
        C_KVDataFileInfo untouched;
        EXPECT_FALSE(untouched.RestoreFromMetaData(c.meta));
        EXPECT_EQ(untouched.GetAllAttributes(), 0u);
        EXPECT_TRUE(capture.Contains(c.message))
            << c.meta.toStdString() << " : " << capture.Texts().join(" / ").toStdString();
    }
}

// A mode nobody read is written 0, as the format has it, with a mark that readers which do not know it
// pass over; a mode 000 that was read is a plain 0. Texts of earlier versions (no field when nobody
// read the mode, 0 for a read 000) read as they did. The same in the record text and the meta data.
TEST_F(FileRecord, AModeNobodyReadIsZeroWithItsMarkAndAReadModeOfNothingStaysNothing)
{
    // Each row gives the state of the mode together with the exact nested text and meta data it
    // must produce. The mark is written only for a mode that was never read, so rows one and two
    // differ in that field alone, and a reader that skips it sees 0 in both.
    const struct {
        const char* name;
        bool read;
        int mode;
        QString child;
        QString meta;
    } written[] = {
        { "never read", false, 0, "#name=1|n|#permissions=1|0|#permissions_unknown=1|1|#;",
            "2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|0|#permissions=1|0|#permissions_unknown=1|1|#size=1|0|#"
            ";" },
        { "read 000", true, 0, "#name=1|n|#permissions=1|0|#;",
            "2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|0|#permissions=1|0|#size=1|0|#;" },
        { "read 0644", true, 26180, "#name=1|n|#permissions=5|26180|#;",
            "2|#type=1|0|#hidden=1|0|#system=1|0|#readonly=1|0|#permissions=5|26180|#size=1|0|#;" },
    };
    for (const auto& c : written) {
        SCOPED_TRACE(c.name);
        C_KVDataFileInfo file;
        file.SetName("n");
        // Calling SetPermissions at all, even with 0, is what makes the mode count as read. The
        // first row leaves the call out and so keeps HasPermissions() false.
        if (c.read)
            file.SetPermissions(QFile::Permissions(c.mode));
        EXPECT_TRUE(file.Serialize().endsWith("#child=" + QString::number(c.child.size()) + "|" + c.child + "|#;"))
            << file.Serialize().toStdString();
        EXPECT_EQ(file.BuildMetaData(), c.meta);
        C_KVDataFileInfo back;
        QString text = file.Serialize();
        ASSERT_TRUE(back.DeSerialize(text));
        EXPECT_EQ(back.HasPermissions(), c.read);
        EXPECT_EQ(static_cast<int>(back.GetPermissions()), c.mode);
        C_KVDataFileInfo fromMeta;
        // The result is ignored on purpose, because it is false even after a successful restore.
        fromMeta.RestoreFromMetaData(c.meta);
        EXPECT_EQ(fromMeta.HasPermissions(), c.read);
        EXPECT_EQ(static_cast<int>(fromMeta.GetPermissions()), c.mode);
    }

    // The mark counts only beside a mode of 0 and only when its own value is 1. Next to 26180 it
    // is overruled by the mode, and with value 0 it changes nothing. A missing permissions field
    // means that the mode was never read.
    const struct {
        const char* name;
        QString child;
        bool read;
        int mode;
    } stored[] = {
        { "earlier, never read", "#name=1|n|#;", false, 0 },
        { "earlier, read 000", "#name=1|n|#permissions=1|0|#;", true, 0 },
        { "earlier, read 0644", "#name=1|n|#permissions=5|26180|#;", true, 26180 },
        { "mark beside a mode", "#name=1|n|#permissions=5|26180|#permissions_unknown=1|1|#;", true, 26180 },
        { "mark off", "#name=1|n|#permissions=1|0|#permissions_unknown=1|0|#;", true, 0 },
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.name);
        QString text = "type=0|ver=1|#child=" + QString::number(c.child.size()) + "|" + c.child + "|#;";
        C_KVDataFileInfo back;
        ASSERT_TRUE(back.DeSerialize(text));
        EXPECT_EQ(back.HasPermissions(), c.read);
        EXPECT_EQ(static_cast<int>(back.GetPermissions()), c.mode);
        // Dropping the name field turns the nested text into the tail of a meta data text:
        // "#name=1|n|#;" becomes "2|#type=1|0|#;". Both readers are thus tested on the same
        // fields.
        QString meta = "2|#type=1|0|" + QString(c.child).remove("#name=1|n|");
        C_KVDataFileInfo fromMeta;
        fromMeta.RestoreFromMetaData(meta);
        EXPECT_EQ(fromMeta.HasPermissions(), c.read) << meta.toStdString();
        EXPECT_EQ(static_cast<int>(fromMeta.GetPermissions()), c.mode);
    }
}

// A local file goes up as a remote record and comes back down with its flags and permissions: read
// from a real file and applied to the restored one.
TEST_F(FileRecord, PermissionsAndFlagsSurviveTheRoundTripThroughTheService)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.txt");
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("hello");
    original.close();
    // An unusual mix, with execute for the owner and no rights for others, so a match at the end
    // is unlikely to come from default permissions.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));

    C_KVDataFileInfo local(path, 100000, "-");
    // Qt also reports the current user's own rights in the User bits, which were not part of the
    // permissions set above. They are masked out so that owner, group and other bits can be
    // compared exactly; the final check masks them for the same reason.
    local.SetPermissions(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
    local.SetSize(5);
    local.SetDateLastModif("2011-09-01 10:00:00");
    local.SetAttribute(KVATTRIBUTE_HIDDEN, true);

    C_KVDataRemoteFileInfo remote;
    // Going up, the remote record gets the flags and permissions as meta data text. Coming down,
    // BuildFrom() reads them from there.
    ASSERT_TRUE(remote.BuildFrom(&local, 13000));
    EXPECT_EQ(remote.GetMetaData(), local.BuildMetaData());
    // The stored record travels as text between the threads that upload and list it.
    const auto stored = Build(remote.Serialize());
    ASSERT_NE(stored, nullptr);

    C_KVDataFileInfo restored;
    ASSERT_TRUE(restored.BuildFrom(static_cast<C_KVDataRemoteFileInfo*>(stored.get()), 100000));
    EXPECT_EQ(restored.GetName(), "report.txt");
    EXPECT_TRUE(restored.GetAttribute(KVATTRIBUTE_HIDDEN));
    EXPECT_EQ(restored.GetPermissions(), permissions);

    const QString target = dir.filePath("restored.txt");
    ASSERT_TRUE(QFile::copy(path, target));
    ASSERT_TRUE(QFile::setPermissions(target, restored.GetPermissions()));
    EXPECT_EQ(QFile::permissions(target) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), permissions);
}

TEST_F(FileRecord, ConversionNamesTheFileBySourceKind)
{
    C_KVDataMailInfo mail;
    mail.SetMailSubject("Hello");
    mail.GetDisplayInfo()->SetCaption("Hello");
    C_KVDataContactsInfo contact;
    contact.GetDisplayInfo()->SetCaption("Ann (a@b)");
    C_KVDataBookmarkInfo bookmark("Site", "http://x", KVBOOKMARK_BROWSER_CHROME);
    bookmark.GetDisplayInfo()->SetCaption("Site (http://x)");
    C_KVDataRemoteFileInfo remote;
    remote.SetAbsoluteName("/Root/Docs/a.txt");
    remote.SetMetaData("2|#type=1|0|#hidden=1|1|#;");
    C_KVDataFileInfo other("/x/y.txt", 100000, "-");
    other.SetMetaData("m");
    C_KVDataFolderInfo folder("/x/", 100000, "-");

    const struct {
        const char* what;
        const C_KVDataInfo* source;
        bool result;
        QString name;
    } cases[] = {
        { "mail", &mail, true, "Hello.eml" },
        { "contact", &contact, true, "Ann (a@b).xml" },
        { "bookmark", &bookmark, true, "Site (http:__x).xml" },
        { "remote", &remote, true, "a.txt" },
        { "file", &other, true, "y.txt" },
        { "folder", &folder, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataFileInfo file;
        EXPECT_EQ(file.BuildFrom(c.source, 100000), c.result);
        EXPECT_EQ(file.GetName(), c.name);
    }
    C_KVDataFileInfo fromRemote;
    fromRemote.BuildFrom(&remote, 100000);
    EXPECT_TRUE(fromRemote.GetAttribute(KVATTRIBUTE_HIDDEN));
    C_KVDataFileInfo fromFile;
    fromFile.BuildFrom(&other, 100001);
    // From file to file, BuildFrom() takes over path and meta data unchanged, even though the
    // vault number is a different one.
    EXPECT_EQ(fromFile.GetID(), "/x/y.txt");
    EXPECT_EQ(fromFile.GetMetaData(), "m");
    C_KVDataFileInfo none;
    EXPECT_FALSE(none.BuildFrom(nullptr, 1));
}

TEST_F(FileRecord, NamesMadeFromItemTextsStayInTheirFolder)
{
    // Slashes, backslashes and control characters, including NUL and DEL, become "_", and so does
    // a dot in first place. In "../../etc/passwd" the first dot and the four slashes change,
    // giving "_._.._etc_passwd". The ending is added afterwards, which is why an empty caption
    // yields ".eml" with its dot intact.
    const struct {
        QString caption;
        QString name;
    } cases[] = {
        { "../../etc/passwd", "_._.._etc_passwd.eml" },
        { "..", "_..eml" },
        { ".", "_.eml" },
        { "", ".eml" },
        { QString("a") + QChar(0) + "b\nc\td\x7f", "a_b_c_d_.eml" },
        { "back\\slash", "back_slash.eml" },
        { QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"), QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac.eml") },
    };
    for (const auto& c : cases) {
        C_KVDataMailInfo mail;
        mail.GetDisplayInfo()->SetCaption(c.caption);
        C_KVDataFileInfo file;
        ASSERT_TRUE(file.BuildFrom(&mail, 100000));
        EXPECT_EQ(file.GetName(), c.name) << c.caption.toStdString();
    }

    // A long caption is cut to the file system's limit, by whole characters, keeping the ending.
    for (const QString& unit : { QString("x"), QString::fromUtf8("\xc3\xa9"), QString::fromUtf8("\xf0\x9f\x98\x80") }) {
        C_KVDataContactsInfo contact;
        contact.GetDisplayInfo()->SetCaption(unit.repeated(400));
        C_KVDataFileInfo file;
        ASSERT_TRUE(file.BuildFrom(&contact, 100000));
        const QByteArray bytes = file.GetName().toUtf8();
        EXPECT_LE(bytes.size(), 255);
        EXPECT_GT(bytes.size(), 250);
        EXPECT_TRUE(file.GetName().endsWith(".xml"));
        // A cut in the middle of a character or a surrogate pair would not survive the way through
        // UTF-8 and back, so equality shows that only whole characters were dropped.
        EXPECT_EQ(QString::fromUtf8(bytes), file.GetName());
        EXPECT_FALSE(file.GetName().contains(QChar::ReplacementCharacter));
    }
}

class FolderRecord : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTypes(); }
};

TEST_F(FolderRecord, ListingLines)
{
    // The fields, from 0, include the path in 1, the rights in 3, the date in 4, the server's
    // directory ID in 6, the origin in 7 and a vault code in 8. The last two may be missing: seven
    // fields are enough.
    const QString line = "D|/Docs/Work|0|RWDelRenOlc|2011-05-02 10:00:00|x|55|/old|13000";
    // The folder's kind is settled in two steps. The rights letters give a first value, 8 for this
    // line, and a vault code that has a kind then replaces it, 13000 giving 11 and 42 giving 1. A
    // code without a kind, such as 11600, leaves the first value alone; with only "R" and 25000
    // the result is 0.
    const struct {
        const char* what;
        QString line;
        int kind;
    } cases[] = {
        { "code overrides the letters", line, 11 },
        { "no code keeps the letters' kind", "D|/Docs/Work|0|RWDelRenOlc|2011-05-02 10:00:00|x|55|/old", 8 },
        { "code without kind keeps it", QString(line).replace("13000", "11600"), 8 },
        { "trash", QString(line).replace("RWDelRenOlc", "R").replace("13000", "42"), 1 },
        { "contact root without kind", QString(line).replace("RWDelRenOlc", "R").replace("13000", "25000"), 0 },
        { "line ends", line + "\r\n", 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataFolderInfo folder;
        // A version info is put in first so that the null check below proves that Import() removed
        // it.
        folder.SetVersionInfo(new C_KVVersionInfo(1, 1));
        ASSERT_TRUE(folder.Import(c.line, "/Root", 10000, "app"));
        EXPECT_EQ(folder.GetAbsolutePath(), "/Root/Docs/");
        EXPECT_EQ(folder.GetName(), "Work");
        EXPECT_EQ(folder.GetDisplayInfo()->GetCaption(), "Work");
        EXPECT_EQ(folder.GetAbsoluteName(), "/Root/Docs/Work/");
        // The vault is the one passed by the caller. The code 13000 at the end of the line affects
        // only the kind and never becomes the vault number.
        EXPECT_EQ(folder.GetVaultID(), 10000);
        EXPECT_EQ(folder.GetApplicationData(), "app");
        EXPECT_EQ(folder.GetDateLastModif(), "2011-05-02 10:00:00");
        EXPECT_EQ(folder.GetHashData(), "2011-05-02 10:00:00");
        EXPECT_EQ(folder.GetServerDirectoryID(), "55");
        EXPECT_EQ(folder.GetOrigin(), "/old");
        EXPECT_EQ(folder.GetVersionInfo(), nullptr);
        EXPECT_EQ(static_cast<int>(folder.IsSpecialFolder()), c.kind);
    }
    C_KVDataFolderInfo folder;
    ASSERT_TRUE(folder.Import(line, "/Root", 10000, "app"));
    // "R", "W", "Del" and "Ren" fill the four lowest bits. "Olc" adds no attribute here.
    EXPECT_EQ(folder.GetAllAttributes(), 0xFu);

    // Rights letters are looked for as substrings: "Ren" alone also grants "R".
    C_KVDataFolderInfo rights;
    ASSERT_TRUE(rights.Import("D|/a|0|RenSDrvCdrMv|d|x|1", "", 1, "-"));
    EXPECT_EQ(rights.GetAllAttributes(),
        KVATTRIBUTE_READ | KVATTRIBUTE_RENAME | KVATTRIBUTE_RIGHT_S | KVATTRIBUTE_DRIVE | KVATTRIBUTE_RIGHT_CD
            | KVATTRIBUTE_RIGHT_RMV);

    // A "|" inside the name arrives doubled.
    C_KVDataFolderInfo escaped;
    // Splitting turns "||" back into one "|" inside the field, so the line still counts as seven
    // fields.
    ASSERT_TRUE(escaped.Import("D|/a||b|0|R|d|x|1", "/R", 1, "-"));
    EXPECT_EQ(escaped.GetName(), "a|b");
}

TEST_F(FolderRecord, RefusedListingLines)
{
    // An empty message stands for a silent refusal, used for a line of six fields and for an
    // unknown first letter. A file line and a path with "." or ".." parts are reported. Even
    // "/a/./b", which would end up inside its root, is refused, because the parts are rejected as
    // such and not resolved.
    const struct {
        QString line;
        QString message;
    } cases[] = {
        { "D|/Docs|0|R|d|x", "" },
        { "F|/Docs/a.txt|1|R|d|d|7", "C_KVDataFolderInfo::Import() > File, not a directory" },
        { "X|/Docs|0|R|d|x|1", "" },
        { "D|/Docs/..|0|R|d|x|1", "C_KVDataFolderInfo::Import() > Path leaves its root: /Docs/.." },
        { "D|/../etc|0|R|d|x|1", "leaves its root" },
        { "D|/a/./b|0|R|d|x|1", "leaves its root" },
    };
    for (const auto& c : cases) {
        C_KVReportCapture capture;
        // The folder starts with a name and vault of its own, so the checks can show that a
        // refused line leaves both untouched.
        C_KVDataFolderInfo folder("/kept/", 3, "-");
        folder.SetVersionInfo(new C_KVVersionInfo(1, 1));
        EXPECT_FALSE(folder.Import(c.line, "/Root", 10000, "app")) << c.line.toStdString();
        EXPECT_EQ(folder.GetAbsoluteName(), "/kept/");
        EXPECT_EQ(folder.GetVaultID(), 3);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(capture.Texts().isEmpty());
        } else {
            ASSERT_EQ(capture.Lines().size(), 1);
            EXPECT_TRUE(capture.Lines().at(0).text.startsWith("   -Error-"));
            EXPECT_EQ(capture.Lines().at(0).level, KVREPORT_ERROR);
            EXPECT_EQ(capture.Lines().at(0).tag, 2048u);
            EXPECT_TRUE(capture.Contains(c.message)) << capture.Texts().join(" / ").toStdString();
        }
        // Only lines of 7 fields or more lose the version info.
        EXPECT_EQ(folder.GetVersionInfo() == nullptr, Split(c.line, '|').size() >= 7);
    }
}

TEST_F(FolderRecord, RootsAndConversion)
{
    C_KVDataFolderInfo root("/", 100000, "-");
    EXPECT_EQ(root.GetAbsoluteName(), "/");
    // The ID of a root is empty while its name is "/", the same rule that C_KVDataUtils::GetRoot()
    // follows.
    EXPECT_EQ(root.GetID(), "");
    // Folders take no part in meta data: restoring returns false even for a text that a file
    // record accepts, and building gives an empty string.
    EXPECT_FALSE(root.RestoreFromMetaData(kFileMeta));
    EXPECT_EQ(root.BuildMetaData(), "");

    C_KVDataFileInfo file("/a/b.txt", 100000, "-");
    C_KVDataFolderInfo folder;
    // Conversion does not cross from file to folder, just as a file record refuses to be built
    // from a folder.
    EXPECT_FALSE(folder.BuildFrom(&file, 1));
}
} // namespace
