/*
 * Checks the mail, contact and bookmark records through their public calls: how IDs are made, how
 * vault numbers set the source, and how records survive being written to text, read back, copied
 * or rebuilt from meta data. Expected IDs are computed here with zlib from the plain text of the
 * fields, so a change in field order or date format shows up as a different checksum. Text goes
 * back to objects either through the factory, which picks the class, or through a record's own
 * DeSerialize. Where a call reports a problem, a capture object must exist before that call, and
 * the report text is checked along with the result.
 */
#include "KVQStringPrint.h"

#include "data/C_KVDataBookmarkInfo.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVItemMetaData.h"
#include "data/KVDataTypes.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVStringUtils.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <memory>

namespace {
// CRC-32 of the text's Latin-1 bytes, as the identifiers are made, computed here with zlib directly.
QString Crc(const QString& text)
{
    // toLatin1 gives one byte per character, so the checksum covers exactly as many bytes as the
    // text has characters. UTF-8 would give other checksums for accented letters.
    const QByteArray bytes = text.toLatin1();
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size()));
    // Pads to eight digits before the upper-casing, so a checksum of 0xA1B becomes 00000A1B.
    // Without the padding, small checksums would give shorter IDs.
    return QString("%1").arg(crc, 8, 16, QChar('0')).toUpper();
}

// Runs the factory on a text and hands the new object to the caller as its owner. The pointer
// starts as null, so a factory call that sets nothing yields an empty unique_ptr, which callers
// test with ASSERT_NE before using it.
std::unique_ptr<I_KVSerialize> Build(const QString& text)
{
    // The factory gets a local copy, so the caller's text stays as it was and can be compared with
    // the object's own text afterwards.
    QString copy = text;
    I_KVSerialize* object = nullptr;
    C_KVSerialize::BuildOject(copy, &object);
    return std::unique_ptr<I_KVSerialize>(object);
}

// Fixture shared by the record tests. It holds no data of its own, so each test builds the records
// it needs.
class ItemRecords : public ::testing::Test
{
protected:
    // Runs before each test, so in one process the types are registered many times over and
    // RegisterDataTypes has to tolerate repeated calls.
    void SetUp() override { RegisterDataTypes(); }
};

TEST_F(ItemRecords, MailIDsAreChecksumsOfTheirFields)
{
    // The checksummed text depends on the client code. For 19 and 8 it is subject, sender, date
    // and size with the date turned round: Hi, s1, 04-03-2011 05:06:07, 10. A date in another
    // form, 04/03/2011, adds nothing, which leaves His110. For 7 the path comes first without its
    // leading slash, and the date stays as stored. For 1 with an empty path the text starts at the
    // subject.
    const struct {
        int32_t mailer;
        QString path;
        QString date;
        QString text;
    } cases[] = {
        { 19, "/Inbox/", "2011-03-04 05:06:07", "His104-03-2011 05:06:0710" },
        { 8, "/Inbox/", "2011-03-04 05:06:07", "His104-03-2011 05:06:0710" },
        { 8, "/Inbox/", "04/03/2011", "His110" },
        { 7, "/Inbox/", "2011-03-04 05:06:07", "Inbox/His12011-03-04 05:06:0710" },
        { 1, "", "2011-03-04 05:06:07", "His12011-03-04 05:06:0710" },
    };
    for (const auto& c : cases) {
        C_KVDataMailInfo mail;
        mail.SetMailer(static_cast<e_KVType>(c.mailer));
        mail.SetAbsolutePath(c.path);
        mail.SetMailSubject("Hi");
        mail.SetSender("s1");
        mail.SetDateLastModif(c.date);
        mail.SetSize(10);
        EXPECT_EQ(mail.GetID(), Crc(c.text)) << c.text.toStdString();
        // Stored once made: changing a field does not change the ID until it is generated again.
        mail.SetSender("s2");
        EXPECT_EQ(mail.GetID(), Crc(c.text));
        mail.GenerateID();
        EXPECT_NE(mail.GetID(), Crc(c.text));
    }
    C_KVDataMailInfo fresh;
    EXPECT_EQ(fresh.GetMailer(), KVTYPE_MAIL);
    EXPECT_FALSE(fresh.GetCapability(KVDATACAP_PATH));
    EXPECT_FALSE(fresh.GetCapability(KVDATACAP_FILE));
}

