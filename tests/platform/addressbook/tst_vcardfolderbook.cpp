// The platform address book over its vCard folder: every field the contact vault uses survives a
// save and a read, the vCard of a person gives the person back, searches are exact, the book only
// grows by new people in files of their own, and every file is written whole, private to the user.
#include "platform/addressbook/C_KVABPerson.h"
#include "platform/addressbook/C_KVVCardFolderBook.h"
#include "platform/addressbook/I_KVAddressBook.h"
#include "platform/addressbook/KVVCardText.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keeps the index order, so comparing the list checks the order of the values as well as their
// labels.
QStringList Labels(const C_KVABMultiValue& values)
{
    QStringList labels;
    for (int i = 0; i < values.Count(); ++i)
        labels << values.CopyLabelAtIndex(i);
    return labels;
}

QStringList Values(const C_KVABMultiValue& values)
{
    QStringList texts;
    for (int i = 0; i < values.Count(); ++i)
        texts << values.CopyValueAtIndex(i);
    return texts;
}

// The mask drops the file type and keeps the permission bits: a regular file's 0100600 gives 0600.
// A failed stat gives -1, which equals no mode.
int ModeOf(const QString& path)
{
    struct stat info {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Makes the missing parent folders first, and gives false on a short write as well as on a failed
// open.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives each test an empty contacts folder under a temporary HOME. The book comes from
// GetSharedAddressBook and not from the fixture, so a test that adds people should also call Save,
// or they could still be waiting when the next test uses the same book.
class VCardFolderBook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. TearDown relies on that difference to put back exactly what was there.
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        // The closing slash is part of the value: file names are appended directly, and Folder()
        // is compared with it as a whole.
        m_folder = m_home.Path() + "/.local/share/contacts/";
    }
    void TearDown() override
    {
        if (m_oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_oldXdg);
    }

    // A person holding every field the contact vault reads.
    static C_KVABPerson FullPerson(const QString& uid)
    {
        // The values are picked to be hard to store: letters outside ASCII, and the ";" and ","
        // that vCard uses as separators, in "Acme; Ltd" and "1, rue de la Paix". They only come
        // back whole if the writer escapes them and the reader undoes it. ExpectFull repeats the
        // same values, so a change here needs the same change there.
        C_KVABPerson person = C_KVABPerson::Create();
        person.SetValue(KVAB_UID, uid);
        person.SetValue(KVAB_FIRST_NAME, QStringLiteral("Zoé"));
        person.SetValue(KVAB_LAST_NAME, QStringLiteral("Dupont-Ławski"));
        person.SetValue(KVAB_NICKNAME, QStringLiteral("zo"));
        person.SetValue(KVAB_ORGANIZATION, QStringLiteral("Acme; Ltd"));
        C_KVABMultiValue mails;
        mails.Add(QStringLiteral("zoe@home.example"), KVAB_EMAIL_HOME_LABEL);
        mails.Add(QStringLiteral("zoe@work.example"), KVAB_EMAIL_WORK_LABEL);
        person.SetValue(KVAB_EMAIL, mails);
        C_KVABMultiValue phones;
        phones.Add(QStringLiteral("+33 1 23 45 67 89"), KVAB_PHONE_HOME_LABEL);
        phones.Add(QStringLiteral("+33 6 00 00 00 01"), KVAB_PHONE_MOBILE_LABEL);
        person.SetValue(KVAB_PHONE, phones);
        C_KVABMultiValue addresses;
        addresses.Add(
            C_KVABMultiValue::Dictionary { { KVAB_ADDRESS_STREET_KEY, QStringLiteral("1, rue de la Paix") },
                { KVAB_ADDRESS_ZIP_KEY, QStringLiteral("75002") }, { KVAB_ADDRESS_CITY_KEY, QStringLiteral("Paris") } },
            KVAB_ADDRESS_HOME_LABEL);
        person.SetValue(KVAB_ADDRESS, addresses);
        // The length is given because the bytes include a zero, at which a plain C string would
        // end. It counts 4 leading bytes, 19 of text, 3 after it and the literal's own closing
        // zero: 27.
        QByteArray picture("\xff\xd8\xff\xe0 not really a jpeg \x00\x01\x02", 27);
        person.SetImageData(picture);
        return person;
    }

    // Checks a person against the values FullPerson sets, with the UID passed separately. The
    // labels are compared as plain text, "home", "work" and "mobile", and not through the
    // constants, so a changed constant shows up here.
    static void ExpectFull(const C_KVABPerson& person, const QString& uid)
    {
        EXPECT_EQ(person.CopyValue(KVAB_UID), uid);
        EXPECT_EQ(person.CopyValue(KVAB_FIRST_NAME), "Zoé");
        EXPECT_EQ(person.CopyValue(KVAB_LAST_NAME), "Dupont-Ławski");
        EXPECT_EQ(person.CopyValue(KVAB_NICKNAME), "zo");
        EXPECT_EQ(person.CopyValue(KVAB_ORGANIZATION), "Acme; Ltd");
        const C_KVABMultiValue mails = person.CopyMultiValue(KVAB_EMAIL);
        EXPECT_EQ(Labels(mails), QStringList({ "home", "work" }));
        EXPECT_EQ(Values(mails), QStringList({ "zoe@home.example", "zoe@work.example" }));
        const C_KVABMultiValue phones = person.CopyMultiValue(KVAB_PHONE);
        EXPECT_EQ(Labels(phones), QStringList({ "home", "mobile" }));
        EXPECT_EQ(Values(phones), QStringList({ "+33 1 23 45 67 89", "+33 6 00 00 00 01" }));
        const C_KVABMultiValue addresses = person.CopyMultiValue(KVAB_ADDRESS);
        // Stops this helper before index 0 is read from an empty list. An ASSERT leaves only the
        // function it stands in, so the calling test goes on.
        ASSERT_EQ(addresses.Count(), 1);
        EXPECT_EQ(addresses.CopyLabelAtIndex(0), "home");
        const auto address = addresses.CopyDictionaryAtIndex(0);
        EXPECT_EQ(address.value(KVAB_ADDRESS_STREET_KEY), "1, rue de la Paix");
        EXPECT_EQ(address.value(KVAB_ADDRESS_ZIP_KEY), "75002");
        EXPECT_EQ(address.value(KVAB_ADDRESS_CITY_KEY), "Paris");
        EXPECT_EQ(person.CopyImageData(), QByteArray("\xff\xd8\xff\xe0 not really a jpeg \x00\x01\x02", 27));
    }

    C_KVTempHome m_home;
    QString m_folder;
    QByteArray m_oldXdg;
};

