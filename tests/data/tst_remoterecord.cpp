/*
 * Follows the record of a remotely stored file through its sources and its output: a "|"-separated
 * listing line, its own text in the current and the older form, metadata, and conversion from
 * files, contacts, bookmarks and mails. Import takes a line apart, refuses paths that leave the
 * root and puts the root in front; longer lines fill more fields. The fake settings supply the
 * clock difference and the encryption kind, so tests set them before the call that depends on
 * them. Refusals are checked together with the reports they leave.
 */
#include "KVQStringPrint.h"

#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVItemMetaData.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"
#include "tests/foundation/KVFakeSettings.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// The fields are kind, path, size, rights, modification date, deposit date and directory ID. Other
// tests append "|" and further fields, so the line must not end in a separator or line break.
const QString kLine = "F|/Docs/a.txt|12|RWDel|2011-05-02 10:00:00|2011-05-02 10:00:30|77";

class RemoteRecord : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataTypes(); }

    C_KVFakeSettings m_settings;
};

TEST_F(RemoteRecord, ListingLineOfSevenFields)
{
    C_KVDataRemoteFileInfo remote;
    // Put there in advance so that the nullptr below proves that a line without version fields
    // drops old version info, not merely that it adds none.
    remote.SetVersionInfo(new C_KVVersionInfo(3, 3));
    // The line break at the end must be cut off, or the last field would read "77\n". The root
    // goes before the path: "/Root" and "/Docs/a.txt" give "/Root/Docs/a.txt".
    ASSERT_TRUE(remote.Import(kLine + "\n", "/Root", 10000, "app"));
    EXPECT_EQ(remote.GetAbsolutePath(), "/Root/Docs/");
    EXPECT_EQ(remote.GetName(), "a.txt");
    EXPECT_EQ(remote.GetDisplayInfo()->GetCaption(), "a.txt");
    EXPECT_EQ(remote.GetID(), "/Root/Docs/a.txt");
    EXPECT_EQ(remote.GetSize(), 12u);
    EXPECT_EQ(remote.GetAllAttributes(), 0x7u);
    EXPECT_EQ(remote.GetDateLastModif(), "2011-05-02 10:00:00");
    EXPECT_EQ(remote.GetHashData(), "2011-05-02 10:00:00");
    EXPECT_EQ(remote.GetDepositDate(), "2011-05-02 10:00:30");
    EXPECT_EQ(remote.GetServerDirectoryID(), "77");
    EXPECT_EQ(remote.GetVaultID(), 10000);
    EXPECT_EQ(remote.GetApplicationData(), "app");
    EXPECT_EQ(remote.GetVersionInfo(), nullptr);
    EXPECT_EQ(remote.GetCrypto(), NOT_CRYPTED);
    EXPECT_EQ(remote.GetMetaData(), "");
    EXPECT_TRUE(remote.GetCapability(KVDATACAP_REMOTE));
}

TEST_F(RemoteRecord, DepositDateFollowsTheServerTimeDifference)
{
    // The difference in seconds is subtracted: 10:00:30 with 30 gives 10:00:00, with -90 it gives
    // 10:02:00. An empty setting counts as 0. The date must have the exact form and name a real
    // day and time, so 29 February passes in 2012 but not in 2011. A date that fails, or a shift
    // of some 12,000 years as in the last case, leaves the field empty while the import still
    // succeeds.
    const struct {
        QString delta;
        QString deposit;
        QString expected;
    } cases[] = {
        { "30", "2011-05-02 10:00:30", "2011-05-02 10:00:00" },
        { "-90", "2011-05-02 10:00:30", "2011-05-02 10:02:00" },
        { "", "2011-05-02 10:00:30", "2011-05-02 10:00:30" },
        { "3600", "2011-01-01 00:30:00", "2010-12-31 23:30:00" },
        // Daylight saving time does not move the service's clock.
        { "0", "2011-03-27 02:30:00", "2011-03-27 02:30:00" },
        { "30", "not a date", "" },
        { "0", "2011-02-29 10:00:00", "" },
        { "0", "2012-02-29 23:59:59", "2012-02-29 23:59:59" },
        { "0", "2011-05-02 24:00:00", "" },
        { "0", "2011-5-02 10:00:00", "" },
        { "0", "2011-05-02 10:00:00 ", "" },
        { "0", "2011-05-02T10:00:00", "" },
        { "400000000000", "2011-05-02 10:00:00", "" },
    };
    for (const auto& c : cases) {
        m_settings.Set("delta_server_time", c.delta);
        C_KVDataRemoteFileInfo remote;
        ASSERT_TRUE(remote.Import("F|/a|1|R|d|" + c.deposit + "|1", "", 1, "-"));
        EXPECT_EQ(remote.GetDepositDate(), c.expected) << c.delta.toStdString();
    }
}