TEST_F(ItemRecords, ContactAndBookmarkIDs)
{
    // Has to be in place before the first GetID, because the report is made while the ID is
    // generated and the first captured line is checked below.
    C_KVReportCapture capture;
    C_KVDataContactsInfo a;
    C_KVDataContactsInfo b;
    for (C_KVDataContactsInfo* contact : { &a, &b }) {
        contact->SetAbsolutePath("/Cards/");
        contact->SetMail("m@x");
        contact->SetShortName("Ann");
        contact->SetFirstName("Ann");
        contact->SetLastName("Lee");
    }
    a.SetPhone("1");
    b.SetPhone("2");
    // The phone numbers differ and the IDs still match, so the phone is no part of a contact's
    // identity. Path, mail, short name, first name and last name are, joined by #.
    EXPECT_EQ(a.GetID(), b.GetID());
    EXPECT_EQ(a.GetID(), Crc("/Cards/#m@x#Ann#Ann#Lee"));
    EXPECT_TRUE(capture.Contains("GENERATE ID Contact : /Cards/#m@x#Ann#Ann#Lee : " + a.GetID()));
    EXPECT_EQ(capture.Lines().at(0).level, KVREPORT_FULL);
    EXPECT_EQ(capture.Lines().at(0).tag, 1u);

    // An empty name is replaced by the URL, so u1 stands twice in the ID text. The part before the
    // first # is empty here.
    C_KVDataBookmarkInfo bookmark("", "u1", KVBOOKMARK_BROWSER_SAFARI);
    EXPECT_EQ(bookmark.GetName(), "u1");
    EXPECT_EQ(bookmark.GetID(), Crc("#u1#u1"));
    EXPECT_TRUE(capture.Contains("GENERATE ID C_KVDataBookmarkInfo : #u1#u1 : " + bookmark.GetID()));

    C_KVDataBookmarkInfo unnamed;
    unnamed.SetUrl("u2");
    // The URL was set after construction, so the constructor could not use it as the name. The
    // copy has the URL as its name.
    C_KVDataBookmarkInfo copy(unnamed);
    EXPECT_EQ(copy.GetName(), "u2");
}

TEST_F(ItemRecords, VaultsNameTheSource)
{
    // Each vault number is given to both a contact and a bookmark. The 1102xx style numbers set a
    // contact's provider and leave a bookmark's browser at 0, the numbers 100011 to 100013 do the
    // reverse, and 100000 sets neither.
    const struct {
        int32_t vault;
        int provider;
        int browser;
    } cases[] = {
        { 110300, 1, 0 },
        { 110400, 2, 0 },
        { 110200, 3, 0 },
        { 110100, 4, 0 },
        { 110500, 5, 0 },
        { 100013, 0, 1 },
        { 100012, 0, 2 },
        { 100011, 0, 3 },
        { 100000, 0, 0 },
    };
    for (const auto& c : cases) {
        C_KVDataContactsInfo contact;
        contact.SetVaultID(c.vault);
        EXPECT_EQ(contact.GetVaultID(), c.vault);
        EXPECT_EQ(static_cast<int>(contact.GetProvider()), c.provider) << c.vault;
        C_KVDataBookmarkInfo bookmark;
        bookmark.SetVaultID(c.vault);
        EXPECT_EQ(static_cast<int>(bookmark.GetBrowser()), c.browser) << c.vault;
    }
    // Another vault leaves the source as it was.
    C_KVDataContactsInfo contact;
    contact.SetVaultID(110500);
    contact.SetVaultID(100000);
    EXPECT_EQ(contact.GetProvider(), KVCONTACTS_PROVIDER_MAC);
}