TEST_F(VCardFolderBook, EveryFieldSurvivesASaveAndTheVCardOfAPerson)
{
    I_KVAddressBook* book = GetSharedAddressBook();
    EXPECT_TRUE(book->CopyArrayOfAllPeople().isEmpty());
    ASSERT_TRUE(book->AddRecord(FullPerson("zoe-1")));
    // Not in the book until saved.
    EXPECT_TRUE(book->CopyArrayOfAllPeople().isEmpty());
    ASSERT_TRUE(book->Save());

    // Hidden files are listed too, so a temporary dot file left behind by Save would fail the
    // comparison. The file takes its name from the UID.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "zoe-1.vcf" }));
    EXPECT_EQ(ModeOf(m_folder + "zoe-1.vcf"), 0600);
    EXPECT_EQ(ModeOf(m_folder), 0700);
    QFile file(m_folder + "zoe-1.vcf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("BEGIN:VCARD")) << text.constData();
    EXPECT_TRUE(text.contains("VERSION:3.0")) << text.constData();

    const QList<C_KVABPerson> people = book->CopyArrayOfAllPeople();
    ASSERT_EQ(people.size(), 1);
    ExpectFull(people.first(), "zoe-1");
    // Without REV the file's time dates the person.
    EXPECT_EQ(people.first().CopyDateValue(KVAB_MODIFICATION_DATE), QFileInfo(file).lastModified());

    // The vCard of a person gives the same person.
    const C_KVABPerson again = C_KVABPerson::CreateWithVCardRepresentation(people.first().CopyVCardRepresentation());
    ASSERT_FALSE(again.IsNull());
    ExpectFull(again, "zoe-1");
}

TEST_F(VCardFolderBook, CardsOfOtherToolsAreReadWithTheirLabelsAndRevision)
{
    // Two cards in one file, written as other contact tools write them, and one card of its own.
    ASSERT_TRUE(WriteFile(m_folder + "b.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:b1\r\nN:Martin;Anna;;;\r\nFN:Anna Martin\r\n"
        "EMAIL;TYPE=INTERNET,WORK:anna@work.example\r\nEMAIL;TYPE=INTERNET,HOME:anna@first.example\r\n"
        "EMAIL;TYPE=HOME:anna@second.example\r\nTEL;TYPE=CELL,VOICE:0600\r\nTEL;TYPE=HOME:0100\r\n"
        "REV:2024-03-04T05:06:07Z\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:b2\r\nN:Martin;Anna;;;\r\nNICKNAME:annie\r\nEND:VCARD\r\n"));
    // Written after b.vcf but expected first, so the order of the people does not follow the order
    // in which the files were made. Nothing in the expected list comes from notes.txt.
    ASSERT_TRUE(
        WriteFile(m_folder + "a.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a1\r\nN:anna;Bob;;;\r\nEND:VCARD\r\n"));
    ASSERT_TRUE(WriteFile(m_folder + "notes.txt", "not a card"));

    I_KVAddressBook* book = GetSharedAddressBook();
    const QList<C_KVABPerson> people = book->CopyArrayOfAllPeople();
    QStringList order;
    for (const C_KVABPerson& person : people)
        order << person.CopyValue(KVAB_UID);
    EXPECT_EQ(order, QStringList({ "a1", "b1", "b2" }));

    const C_KVABPerson anna = people.at(1);
    const C_KVABMultiValue mails = anna.CopyMultiValue(KVAB_EMAIL);
    // The kind alone decides the label: INTERNET and VOICE are passed over, WORK and HOME become
    // "work" and "home", and CELL becomes "mobile". Two addresses may share a label, and both are
    // kept.
    EXPECT_EQ(Labels(mails), QStringList({ "work", "home", "home" }));
    EXPECT_EQ(Values(mails), QStringList({ "anna@work.example", "anna@first.example", "anna@second.example" }));
    EXPECT_EQ(Labels(anna.CopyMultiValue(KVAB_PHONE)), QStringList({ "mobile", "home" }));
    // The "Z" in REV means UTC. The card's own date is used here, and not the time of the file
    // that was just written.
    EXPECT_EQ(anna.CopyDateValue(KVAB_MODIFICATION_DATE), QDateTime(QDate(2024, 3, 4), QTime(5, 6, 7), Qt::UTC));

    // Exact, case-sensitive equality on each searchable property.
    struct s_Case {
        e_KVABProperty property;
        const char* value;
        QStringList uids;
    };
    // "Anna" is the first name of b1 and b2, while "anna" is only the last name of a1. A search
    // that ignored case or looked in the wrong property would therefore find somebody else. "Ann"
    // and "b" are beginnings of real values and must find nobody.
    const s_Case cases[] = {
        { KVAB_FIRST_NAME, "Anna", { "b1", "b2" } },
        { KVAB_FIRST_NAME, "anna", {} },
        { KVAB_FIRST_NAME, "Ann", {} },
        { KVAB_LAST_NAME, "anna", { "a1" } },
        { KVAB_NICKNAME, "annie", { "b2" } },
        { KVAB_UID, "b1", { "b1" } },
        { KVAB_UID, "b", {} },
    };
    for (const s_Case& c : cases) {
        QStringList uids;
        for (const C_KVABPerson& person : book->CopyArrayOfMatchingPeople(c.property, c.value))
            uids << person.CopyValue(KVAB_UID);
        EXPECT_EQ(uids, c.uids) << c.property << " " << c.value;
    }
}

TEST_F(VCardFolderBook, BytesThatAreNoVCardMakeNoPerson)
{
    // Nothing at all, text without a card, and a well-formed block of another kind each give a
    // null person and not an empty one.
    for (const QByteArray& bytes :
        { QByteArray(), QByteArray("hello"), QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n") })
        EXPECT_TRUE(C_KVABPerson::CreateWithVCardRepresentation(bytes).IsNull()) << bytes.constData();
    // A default-constructed person is null, unlike one from Create(): it takes no values and the
    // book refuses it.
    C_KVABPerson null;
    EXPECT_FALSE(null.SetValue(KVAB_FIRST_NAME, QStringLiteral("x")));
    EXPECT_FALSE(GetSharedAddressBook()->AddRecord(null));
}

TEST_F(VCardFolderBook, TheBookOnlyGrowsByNewPeopleInFilesOfTheirOwn)
{
    I_KVAddressBook* book = GetSharedAddressBook();
    const QByteArray taken("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:taken\r\nN:Old;One;;;\r\nEND:VCARD\r\n");
    // Puts a card in the folder behind the book's back, with the UID that the first new person
    // below will ask for.
    ASSERT_TRUE(WriteFile(m_folder + "taken.vcf", taken));

    // A person of the book is not added again.
    const QList<C_KVABPerson> people = book->CopyArrayOfAllPeople();
    ASSERT_EQ(people.size(), 1);
    EXPECT_FALSE(book->AddRecord(people.first()));

    // Unique IDs that are taken or would name no file of the folder get fresh ones.
    // 126 two-byte characters and ".vcf" are over the file system's 255 bytes a name.
    const QStringList uids
        = { "taken", "../../escape", ".hidden", "", "a/b", QString("tab\there"), QString(126, QChar(0xE9)) };
    // Apart from "taken", the IDs would make a bad file name: a path out of the folder, a hidden
    // file, no name, a subfolder, a control character, and a name that is too long, with 126 * 2 +
    // 4 = 256 bytes.
    for (const QString& uid : uids) {
        C_KVABPerson person = C_KVABPerson::Create();
        person.SetValue(KVAB_UID, uid);
        person.SetValue(KVAB_FIRST_NAME, QStringLiteral("New"));
        ASSERT_TRUE(book->AddRecord(person)) << uid.toStdString();
        // AddRecord puts the fresh UID into the person it was given, so the caller can read from
        // the same object under which ID the person will be stored.
        EXPECT_NE(person.CopyValue(KVAB_UID), uid);
    }
    ASSERT_TRUE(book->Save());
    // All seven are found, so the fresh IDs also differ from one another; two equal ones would
    // have shared a file.
    EXPECT_EQ(book->CopyArrayOfMatchingPeople(KVAB_FIRST_NAME, "New").size(), uids.size());
    EXPECT_EQ(book->CopyArrayOfMatchingPeople(KVAB_UID, "taken").size(), 1);
    EXPECT_EQ(book->CopyArrayOfMatchingPeople(KVAB_FIRST_NAME, "One").size(), 1);
    // This is where "../../escape" would lead: two levels up from .local/share/contacts is .local.
    EXPECT_FALSE(QFileInfo::exists(m_home.Path() + "/.local/escape.vcf"));
    // Seven new files and taken.vcf make eight.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), uids.size() + 1);
    QFile kept(m_folder + "taken.vcf");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte: saving new people must not rewrite a card that is already there.
    EXPECT_EQ(kept.readAll(), taken);
}

TEST_F(VCardFolderBook, APersonReadKeepsItsCardAsWrittenUnlessChanged)
{
    // As khard writes it: an e-mail kind in lower case and a note with an escaped ";", which KF5
    // Contacts' own writer would turn into "\\;".
    const QByteArray card(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ada\r\nEMAIL;TYPE=home:ada@home.example\r\n"
        "EMAIL;TYPE=pref:ada@pref.example\r\nN:Lovelace;Ada;;;\r\nNOTE:Analyst\\; poet\r\nEND:VCARD\r\n");
    ASSERT_TRUE(WriteFile(m_folder + "ada.vcf", card));
    const QList<C_KVABPerson> people = GetSharedAddressBook()->CopyArrayOfAllPeople();
    ASSERT_EQ(people.size(), 1);
    C_KVABPerson ada = people.first();
    const C_KVABMultiValue mails = ada.CopyMultiValue(KVAB_EMAIL);
    // The preferred address comes first although the card lists it second. Its TYPE holds only
    // "pref", which names no kind, so its label is "other".
    EXPECT_EQ(Labels(mails), QStringList({ "other", "home" }));
    EXPECT_EQ(mails.CopyValueAtIndex(mails.PrimaryIndex()), "ada@pref.example");
    // The card comes back byte for byte, with the lower-case "home" and the escaped ";" that a new
    // writing of it could alter.
    EXPECT_EQ(ada.CopyVCardRepresentation(), card);

    // Another UID keeps the rest of the card; any other change has it written anew.
    C_KVABPerson copy = C_KVABPerson::CreateWithVCardRepresentation(card);
    // Setting the UID edits the kept text and does not drop it, so the lines that other tools
    // wrote stay as they are.
    copy.SetValue(KVAB_UID, QStringLiteral("other"));
    QByteArray other = card;
    // Builds the expected text: the old UID line goes, and the new one stands just before
    // END:VCARD, not in the old place.
    other.replace("UID:ada\r\n", "").replace("END:VCARD", "UID:other\r\nEND:VCARD");
    EXPECT_EQ(copy.CopyVCardRepresentation(), other);
    // After this the card is written anew, so only the presence of the new property is checked and
    // not the exact bytes.
    copy.SetValue(KVAB_NICKNAME, QStringLiteral("ada"));
    EXPECT_TRUE(copy.CopyVCardRepresentation().contains("NICKNAME:ada"));
}

// The cards of a file as KF5 Contacts reads them, line ends of every kind, and a card begun again.
TEST(VCardText, CardsSplitAsKF5ContactsReadsThemAndTakeAnotherUidWhole)
{
    // In the first case "UID:a" goes on in the folded line " b", so the value is "ab". A change of
    // UID has to take out both lines, or the leftover " b" would be joined to the line before it.
    const QByteArray cases[] = {
        "BEGIN:VCARD\nVERSION:3.0\nUID:a\n b\nN:A;;;;\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nN:B;;;;\nEND:VCARD\n",
        "BEGIN:VCARD\rVERSION:3.0\rUID:a\rN:A;;;;\rEND:VCARD\rtail\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nUID:b\r\nN:B;;;;\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:a\r\nN:A;;;;\r\nEND:VCARD\rtail\r\nUID:z\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\rVERSION:3.0\rN:A;;;;\rUID:new\nEND:VCARD\r",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.constData());
        // Each card must be an unbroken piece of the input, so splitting may cut the bytes but not
        // tidy their line ends.
        for (const QByteArray& card : kvvcard::SplitCards(bytes))
            EXPECT_TRUE(bytes.contains(card));
        // Each person's card reads as that person again, under a new UID too.
        for (const C_KVABPerson& person : C_KVABPerson::FromVCards(bytes)) {
            // Makes the round trip twice, first with the card unchanged and then with its UID
            // replaced. The second reading shows that the new UID takes effect whatever line ends
            // the card uses.
            C_KVABPerson copy = C_KVABPerson::CreateWithVCardRepresentation(person.CopyVCardRepresentation());
            ASSERT_FALSE(copy.IsNull());
            EXPECT_EQ(copy.CopyValue(KVAB_LAST_NAME), person.CopyValue(KVAB_LAST_NAME));
            copy.SetValue(KVAB_UID, QStringLiteral("new"));
            EXPECT_EQ(
                C_KVABPerson::CreateWithVCardRepresentation(copy.CopyVCardRepresentation()).CopyValue(KVAB_UID), "new");
        }
    }
}

TEST_F(VCardFolderBook, AFailedSaveSaysSoAndWritesNothingLater)
{
    I_KVAddressBook* book = GetSharedAddressBook();
    // The book's folder cannot be made: a file stands in its place.
    ASSERT_TRUE(WriteFile(m_home.Path() + "/.local/share/contacts", "in the way"));
    ASSERT_TRUE(book->AddRecord(FullPerson("lost")));
    EXPECT_FALSE(book->Save());

    ASSERT_TRUE(QFile::remove(m_home.Path() + "/.local/share/contacts"));
    // With the way clear this Save succeeds but writes nobody: the failed one dropped the waiting
    // person. A caller that wants to try again has to add the person again.
    EXPECT_TRUE(book->Save());
    EXPECT_TRUE(book->CopyArrayOfAllPeople().isEmpty());
}

TEST_F(VCardFolderBook, TheFolderFollowsXdgDataHome)
{
    // The folder is worked out from the environment at each call, so a change shows at once. Only
    // an absolute path is followed; a relative or empty value falls back to .local/share under
    // HOME.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.Path() + "/data"));
    EXPECT_EQ(C_KVVCardFolderBook::Folder(), m_home.Path() + "/data/contacts/");
    // A relative XDG_DATA_HOME is ignored, as every XDG-aware program ignores it.
    qputenv("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(C_KVVCardFolderBook::Folder(), m_folder);
    qputenv("XDG_DATA_HOME", "");
    EXPECT_EQ(C_KVVCardFolderBook::Folder(), m_folder);
}

TEST(AddressBookDates, LocalTextAndEpochSecondsTruncateToTheSecond)
{
    // 999 ms past the second, so rounding to the nearest would give 1700000001 where 1700000000 is
    // expected.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC);
    EXPECT_EQ(KVABDateEpochSeconds(instant), 1700000000);
    // The expected text is made in the local time zone as well, so the test holds wherever it
    // runs.
    EXPECT_EQ(KVABDateLocalText(instant), QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyy-MM-dd hh:mm:ss"));
    // Before 1970 the value goes down to the earlier second: -1500 ms is -1.5 s and gives -2,
    // where plain integer division would give -1.
    EXPECT_EQ(KVABDateEpochSeconds(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)), -2);
    // A date that is not valid gives empty text.
    EXPECT_EQ(KVABDateLocalText(QDateTime()), QString());
}

} // namespace