TEST_F(RemoteRecord, OptionalFieldsOfLongerLines)
{
    C_KVDataRemoteFileInfo full;
    // The service doubles a "|" inside a field, as Join does.
    const QString fileMeta = C_KVItemMetaData::Build(KVTYPE_FILE, { { "hidden", "1" } });
    // Seven more fields make 14, numbered 0 to 13, enough for digest, encryption and versions.
    // Join doubles the separators inside the metadata and Import must undo that. The "\r" must not
    // keep the encryption name from being recognised.
    ASSERT_TRUE(
        full.Import(kLine + "|" + Join({ "/former/", "3000", fileMeta, "SHA", "KV3DESCBC\r", "2", "4096" }, '|'),
            "/Root", 10000, "-"));
    EXPECT_EQ(full.GetMetaData(), fileMeta);
    EXPECT_EQ(full.GetFormerPath(), "/former/");
    EXPECT_EQ(full.GetCrypto(), KV3DESCBC);
    EXPECT_EQ(full.GetDigest(), "SHA");
    ASSERT_NE(full.GetVersionInfo(), nullptr);
    EXPECT_EQ(full.GetVersionInfo()->GetNbVersions(), 2);
    EXPECT_EQ(full.GetVersionInfo()->GetSizeVersions(), 4096u);
    EXPECT_EQ(full.GetHashData(), "2011-05-02 10:00:00");

    // Where the hash comes from depends on the metadata. A single blank means no metadata, and the
    // modification date stands in; a contact uses its own "hash" entry; a mail without one gives
    // an empty hash, not the date.
    const struct {
        const char* what;
        QString meta;
        QString hash;
    } cases[] = {
        { "none", " ", "2011-05-02 10:00:00" },
        { "contact", C_KVItemMetaData::Build(KVTYPE_CONTACT, { { "alias", "Ann" }, { "hash", "H1" } }), "H1" },
        { "mail", C_KVItemMetaData::Build(KVTYPE_MAIL, { { "subject", "s" } }), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataRemoteFileInfo remote;
        ASSERT_TRUE(remote.Import(kLine + "|" + Join({ "/f/", "0", c.meta }, '|'), "/Root", 10000, "-"));
        EXPECT_EQ(remote.GetMetaData(), c.meta == " " ? QString() : c.meta);
        EXPECT_EQ(remote.GetHashData(), c.hash);
        // Fields 10 to 13 are read only from lines of 14 fields or more.
        EXPECT_EQ(remote.GetDigest(), "");
        EXPECT_EQ(remote.GetVersionInfo(), nullptr);
    }
}

TEST_F(RemoteRecord, RefusedListingLines)
{
    // A line one field short and an unknown kind letter are refused silently; the others leave a
    // report. "/Docs/../../x" goes one level down and two up, which ends above the root. An
    // embedded null character is refused with the same message.
    const struct {
        QString line;
        QString message;
    } cases[] = {
        { "F|/Docs/a.txt|12|R|d|d", "" },
        { "D|/Docs|0|R|x|y|1", "C_KVDataRemoteFileInfo::Import() > Directory, not a file" },
        { "Q|/Docs|0|R|x|y|1", "" },
        { "F|/Docs/../../x|0|R|x|y|1", "C_KVDataRemoteFileInfo::Import() > Path leaves its root: /Docs/../../x" },
        { "F|..|0|R|x|y|1", "leaves its root" },
        { QString("F|/a") + QChar(0) + "b|0|R|x|y|1", "leaves its root" },
    };
    for (const auto& c : cases) {
        C_KVReportCapture capture;
        C_KVDataRemoteFileInfo remote;
        // This name must survive the refusal, so a rejected line may not store its path first.
        remote.SetAbsoluteName("/kept");
        EXPECT_FALSE(remote.Import(c.line, "/Root", 10000, "-")) << c.line.toStdString();
        EXPECT_EQ(remote.GetAbsoluteName(), "/kept");
        if (c.message.isEmpty()) {
            EXPECT_TRUE(capture.Texts().isEmpty());
        } else {
            ASSERT_EQ(capture.Lines().size(), 1);
            EXPECT_EQ(capture.Lines().at(0).level, KVREPORT_ERROR);
            EXPECT_EQ(capture.Lines().at(0).tag, 2048u);
            EXPECT_TRUE(capture.Lines().at(0).text.startsWith("   -Error-"));
            EXPECT_TRUE(capture.Contains(c.message)) << capture.Texts().join(" / ").toStdString();
        }
    }
}

TEST_F(RemoteRecord, TextRoundTripLosesOnlyTheFormerPath)
{
    C_KVDataRemoteFileInfo remote;
    ASSERT_TRUE(remote.Import(kLine + "|/former/|0| |SHA|KV3DES2|1|10", "/Root", 10000, "-"));
    const QString text = remote.Serialize();
    EXPECT_FALSE(text.contains("former"));
    QString copy = text;
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(C_KVSerialize::BuildOject(copy, &object));
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* back = dynamic_cast<C_KVDataRemoteFileInfo*>(object);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetCrypto(), KV3DES2);
    EXPECT_EQ(back->GetDigest(), "SHA");
    EXPECT_EQ(back->GetDepositDate(), "2011-05-02 10:00:30");
    EXPECT_EQ(back->GetServerDirectoryID(), "77");
    EXPECT_EQ(back->GetFormerPath(), "");
    ASSERT_NE(back->GetVersionInfo(), nullptr);
    // Writing the rebuilt record again must give the same text, which compares all written fields
    // at once, including those not checked by name above.
    EXPECT_EQ(back->Serialize(), text);

    // A text with "former" still fills it.
    C_KVFLU child;
    // The former path is nested: this inner list becomes the value of the outer "child" entry, and
    // the type and version go in front of the whole.
    child.AddParam("name", "n");
    child.AddParam("former", "/was/");
    C_KVFLU fields;
    fields.AddParam("child", child.GetFLUString());
    QString withFormer = "type=12|ver=1|" + fields.GetFLUString();
    C_KVDataRemoteFileInfo read;
    ASSERT_TRUE(read.DeSerialize(withFormer));
    EXPECT_EQ(read.GetFormerPath(), "/was/");

    // Clone leaves out the former path just as the text does, although remote itself still holds
    // it. The caller owns the returned pointer.
    std::unique_ptr<I_KVDataInfo> clone(remote.Clone());
    auto* copied = static_cast<C_KVDataRemoteFileInfo*>(clone.get());
    EXPECT_EQ(copied->GetFormerPath(), "");
    EXPECT_EQ(copied->GetDigest(), "SHA");
    EXPECT_EQ(copied->GetDisplayInfo()->GetCaption(), "a.txt");
    EXPECT_EQ(copied->GetDisplayInfo()->GetIcon(), KVICON_FILE);
}