TEST_F(ItemRecords, TextsRoundTripThroughTheFactory)
{
    C_KVDataMailInfo mail;
    // A negative client code is written as an unsigned 64-bit number: -2 becomes 2^64 - 2, which
    // is 18446744073709551614. The 20 in front of it is the count of its digits, and reading must
    // turn the value back into -2.
    mail.SetMailer(static_cast<e_KVType>(-2));
    // The subject holds the format's own marks |, # and ;. They survive because each value is
    // preceded by its length, so the reader need not search for the end. The accented letter
    // checks that the text is not reduced to ASCII.
    mail.SetMailSubject(QString::fromUtf8("Réunion | #; demain"));
    mail.SetSender("s");
    mail.SetAttachment(true);
    mail.SetFolderID("F1");
    mail.SetMessageID("<m@x>");
    const QString mailText = mail.Serialize();
    EXPECT_TRUE(mailText.contains("#mailer=20|18446744073709551614|")) << mailText.toStdString();

    C_KVDataContactsInfo contact;
    contact.SetMail("m");
    contact.SetShortName("sn");
    contact.SetFirstName("f");
    contact.SetLastName("l");
    contact.SetPhone("p");
    contact.SetSourceID("src");
    contact.SetVaultID(110500);

    C_KVDataBookmarkInfo bookmark("name", "http://u", KVBOOKMARK_BROWSER_CHROME);
    // This ID is no checksum of the fields, so a reader that generated the ID again instead of
    // taking the stored one would fail the comparison below.
    bookmark.SetID("stored");

    // The casts give the three pointers one common type, which the braced list needs before a
    // range loop can run over it.
    for (const C_KVDataInfo* record : { static_cast<const C_KVDataInfo*>(&mail),
             static_cast<const C_KVDataInfo*>(&contact), static_cast<const C_KVDataInfo*>(&bookmark) }) {
        const QString text = record->Serialize();
        const auto object = Build(text);
        ASSERT_NE(object, nullptr) << text.toStdString();
        EXPECT_EQ(object->GetType(), record->GetType());
        // Writing the rebuilt object again must give the same text, which catches a written field
        // that is lost or reformatted on reading, even one without a check of its own.
        EXPECT_EQ(object->Serialize(), text);
        EXPECT_EQ(static_cast<C_KVDataInfo*>(object.get())->GetID(), record->GetID());
    }
    const auto back = Build(mailText);
    auto* readMail = static_cast<C_KVDataMailInfo*>(back.get());
    EXPECT_EQ(static_cast<int>(readMail->GetMailer()), -2);
    EXPECT_EQ(readMail->GetMailSubject(), mail.GetMailSubject());
    EXPECT_TRUE(readMail->HasAttachment());
    EXPECT_EQ(readMail->GetMessageID(), "<m@x>");

    // Clone hands over a new object that the caller must delete, hence the unique_ptr. The
    // provider and source ID must be carried over along with the fields that make up the ID.
    std::unique_ptr<I_KVDataInfo> clone(contact.Clone());
    auto* copy = static_cast<C_KVDataContactsInfo*>(clone.get());
    EXPECT_EQ(copy->GetSourceID(), "src");
    EXPECT_EQ(copy->GetProvider(), KVCONTACTS_PROVIDER_MAC);
    EXPECT_EQ(copy->GetID(), contact.GetID());
}

TEST_F(ItemRecords, LegacyTexts)
{
    // Mail: 21 fields; field 0 the client code.
    QStringList mailFields;
    // Each field first gets a value that names its position, f0 to f20, so reading from the wrong
    // index shows at once in the failed comparison. Fields read as numbers or dates, and the path,
    // are then replaced.
    for (int i = 0; i < 21; ++i)
        mailFields << QString("f%1").arg(i);
    mailFields[0] = "8";
    mailFields[1] = "/Inbox";
    mailFields[4] = "42";
    mailFields[6] = "0";
    // This is 2^32 + 3, and the attributes are expected to be 3: just the low 32 bits are kept. A
    // reader that failed on values beyond 32 bits would not give 3.
    mailFields[13] = "4294967299";
    mailFields[14] = "-7";
    mailFields[18] = "2011-03-04 05:06:07";
    QString mailText = "type=1|" + Join(mailFields, '|');
    C_KVDataMailInfo mail;
    ASSERT_TRUE(mail.DeSerialize(mailText));
    EXPECT_EQ(static_cast<int>(mail.GetMailer()), 8);
    // The stored path has no closing slash and the record adds one, so /Inbox reads back as
    // /Inbox/.
    EXPECT_EQ(mail.GetAbsolutePath(), "/Inbox/");
    EXPECT_EQ(mail.GetMailSubject(), "f2");
    EXPECT_EQ(mail.GetSender(), "f3");
    EXPECT_EQ(mail.GetSize(), 42u);
    EXPECT_FALSE(mail.HasAttachment());
    EXPECT_EQ(mail.GetFolderID(), "f9");
    EXPECT_EQ(mail.GetMessageID(), "f10");
    EXPECT_EQ(mail.GetAllAttributes(), 3u);
    EXPECT_EQ(mail.GetVaultID(), -7);
    EXPECT_EQ(mail.GetApplicationData(), "f15");
    EXPECT_EQ(mail.GetLegacyFolderName(), "f17");
    EXPECT_EQ(mail.GetDateLastModif(), "2011-03-04 05:06:07");
    EXPECT_EQ(mail.GetMetaData(), "f19");
    // The legacy folder name, f17 in the record just read, does not travel with a clone. Code that
    // needs it must take it from the record that was read.
    std::unique_ptr<I_KVDataInfo> mailCopy(mail.Clone());
    EXPECT_EQ(static_cast<C_KVDataMailInfo*>(mailCopy.get())->GetLegacyFolderName(), "");

    // Old client codes may need mapping. 65534 is -2 as an unsigned 16-bit number (65536 - 2) and
    // reads as -2, just like the signed text. Code 3 and the unreadable x both end as -5, whereas
    // 8 was kept above.
    for (const auto& code :
        { std::make_pair("3", -5), std::make_pair("-2", -2), std::make_pair("65534", -2), std::make_pair("x", -5) }) {
        mailFields[0] = code.first;
        QString text = "type=1|" + Join(mailFields, '|');
        C_KVDataMailInfo coded;
        ASSERT_TRUE(coded.DeSerialize(text));
        EXPECT_EQ(static_cast<int>(coded.GetMailer()), code.second) << code.first;
    }
    // Attributes of 32 mark a folder in this layout, so a mail record refuses the text instead of
    // filling itself with a folder's fields.
    mailFields[13] = "32";
    QString directory = "type=1|" + Join(mailFields, '|');
    C_KVDataMailInfo refusedMail;
    EXPECT_FALSE(refusedMail.DeSerialize(directory));
    QString shortMail = "type=1|" + Join(mailFields.mid(0, 20), '|');
    EXPECT_FALSE(C_KVDataMailInfo().DeSerialize(shortMail));

    // Contact: 16 fields, a 17th replaces the path.
    QStringList contactFields { "H", "/Cards/Ann", "Ann", "Lee", "/x/Ann Lee", "m@x", "555", "5", "src", "110200", "3",
        "app", "12", "2011-01-01 00:00:00", "meta", "unused" };
    QString contactText = "type=10|" + Join(contactFields, '|');
    C_KVDataContactsInfo contact;
    // A value set beforehand shows that reading replaces what the record held.
    contact.SetPhone("old");
    ASSERT_TRUE(contact.DeSerialize(contactText));
    EXPECT_EQ(contact.GetHashData(), "H");
    EXPECT_EQ(contact.GetAbsolutePath(), "/Cards/");
    EXPECT_EQ(contact.GetShortName(), "Ann");
    EXPECT_EQ(contact.GetFirstName(), "Ann");
    EXPECT_EQ(contact.GetLastName(), "Lee");
    EXPECT_EQ(contact.GetDisplayInfo()->GetCaption(), "Ann Lee");
    EXPECT_EQ(contact.GetMail(), "m@x");
    EXPECT_EQ(contact.GetPhone(), "555");
    EXPECT_EQ(contact.GetSourceID(), "src");
    // The vault names the provider after field 7 was read.
    EXPECT_EQ(contact.GetProvider(), KVCONTACTS_PROVIDER_THUNDERBIRD);
    EXPECT_EQ(contact.GetVaultID(), 110200);
    EXPECT_EQ(contact.GetAllAttributes(), 3u);
    EXPECT_EQ(contact.GetApplicationData(), "app");
    EXPECT_EQ(contact.GetSize(), 12u);
    EXPECT_EQ(contact.GetMetaData(), "meta");

    QString longer = "type=10|" + Join(contactFields + QStringList { "/Other/" }, '|');
    C_KVDataContactsInfo moved;
    ASSERT_TRUE(moved.DeSerialize(longer));
    EXPECT_EQ(moved.GetAbsolutePath(), "/Other/");

    // Fifteen fields, one fewer than needed. Field 10 is still 3 here, so the count alone is what
    // gets this text refused.
    QString shortContact = "type=10|" + Join(contactFields.mid(0, 15), '|');
    EXPECT_FALSE(C_KVDataContactsInfo().DeSerialize(shortContact));

    // The same attribute value in a contact text makes the factory return a folder. Field 1 is
    // then the folder's whole name with a slash added, /Cards/Ann/, rather than being cut down to
    // /Cards/ as for a contact. The type is asserted before the casts, which do no check
    // themselves.
    contactFields[10] = "32";
    const auto folder = Build("type=10|" + Join(contactFields, '|'));
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->GetType(), KVTYPE_FOLDER);
    EXPECT_EQ(static_cast<C_KVDataFolderInfo*>(folder.get())->GetAbsoluteName(), "/Cards/Ann/");
    EXPECT_EQ(static_cast<C_KVDataFolderInfo*>(folder.get())->GetVaultID(), 110200);

    // Bookmarks have no old layout.
    QString bookmarkText = "type=3|a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v";
    EXPECT_FALSE(C_KVDataBookmarkInfo().DeSerialize(bookmarkText));
}