TEST_F(RemoteRecord, LegacyTexts)
{
    const QString meta = C_KVItemMetaData::Build(KVTYPE_CONTACT, { { "hash", "H9" } });
    // Fourteen fields after the type, with no "ver", make up the older form. Values are found by
    // position, so their order matters; Join protects the separators inside the metadata.
    const QString base = Join({ "F", "/Docs/a.txt", "/x/Shown", "12", "RW", "2011-05-02 10:00:00",
                                  "2011-05-03 10:00:00", "100001", "app", "77", "/old", "4096", "x", meta },
        '|');
    QString text = "type=12|" + base;
    C_KVDataRemoteFileInfo remote;
    remote.SetVersionInfo(new C_KVVersionInfo(1, 1));
    ASSERT_TRUE(remote.DeSerialize(text));
    EXPECT_EQ(remote.GetAbsoluteName(), "/Docs/a.txt");
    EXPECT_EQ(remote.GetDisplayInfo()->GetCaption(), "Shown");
    EXPECT_EQ(remote.GetSize(), 12u);
    // Two fields feed the attributes: the letters RW and the number 4096 are combined bit by bit.
    EXPECT_EQ(remote.GetAllAttributes(), KVATTRIBUTE_READ | KVATTRIBUTE_WRITE | 4096u);
    EXPECT_EQ(remote.GetDateLastModif(), "2011-05-02 10:00:00");
    EXPECT_EQ(remote.GetDepositDate(), "2011-05-03 10:00:00");
    EXPECT_EQ(remote.GetVaultID(), 100001);
    EXPECT_EQ(remote.GetApplicationData(), "app");
    EXPECT_EQ(remote.GetServerDirectoryID(), "77");
    EXPECT_EQ(remote.GetFormerPath(), "/old");
    EXPECT_EQ(remote.GetMetaData(), meta);
    EXPECT_EQ(remote.GetHashData(), "H9");
    EXPECT_EQ(remote.GetVersionInfo(), nullptr);

    // Five further fields follow: digest, encryption as a number (here 2 for KV3DESCBC), version
    // count, size of the versions, and ID.
    QString full = "type=12|" + base + "|SHA|2|3|300|12345";
    C_KVDataRemoteFileInfo longer;
    ASSERT_TRUE(longer.DeSerialize(full));
    EXPECT_EQ(longer.GetDigest(), "SHA");
    EXPECT_EQ(longer.GetCrypto(), KV3DESCBC);
    ASSERT_NE(longer.GetVersionInfo(), nullptr);
    EXPECT_EQ(longer.GetVersionInfo()->GetNbVersions(), 3);
    EXPECT_EQ(longer.GetVersionInfo()->GetSizeVersions(), 300u);
    EXPECT_EQ(longer.GetID(), "12345");

    QString shortText = "type=12|F|/a|a|1|R|d|d|1|app|7|/o|0";
    C_KVDataRemoteFileInfo tooShort;
    EXPECT_FALSE(tooShort.DeSerialize(shortText));

    // "D" marked a folder: the factory makes a folder of it.
    QString folderText = "type=12|" + QString(base).replace(0, 1, "D");
    C_KVDataRemoteFileInfo folder;
    EXPECT_FALSE(folder.DeSerialize(folderText));
    // The refused read still leaves this attribute set, which tells the text of a folder from one
    // that is merely too short.
    EXPECT_TRUE(folder.GetAttribute(KVATTRIBUTE_LEGACY_DIRECTORY));
    I_KVSerialize* object = nullptr;
    folderText = "type=12|" + QString(base).replace(0, 1, "D");
    ASSERT_TRUE(C_KVSerialize::BuildOject(folderText, &object));
    std::unique_ptr<I_KVSerialize> owned(object);
    EXPECT_EQ(object->GetType(), KVTYPE_FOLDER);
}