TEST_F(ItemRecords, ContactResetLeavesAnEmptyCard)
{
    C_KVDataContactsInfo contact;
    contact.SetMail("m");
    contact.SetShortName("s");
    contact.SetFirstName("f");
    contact.SetLastName("l");
    contact.SetPhone("p");
    contact.SetSourceID("i");
    contact.SetHashData("h");
    contact.SetDateLastModif("d");
    contact.SetMetaData("meta");
    contact.SetAllAttributes(7);
    // Also sets the provider. A vault that names no provider leaves the old one in place, so Reset
    // has to clear the provider itself and cannot rely on changing the vault.
    contact.SetVaultID(110500);
    contact.SetAbsolutePath("/a/");
    contact.Reset();
    // Joined into one string, so a single field left over makes the comparison fail and shows its
    // value.
    EXPECT_EQ(contact.GetMail() + contact.GetShortName() + contact.GetFirstName() + contact.GetLastName()
            + contact.GetPhone() + contact.GetSourceID() + contact.GetHashData() + contact.GetDateLastModif()
            + contact.GetMetaData() + contact.GetApplicationData(),
        "");
    EXPECT_EQ(contact.GetProvider(), KVCONTACTS_PROVIDER_NONE);
    EXPECT_EQ(contact.GetAllAttributes(), 0u);
    // A record without a vault holds -1, not 0, and the empty path reads as the root.
    EXPECT_EQ(contact.GetVaultID(), -1);
    EXPECT_EQ(contact.GetAbsolutePath(), "/");
}

TEST_F(ItemRecords, MailRestoredFromMetaData)
{
    const QString meta2
        = C_KVItemMetaData::Build(KVTYPE_MAIL, { { "mailer", "19" }, { "sender", "s" }, { "att", "1" } });

    // A stored mail without a subject in its meta data takes it from the stored name.
    C_KVDataMailInfo stored;
    // The ID must hold the stored name before the restore, since the missing parts are cut out of
    // it: the text before _# becomes the subject, and the eight digits between # and the extension
    // become the ID.
    stored.SetID("/Inbox/Hello_#0A1B2C3D.eml");
    EXPECT_TRUE(stored.RestoreFromMetaData(meta2));
    EXPECT_EQ(stored.GetMailSubject(), "Hello");
    EXPECT_EQ(stored.GetID(), "0A1B2C3D");
    EXPECT_EQ(stored.GetDisplayInfo()->GetCaption(), "Hello");
    EXPECT_EQ(static_cast<int>(stored.GetMailer()), 19);
    EXPECT_TRUE(stored.HasAttachment());

    // Otherwise the ID is generated again from the restored fields.
    C_KVDataMailInfo local;
    // Not in the form of a stored name, so nothing can be cut out of it and the old value must
    // give way to a generated ID.
    local.SetID("old");
    EXPECT_TRUE(local.RestoreFromMetaData(C_KVItemMetaData::Build(KVTYPE_MAIL, { { "subject", "S" } })));
    // No date and size 0.
    EXPECT_EQ(local.GetID(), Crc("S0"));
    EXPECT_EQ(local.GetDisplayInfo()->GetCaption(), "S");

    C_KVDataMailInfo version1;
    version1.SetID("/x/Sub_#12345678.eml");
    // Version 1 is a plain list split at the bars, without names or lengths. The third part is the
    // sender and the fourth the client code; the subject and ID again come from the stored name.
    EXPECT_TRUE(version1.RestoreFromMetaData("1|1|sender|8"));
    EXPECT_EQ(version1.GetSender(), "sender");
    EXPECT_EQ(static_cast<int>(version1.GetMailer()), 8);
    EXPECT_EQ(version1.GetMailSubject(), "Sub");
    EXPECT_EQ(version1.GetID(), "12345678");

    // Too few parts in version 1, an unknown version and an empty text all make the restore fail.
    // A version 2 text of the wrong type, 12 instead of mail's 1, is reported but still read, so
    // true does not mean that the type matched. The empty text leaves two spaces in a row in its
    // message.
    const struct {
        QString meta;
        bool result;
        QString message;
    } cases[] = {
        { "1|1|sender", false, "C_KVDataMailInfo::RestoreFromMetaData() metadata version 1 not correct 1|1|sender" },
        { "3|#type=1|1|#;", false, "C_KVDataMailInfo::RestoreFromMetaData() unknow metadata version3|#type=1|1|#;" },
        { "", false, "C_KVDataMailInfo::RestoreFromMetaData() metadata bad type  try with corrupted data" },
        { "2|#type=2|12|#subject=1|x|#;", true, "metadata bad type 2|#type=2|12|" },
    };
    for (const auto& c : cases) {
        C_KVReportCapture capture;
        C_KVDataMailInfo mail;
        EXPECT_EQ(mail.RestoreFromMetaData(c.meta), c.result) << c.meta.toStdString();
        EXPECT_TRUE(capture.Contains(c.message)) << capture.Texts().join(" / ").toStdString();
    }
}