TEST_F(RemoteRecord, MetaData)
{
    C_KVDataRemoteFileInfo remote;
    remote.SetServerDirectoryID("55");
    remote.SetDigest("SHA");
    remote.SetCrypto(KV3DESCBC);
    const QString meta = remote.BuildMetaData();
    EXPECT_EQ(meta, "2|#type=2|12|#did=2|55|#digest=3|SHA|#crypto=9|KV3DESCBC|#;");

    C_KVDataRemoteFileInfo fromOwn;
    // For this version the result is false even though the three values are filled in, so false
    // does not mean that nothing was read.
    EXPECT_FALSE(fromOwn.RestoreFromMetaData(meta));
    EXPECT_EQ(fromOwn.GetServerDirectoryID(), "55");
    EXPECT_EQ(fromOwn.GetDigest(), "SHA");
    EXPECT_EQ(fromOwn.GetCrypto(), KV3DESCBC);

    C_KVDataRemoteFileInfo version1;
    version1.SetVersionInfo(new C_KVVersionInfo(5, 5));
    // Version 1 goes by position: format version, type, directory ID, digest, encryption number,
    // version count, size and version ID. A count of 0 removes the version info set before,
    // whatever ID follows.
    EXPECT_TRUE(version1.RestoreFromMetaData("1|12|66|D1|1|0|0|9"));
    EXPECT_EQ(version1.GetServerDirectoryID(), "66");
    EXPECT_EQ(version1.GetDigest(), "D1");
    EXPECT_EQ(version1.GetCrypto(), KV3DES2);
    EXPECT_EQ(version1.GetVersionInfo(), nullptr);

    C_KVDataRemoteFileInfo versions;
    EXPECT_TRUE(versions.RestoreFromMetaData("1|12|66|D1|2|4|400|9"));
    ASSERT_NE(versions.GetVersionInfo(), nullptr);
    EXPECT_EQ(versions.GetVersionInfo()->GetNbVersions(), 4);
    EXPECT_EQ(versions.GetVersionInfo()->GetSizeVersions(), 400u);
    EXPECT_EQ(versions.GetVersionInfo()->GetVersionID(), 9u);

    // Version 1 needs all eight fields, and its number is matched as text, so "01" does not pass
    // for 1. Both cases are reported, whereas a leading 3 and the metadata of another kind are
    // turned down silently.
    const struct {
        QString meta;
        QString message;
    } refused[] = {
        { "1|12|66|D1|2|4|400", "C_KVDataRemoteFileInfo::RestoreFromMetaData() metadata version 1 not correct 1|12|" },
        { "01|12|66|D1|2|4|400|9", "C_KVDataRemoteFileInfo::RestoreFromMetaData() unknow metadata version01|12|" },
        { "3|#type=2|12|#;", "" },
        { C_KVItemMetaData::Build(KVTYPE_FILE, {}), "" },
    };
    for (const auto& c : refused) {
        C_KVReportCapture capture;
        C_KVDataRemoteFileInfo untouched;
        EXPECT_FALSE(untouched.RestoreFromMetaData(c.meta)) << c.meta.toStdString();
        EXPECT_EQ(untouched.GetServerDirectoryID(), "");
        if (c.message.isEmpty())
            EXPECT_TRUE(capture.Texts().isEmpty()) << c.meta.toStdString();
        else
            EXPECT_TRUE(capture.Contains(c.message)) << capture.Texts().join(" / ").toStdString();
    }
}