TEST_F(ItemRecords, ContactAndBookmarkRestoredFromMetaData)
{
    const struct {
        QString meta;
        QString caption;
    } contacts[] = {
        { C_KVItemMetaData::Build(KVTYPE_CONTACT, { { "alias", "Ann" }, { "mail", "m1" } }), "Ann (m1)" },
        { C_KVItemMetaData::Build(KVTYPE_CONTACT, { { "alias", "Ann" } }), "Ann" },
    };
    for (const auto& c : contacts) {
        C_KVDataContactsInfo contact;
        // Contacts and bookmarks are stored under the ID alone, so the ID is the file name without
        // folder and extension. No _# is looked for, unlike mail.
        contact.SetID("/Contacts/3F2A0C11.xml");
        EXPECT_TRUE(contact.RestoreFromMetaData(c.meta));
        // The mail address is added in brackets when there is one; without it the caption is the
        // alias with no empty brackets.
        EXPECT_EQ(contact.GetDisplayInfo()->GetCaption(), c.caption);
        EXPECT_EQ(contact.GetID(), "3F2A0C11");
    }
    C_KVDataContactsInfo full;
    full.RestoreFromMetaData(C_KVItemMetaData::Build(KVTYPE_CONTACT,
        { { "provider", "5" }, { "alias", "a" }, { "mail", "m" }, { "firstname", "f" }, { "lastname", "l" },
            { "phone", "p" }, { "hash", "h" } }));
    EXPECT_EQ(full.GetProvider(), KVCONTACTS_PROVIDER_MAC);
    // Joining four one-letter values checks them together, and a swap between two fields would
    // change the order of the letters.
    EXPECT_EQ(full.GetFirstName() + full.GetLastName() + full.GetPhone() + full.GetHashData(), "flph");

    C_KVDataBookmarkInfo bookmark;
    bookmark.SetID("/Bookmarks/ABCD0123.xml");
    EXPECT_TRUE(bookmark.RestoreFromMetaData(C_KVItemMetaData::Build(
        KVTYPE_BOOKMARK, { { "browser", "3" }, { "alias", "Site" }, { "url", "http://u" }, { "hash", "h" } })));
    EXPECT_EQ(bookmark.GetDisplayInfo()->GetCaption(), "Site (http://u)");
    EXPECT_EQ(bookmark.GetBrowser(), KVBOOKMARK_BROWSER_SAFARI);
    EXPECT_EQ(bookmark.GetID(), "ABCD0123");
    EXPECT_EQ(bookmark.GetHashData(), "h");

    // A version they do not know is still read as version 2, with a message.
    C_KVReportCapture capture;
    C_KVDataContactsInfo later;
    // Mail refuses version 3, whereas a contact reports it and goes on. Code that changes the
    // format must expect older contact readers to try it as version 2.
    EXPECT_TRUE(later.RestoreFromMetaData("3|#type=2|10|#alias=1|z|#;"));
    EXPECT_EQ(later.GetShortName(), "z");
    EXPECT_TRUE(capture.Contains("C_KVDataContactsInfo::RestoreFromMetaData() metadata version not implemented "
                                 "3|#type=2|10|#alias=1|z|#; try with version 2"));
    C_KVDataBookmarkInfo laterBookmark;
    // There is no type entry here, so the bookmark reports a bad type rather than an unknown
    // version, and still takes the alias.
    EXPECT_TRUE(laterBookmark.RestoreFromMetaData("3|#alias=1|z|#;"));
    EXPECT_EQ(laterBookmark.GetName(), "z");
    EXPECT_TRUE(capture.Contains("C_KVDataBookmarkInfo::RestoreFromMetaData() metadata bad type 3|#alias=1|z|#; try "
                                 "with corrupted data"));
    // Without a bar there is no version to split off, and the restore fails.
    EXPECT_FALSE(C_KVDataBookmarkInfo().RestoreFromMetaData("nobar"));
}

TEST_F(ItemRecords, ConversionsBetweenKinds)
{
    // A mail record built from a mail record whose own meta data is empty: the bad-type message,
    // then the fields and ID are copied.
    C_KVDataMailInfo source;
    source.SetMailSubject("Subj");
    source.SetSender("s");
    source.SetMailer(static_cast<e_KVType>(19));
    source.SetFolderID("fid");
    source.SetID("0A1B2C3D");
    {
        // Lives in a block of its own so that capturing ends before the conversions further down.
        C_KVReportCapture capture;
        C_KVDataMailInfo copy;
        EXPECT_TRUE(copy.BuildFrom(&source, 101600));
        EXPECT_TRUE(capture.Contains("C_KVDataMailInfo::RestoreFromMetaData() metadata bad type "));
        EXPECT_EQ(copy.GetID(), "0A1B2C3D");
        EXPECT_EQ(copy.GetMailSubject(), "Subj");
        EXPECT_EQ(copy.GetFolderID(), "fid");
        EXPECT_EQ(copy.GetVaultID(), 101600);
        // Copying from the same kind does not set the mail icon, whereas rebuilding from a stored
        // record below does.
        EXPECT_NE(copy.GetDisplayInfo()->GetIcon(), KVICON_MAIL);
    }

    // Up to the service and back: the stored record carries the item's meta data.
    C_KVDataRemoteFileInfo stored;
    ASSERT_TRUE(stored.BuildFrom(&source, 11600));
    C_KVDataMailInfo rebuilt;
    EXPECT_TRUE(rebuilt.BuildFrom(&stored, -1));
    EXPECT_EQ(rebuilt.GetDisplayInfo()->GetIcon(), KVICON_MAIL);
    EXPECT_EQ(rebuilt.GetMailSubject(), "Subj");
    // The stored name is built from subject, _#, ID and .eml, the same form that the restore takes
    // apart. Changing one side without the other would lose the ID on the way back.
    EXPECT_EQ(stored.GetName(), "Subj_#0A1B2C3D.eml");
    EXPECT_EQ(rebuilt.GetID(), "0A1B2C3D");

    C_KVDataContactsInfo contact;
    contact.SetShortName("Ann");
    contact.SetMail("m");
    contact.SetVaultID(110500);
    C_KVDataRemoteFileInfo storedContact;
    ASSERT_TRUE(storedContact.BuildFrom(&contact, 25000));
    // Contacts need no readable part in the stored name, so it is the ID with .xml, and the ID
    // comes back from it unchanged.
    EXPECT_EQ(storedContact.GetName(), contact.GetID() + ".xml");
    C_KVDataContactsInfo back;
    EXPECT_TRUE(back.BuildFrom(&storedContact, 110500));
    EXPECT_EQ(back.GetDisplayInfo()->GetIcon(), KVICON_CONTACT);
    EXPECT_EQ(back.GetID(), contact.GetID());
    EXPECT_EQ(back.GetDisplayInfo()->GetCaption(), "Ann (m)");

    // The empty name takes the URL, which goes into the ID text, so the rebuilt bookmark must have
    // the same name and URL to arrive at an equal ID.
    C_KVDataBookmarkInfo bookmark("", "http://u", KVBOOKMARK_BROWSER_CHROME);
    C_KVDataRemoteFileInfo storedBookmark;
    ASSERT_TRUE(storedBookmark.BuildFrom(&bookmark, 18400));
    C_KVDataBookmarkInfo backBookmark;
    EXPECT_TRUE(backBookmark.BuildFrom(&storedBookmark, 100012));
    EXPECT_EQ(backBookmark.GetDisplayInfo()->GetIcon(), KVICON_BOOKMARK);
    EXPECT_EQ(backBookmark.GetUrl(), "http://u");
    EXPECT_EQ(backBookmark.GetID(), bookmark.GetID());

    C_KVDataBookmarkInfo copiedBookmark;
    EXPECT_TRUE(copiedBookmark.BuildFrom(&bookmark, -1));
    EXPECT_EQ(copiedBookmark.GetName(), "http://u");

    // Another kind that carries no meta data of theirs is refused.
    C_KVDataFileInfo file("/a.txt", 100000, "-");
    EXPECT_FALSE(C_KVDataMailInfo().BuildFrom(&file, -1));
    EXPECT_FALSE(C_KVDataContactsInfo().BuildFrom(&file, -1));
    EXPECT_FALSE(C_KVDataBookmarkInfo().BuildFrom(&file, -1));
    // A null source is refused with false, like a source of an unsuitable kind, so callers can
    // test the result alone.
    EXPECT_FALSE(C_KVDataBookmarkInfo().BuildFrom(nullptr, -1));
}
} // namespace