TEST_F(RemoteRecord, ConversionFromEachKind)
{
    // BuildFrom goes by this setting when it works out the stored size: 7 bytes become 20 with
    // this encryption and stay 7 with NOT_CRYPTED below.
    m_settings.Set("crypto_type", "KV3DESCBC");
    C_KVDataFileInfo file("/Users/a/doc.txt", 100001, "-");
    file.SetSize(7);
    C_KVDataRemoteFileInfo fromFile;
    ASSERT_TRUE(fromFile.BuildFrom(&file, 13000));
    EXPECT_EQ(fromFile.GetName(), "doc.txt");
    EXPECT_EQ(fromFile.GetSize(), 20u);
    EXPECT_EQ(fromFile.GetVaultID(), 13000);
    EXPECT_EQ(fromFile.GetMetaData(), file.BuildMetaData());
    m_settings.Set("crypto_type", "NOT_CRYPTED");
    C_KVDataRemoteFileInfo plain;
    ASSERT_TRUE(plain.BuildFrom(&file, 13000));
    EXPECT_EQ(plain.GetSize(), 7u);

    C_KVDataContactsInfo contact;
    contact.SetID("3F2A0C11");
    C_KVDataRemoteFileInfo fromContact;
    ASSERT_TRUE(fromContact.BuildFrom(&contact, 20000));
    EXPECT_EQ(fromContact.GetName(), "3F2A0C11.xml");
    // Like the contact, a bookmark is stored under its ID and not under its title.
    C_KVDataBookmarkInfo bookmark("b", "u", KVBOOKMARK_BROWSER_NONE);
    bookmark.SetID("ABCD0123");
    C_KVDataRemoteFileInfo fromBookmark;
    ASSERT_TRUE(fromBookmark.BuildFrom(&bookmark, 18300));
    EXPECT_EQ(fromBookmark.GetName(), "ABCD0123.xml");
    // An identifier read from outside cannot name another folder either.
    contact.SetID("../x");
    // In "../x" the leading dot and the slash each become "_" and the second dot stays, giving
    // "_._x". The target is reused, so its earlier name must be replaced.
    ASSERT_TRUE(fromContact.BuildFrom(&contact, 20000));
    EXPECT_EQ(fromContact.GetName(), "_._x.xml");

    C_KVDataRemoteFileInfo stored;
    ASSERT_TRUE(stored.Import(kLine + "|/f/|0|m|SHA|KV3DES2|0|0", "/Root", 10000, "-"));
    C_KVDataRemoteFileInfo copy;
    // A source that is already remote passes on its own encryption, KV3DES2, although the setting
    // is NOT_CRYPTED by now. The former path is not copied.
    ASSERT_TRUE(copy.BuildFrom(&stored, 10000));
    EXPECT_EQ(copy.GetID(), stored.GetID());
    EXPECT_EQ(copy.GetName(), "a.txt");
    EXPECT_EQ(copy.GetServerDirectoryID(), "77");
    EXPECT_EQ(copy.GetCrypto(), KV3DES2);
    EXPECT_EQ(copy.GetDigest(), "SHA");
    EXPECT_EQ(copy.GetMetaData(), "m");
    EXPECT_EQ(copy.GetDepositDate(), "2011-05-02 10:00:30");
    EXPECT_EQ(copy.GetFormerPath(), "");

    C_KVDataRemoteFileInfo none;
    EXPECT_FALSE(none.BuildFrom(nullptr, 1));
}

TEST_F(RemoteRecord, MailIsStoredUnderItsSubjectAndID)
{
    const QString longAscii = QString("s").repeated(200);
    // 127 single bytes, then a two-byte character whose second byte falls beyond the cut.
    const QString cutInside = QString("a").repeated(127) + QString::fromUtf8("\xc3\xa9") + "tail";
    // A name is the cleaned subject, "_#", the ID and ".eml". The subject is cut after 128 bytes
    // of UTF-8, not characters: after 127 letters a two-byte character loses its second half and
    // becomes the replacement character. Each slash or control character turns into "_". A dot is
    // replaced only at the very start, so "../../x" gives "_._.._x" while the dots in "Re: a/b
    // ../c" stay.
    const struct {
        const char* what;
        QString subject;
        QString name;
    } cases[] = {
        { "short", "Hello", "Hello_#0A1B2C3D.eml" },
        { "200 bytes", longAscii, QString("s").repeated(128) + "_#0A1B2C3D.eml" },
        { "cut character", cutInside,
            QString("a").repeated(127) + QChar(QChar::ReplacementCharacter) + "_#0A1B2C3D.eml" },
        { "slashes", "Re: a/b ../c", "Re: a_b .._c_#0A1B2C3D.eml" },
        { "dots first", "../../x", "_._.._x_#0A1B2C3D.eml" },
        { "controls", "a\r\nb", "a__b_#0A1B2C3D.eml" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataMailInfo mail;
        mail.SetMailSubject(c.subject);
        mail.SetID("0A1B2C3D");
        C_KVDataRemoteFileInfo remote;
        ASSERT_TRUE(remote.BuildFrom(&mail, 11300));
        EXPECT_EQ(remote.GetName(), c.name);
        EXPECT_FALSE(remote.GetName().contains('/'));

        // Restoring the stored item gives back the mail ID and, without a subject, its subject.
        C_KVDataMailInfo restored;
        // Goes the other way, from stored record to mail: the ID must come back exactly, however
        // much of the subject was cut or replaced in the name.
        restored.BuildFrom(&remote, -1);
        EXPECT_EQ(restored.GetID(), "0A1B2C3D");
    }
}
} // namespace
