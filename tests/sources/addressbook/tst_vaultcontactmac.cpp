// The contacts vault of the platform address book, driven through the meta vault: every person listed
// as a contact record, a person found again from a record, a person fetched as a one-line contact
// file (compared with a golden file) and a contact file restored as a new person, with the store of
// the test in a temporary HOME.
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"
#include "platform/addressbook/C_KVABPerson.h"
#include "platform/addressbook/I_KVAddressBook.h"
#include "service/KVServiceAccess.h"
#include "sources/contacts/C_KVVaultContactMac.h"
#include "sources/contacts/KVContactSources.h"
#include "sources/mail/Base64.h"
#include "tests/sources/contacts/KVContactFixtures.h"
#include "tests/sources/contacts/KVContactVaultKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/vault/KVBusReplyKit.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/KVSourceVaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

// Tests the contacts vault on a store of vCard files: cards are written as files, listed as
// records, and those records then drive the search for a person, the fetch into an XML contact
// file and the restore from it. Some requests go straight to the meta vault and others travel over
// the bus, where its workers can run them side by side. The environment must be in place before
// the bus is installed, since it decides where the store lies and how dates read. Dates carry
// weight because a record's hash is its modification time in seconds. The last tests close the
// loop by comparing cards before and after.
constexpr int32_t kContacts = 110500;

using kvtest::RecordAt;
using kvtest::ResultOf;

// A file that cannot be opened gives "<missing>" rather than empty bytes, so a failed comparison
// tells an absent file from an empty one.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Parent folders are made on the way, so the first card written also creates the store. Opening
// for writing empties an existing file, and a short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Text fields of a contact file hold the hex digits of their UTF-8 bytes, so "é" takes two bytes
// and four digits. Expected values must go through the same conversion before they are compared.
QString Hex(const QString& text)
{
    return KvStringToHexStringUTF8(text);
}

// One card of the store, in the vCard 3.0 lines that contact tools write.
struct s_Card {
    // Serves as the UID line and as the name of the .vcf file, so it must be usable as a file
    // name.
    const char* uid;
    // Must end with a line break, because END:VCARD is appended directly after it.
    QByteArray lines;
};

class ContactVaultMac : public kvtest::C_KVContactVaultTest
{
protected:
    void SetUp() override
    {
        // Fixed dates read the same everywhere.
        m_oldTz = qgetenv("TZ");
        // The C library may hold on to a zone it has already read, so tzset() has to follow each
        // change of TZ.
        qputenv("TZ", "UTC");
        ::tzset();
        m_oldXdg = qgetenv("XDG_DATA_HOME");
        // Without this variable the data folder falls back to .local/share under HOME, which is
        // the path built on the next line. A value left from the session would send the book to
        // another folder than the one the tests fill.
        qunsetenv("XDG_DATA_HOME");
        m_store = m_home.Path() + "/.local/share/contacts/";
        m_work = m_home.Sub("work") + "/";
        QDir().mkpath(m_work);

        InstallBus();
        m_meta = std::make_unique<C_KVMetaVault>(false);
    }
    void TearDown() override
    {
        // The bus is shut first so that none of its workers can read the environment while it is
        // being changed.
        ShutBus();
        Restore("XDG_DATA_HOME", m_oldXdg);
        Restore("TZ", m_oldTz);
        ::tzset();
    }
    // A variable that was not set reads as a null array, one set to nothing as an empty array that
    // is not null. Testing for null keeps the two apart, so an unset variable is removed again
    // instead of being left empty.
    static void Restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    // Wraps the given lines in the fixed head and tail of a vCard. A failed assertion leaves only
    // this helper, so the calling test goes on and fails later on the missing person as well.
    void AddCards(std::initializer_list<s_Card> cards)
    {
        for (const s_Card& card : cards)
            ASSERT_TRUE(WriteFile(m_store + card.uid + ".vcf",
                "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray(card.uid) + "\r\n" + card.lines + "END:VCARD\r\n"));
    }

    // The application data is there to be passed on: the listing test expects the same "app-data"
    // in each record below this root.
    C_KVDataFolderInfo Root() const
    {
        C_KVDataFolderInfo root("/", kContacts, QStringLiteral("-"));
        root.SetApplicationData(QStringLiteral("app-data"));
        return root;
    }

    // The listing of the root over the bus.
    std::vector<std::unique_ptr<C_KVDataContactsInfo>> List() { return ListOverBus(Root()); }

    // A record as a listing gives it, for the person of that unique ID.
    std::unique_ptr<C_KVDataContactsInfo> Listed(const QString& uid)
    {
        // The record is moved out of a temporary list that is then dropped, so the caller owns it
        // alone. An unknown ID gives null, which callers check before use.
        for (auto& record : List())
            if (record && record->GetID() == uid)
                return std::move(record);
        return nullptr;
    }

    // The answer is the result code of the restore: the tests expect 0 when a person was stored
    // and 1 when none was.
    uint16_t Put(const QString& source) { return PutInto(kContacts, source); }

    // Each call reuses one path and overwrites the text of the call before, so it suits restores
    // made one after another, not several at once.
    uint16_t PutText(const QByteArray& text)
    {
        const QString path = m_work + "restore.xml";
        EXPECT_TRUE(WriteFile(path, text));
        return Put(path);
    }

    // Reads the book directly instead of asking the vault, so a check on restored persons does not
    // depend on the vault's own listing.
    QList<C_KVABPerson> People() { return GetSharedAddressBook()->CopyArrayOfAllPeople(); }

    C_KVTempHome m_home;
    QString m_store;
    QString m_work;
    QByteArray m_oldXdg;
    QByteArray m_oldTz;
};

TEST_F(ContactVaultMac, TheMakerOfType114GivesTheVaultOfEveryRequest)
{
    C_KVReportCapture log;
    EXPECT_FALSE(KVInstallContactSources());
    I_KVVault* vault = m_meta->CreateVault(kContacts);
    // The pointer form of the cast gives null for another class, so this checks which vault was
    // made without throwing.
    ASSERT_NE(dynamic_cast<C_KVVaultContactMac*>(vault), nullptr);
    EXPECT_EQ(static_cast<int>(vault->GetType()), 20);
    EXPECT_EQ(vault->GetVaultID(), kContacts);

    kvtest::ExpectContactVaultRefusals(vault, Root());
    // The vault was made by the meta vault and is handed back to it, not deleted here.
    m_meta->DeleteVault(vault);
}

TEST_F(ContactVaultMac, EveryPersonIsListedAsAContactRecord)
{
    // An empty book lists an empty container.
    C_KVDataFolderInfo root = Root();
    I_KVDataContainer* out = nullptr;
    ASSERT_EQ(m_meta->Req_LIST(1, &root, out, s_KVLISTOptions()), KVNET_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Count(), 0u);
    // The container belongs to the caller once the request has succeeded, so each successful
    // direct listing is paired with a delete.
    delete out;

    AddCards({
        { "both",
            "N:Martin;Anna;;;\r\nEMAIL;TYPE=WORK:anna@work.example\r\nEMAIL;TYPE=HOME:anna@home.example\r\n"
            "TEL;TYPE=CELL:0600\r\nREV:2024-03-04T05:06:07Z\r\n" },
        { "last", "N:Solo;;;;\r\nREV:2020-01-01T00:00:00Z\r\n" },
        { "org", "N:;;;;\r\nORG:Acme\r\nREV:2021-06-30T23:59:59Z\r\n" },
        { "work", "N:;;;;\r\nEMAIL;TYPE=WORK:w@work.example\r\nEMAIL:other@example\r\nREV:2022-02-02T02:02:02Z\r\n" },
        { "nick", "N:Doe;John;;;\r\nNICKNAME:jd\r\nEMAIL;TYPE=HOME:\r\nREV:2023-01-01T12:00:00Z\r\n" },
    });

    struct s_Case {
        const char* uid;
        const char* first;
        const char* last;
        const char* mail;
        const char* alias;
        const char* date;
        const char* seconds;
    };
    const s_Case cases[] = {
        { "both", "Anna", "Martin", "anna@home.example", "Anna Martin", "2024-03-04 05:06:07", "1709528767" },
        { "last", "", "Solo", "", " Solo", "2020-01-01 00:00:00", "1577836800" },
        { "org", "", "", "", "Acme", "2021-06-30 23:59:59", "1625097599" },
        { "work", "", "", "w@work.example", "w@work.example", "2022-02-02 02:02:02", "1643767322" },
        { "nick", "John", "Doe", "", "jd", "2023-01-01 12:00:00", "1672574400" },
    };
    auto records = List();
    ASSERT_EQ(records.size(), std::size(cases));
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.uid);
        const C_KVDataContactsInfo* record = nullptr;
        // Records are looked up by ID because the order of the listing is not part of what is
        // tested.
        for (const auto& listed : records)
            if (listed && listed->GetID() == c.uid)
                record = listed.get();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetSourceID(), c.uid);
        EXPECT_EQ(record->GetProvider(), KVCONTACTS_PROVIDER_MAC);
        EXPECT_EQ(record->GetAbsolutePath(), "/");
        // The size is the same for each card, however long its text is.
        EXPECT_EQ(record->GetSize(), 30720u);
        EXPECT_EQ(record->GetAllAttributes(), 1u);
        EXPECT_EQ(record->GetVaultID(), kContacts);
        EXPECT_EQ(record->GetApplicationData(), "app-data");
        EXPECT_EQ(record->GetFirstName(), c.first);
        EXPECT_EQ(record->GetLastName(), c.last);
        EXPECT_EQ(record->GetMail(), c.mail);
        EXPECT_EQ(record->GetShortName(), c.alias);
        EXPECT_EQ(record->GetDisplayInfo()->GetCaption(), c.alias);
        // Empty even for "both", whose card has a mobile number: a listed record does not carry
        // the phone.
        EXPECT_EQ(record->GetPhone(), "");
        EXPECT_EQ(record->GetDateLastModif(), c.date);
        // The hash is the REV time as seconds since 1970, so 2020-01-01 00:00:00 gives 1577836800.
        // A changed date therefore means a changed hash.
        EXPECT_EQ(record->GetHashData(), c.seconds);
    }

    // The first item only.
    s_KVLISTOptions first;
    first.firstOnly = true;
    ASSERT_EQ(m_meta->Req_LIST(1, &root, out, first), KVNET_OK);
    EXPECT_EQ(out->Count(), 1u);
    delete out;

    // Only a folder is listed.
    C_KVReportCapture log;
    C_KVDataContactsInfo notFolder;
    notFolder.SetVaultID(kContacts);
    // Set to null so that the check below can tell that a refused request hands out no container.
    out = nullptr;
    EXPECT_EQ(m_meta->Req_LIST(1, &notFolder, out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactMac::Req_LIST() Invalid DataInfo"));
}

TEST_F(ContactVaultMac, APersonIsFoundByNamesThenMailAndMobilePhone)
{
    AddCards({
        { "alpha", "N:Alpha;Sam;;;\r\nEMAIL;TYPE=HOME:a@example\r\nTEL;TYPE=CELL:111\r\nREV:2024-01-01T00:00:01Z\r\n" },
        { "beta", "N:Beta;Sam;;;\r\nEMAIL;TYPE=WORK:b@example\r\nREV:2024-01-01T00:00:02Z\r\n" },
        { "gamma", "N:Gamma;;;;\r\nREV:2024-01-01T00:00:03Z\r\n" },
        { "delta", "N:;;;;\r\nNICKNAME:dee\r\nREV:2024-01-01T00:00:04Z\r\n" },
    });
    struct s_Case {
        const char* first;
        const char* last;
        const char* alias;
        const char* mail;
        const char* phone;
        const char* found; // the date of the person found, "" for none
    };
    // Two persons share the first name Sam, so the remaining fields decide and must all agree. For
    // Alpha, the right mail with an empty phone finds nobody, because the stored number is 111 and
    // an empty value is not a wildcard. Beta has no number, so there the empty phone fits. Names
    // are compared by case, hence no match for "sam".
    const s_Case cases[] = {
        // Several of that first name: last name, mail and mobile phone decide.
        { "Sam", "Beta", "", "b@example", "", "2024-01-01 00:00:02" },
        { "Sam", "Alpha", "", "a@example", "111", "2024-01-01 00:00:01" },
        { "Sam", "Alpha", "", "a@example", "", "" },
        { "Sam", "Beta", "", "other@example", "", "" },
        // A single person of the name is the match whatever the rest says.
        { "", "Gamma", "", "x@example", "999", "2024-01-01 00:00:03" },
        { "", "", "dee", "", "", "2024-01-01 00:00:04" },
        { "Nobody", "", "", "", "", "" },
        { "sam", "Beta", "", "b@example", "", "" },
        // No name at all is no search.
        { "", "", "", "b@example", "111", "" },
    };
    for (const s_Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.last + "/" + c.alias + "/" + c.phone);
        C_KVDataContactsInfo record;
        record.SetVaultID(kContacts);
        // No card has this ID, so a match can only come from the other fields. The record found
        // must still carry the ID of the request.
        record.SetID(QStringLiteral("stored-id"));
        record.SetFirstName(c.first);
        record.SetLastName(c.last);
        record.SetShortName(c.alias);
        record.SetMail(c.mail);
        record.SetPhone(c.phone);
        // An old date that no card has, so the date checked below must have been read from the
        // book and not copied from the request.
        record.SetDateLastModif(QStringLiteral("2000-01-01 00:00:00"));
        I_KVDataInfo* found = nullptr;
        // The request succeeds whether or not somebody is found; only the pointer tells, and null
        // means nobody.
        ASSERT_EQ(m_meta->Req_EXIST(1, &record, &found), KVNET_OK);
        // The found record is the caller's to free, and holding it here covers the early continue
        // too. Null is fine for the empty case.
        std::unique_ptr<I_KVDataInfo> owned(found);
        if (!*c.found) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetID(), "stored-id");
        EXPECT_EQ(found->GetDateLastModif(), c.found);
        // The text is parsed as local time, which gives the stored seconds because the fixture
        // sets the zone to UTC.
        EXPECT_EQ(found->GetHashData(),
            QString::number(QDateTime::fromString(c.found, "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch()));
    }

    // Over the bus, a listed record finds its person.
    auto beta = Listed("beta");
    // Beta suits this check because it has no mobile number: a listed record has an empty phone,
    // and for a first name held by two persons the phone has to agree.
    ASSERT_NE(beta, nullptr);
    C_KVCommand exist(CMD_TOOL_ASK_VAULT_EXIST);
    exist.AddParam(static_cast<const I_KVSerialize*>(beta.get()));
    auto reply = Ask(exist, CMD_TOOL_RET_VAULT_EXIST);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    auto again = RecordAt<C_KVDataContactsInfo>(*reply, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetID(), "beta");
    EXPECT_EQ(again->GetHashData(), beta->GetHashData());

    C_KVReportCapture log;
    C_KVDataFolderInfo root = Root();
    I_KVDataInfo* none = nullptr;
    EXPECT_EQ(m_meta->Req_EXIST(1, &root, &none), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactMac::Req_EXIST() Bad Param"));
}

// A person holding every field of the contact file, a picture among them.
const s_Card kFull = { "full-1",
    "N:Dupont;Zoé;;;\r\nFN:Zoé Dupont\r\nNICKNAME:zo\r\nORG:Acme\r\n"
    "EMAIL;TYPE=HOME:zoe@home.example\r\nEMAIL;TYPE=WORK:zoe@work.example\r\n"
    "TEL;TYPE=HOME:+33 1 23 45 67 89\r\nTEL;TYPE=CELL:+33 6 00 00 00 01\r\n"
    "ADR;TYPE=HOME:;;1\\, rue de la Paix;Paris;;75002;France\r\n"
    "PHOTO;ENCODING=b;TYPE=png:iVBORw0KGgpwaWN0dXJl\r\nREV:2024-03-04T05:06:07Z\r\n" };

TEST_F(ContactVaultMac, APersonIsFetchedAsTheGoldenContactFile)
{
    AddCards({ kFull, { "plain", "N:Plain;Pat;;;\r\nREV:2024-01-01T00:00:00Z\r\n" } });
    auto full = Listed("full-1");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(Get(*full, m_work + "full.xml"), 0);
    const QByteArray fetched = ReadFile(m_work + "full.xml");
    const QString golden = QStringLiteral(KV_TEST_SOURCE_DIR "/tests/sources/addressbook/data/contact-full.xml");
    EXPECT_EQ(fetched, ReadFile(golden)) << fetched.constData();
    // The picture and the vCard are base64 text inside the same line, so a line break left in
    // either would show here.
    EXPECT_FALSE(fetched.contains('\n'));

    // The fields read back as the file says, the vCard whole.
    const QString text = QString::fromLatin1(fetched);
    // The last name is written as "name", and the vCard escape in the street is undone, so "1\,
    // rue" becomes "1, rue". The picture stays base64 while the text fields are hex. Only the
    // start is compared, as the encoded vCard follows.
    EXPECT_TRUE(text.startsWith("<contact><pseudo>" + Hex("zo") + "</pseudo><firstname>" + Hex("Zoé")
        + "</firstname><name>" + Hex("Dupont") + "</name><fullname>" + Hex("Zoé Dupont") + "</fullname><address>"
        + Hex("1, rue de la Paix") + "</address><zipcode>" + Hex("75002") + "</zipcode><town>" + Hex("Paris")
        + "</town><phonehome>" + Hex("+33 1 23 45 67 89") + "</phonehome><phonemobile>" + Hex("+33 6 00 00 00 01")
        + "</phonemobile><mail1>" + Hex("zoe@home.example") + "</mail1><mail2>" + Hex("zoe@work.example")
        + "</mail2><lastmodification>" + Hex("2024-03-04 05:06:07") + "</lastmodification><picture>"
        + "iVBORw0KGgpwaWN0dXJl</picture><sourceprovider>mac</sourceprovider><data>"));

    // Without a picture there is no picture element; empty values give empty elements.
    auto plain = Listed("plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(Get(*plain, m_work + "plain.xml"), 0);
    const QByteArray other = ReadFile(m_work + "plain.xml");
    EXPECT_FALSE(other.contains("<picture>"));
    EXPECT_TRUE(other.contains("<pseudo></pseudo>"));
    EXPECT_TRUE(other.contains("</lastmodification><sourceprovider>mac</sourceprovider><data>"));

    // The working files: only the encoded vCard stays until the next fetch.
    EXPECT_EQ(QDir(tmppath()).entryList(QDir::Files), QStringList({ "Maccontact.vcard.b64" }));

    // A person gone gives the two root tags and 1; an existing target is replaced.
    ASSERT_TRUE(QFile::remove(m_store + "plain.vcf"));
    EXPECT_EQ(Get(*plain, m_work + "plain.xml"), 1);
    EXPECT_EQ(ReadFile(m_work + "plain.xml"), "<contact></contact>");

    C_KVReportCapture log;
    C_KVDataFolderInfo root = Root();
    QString target = m_work + "bad.xml";
    EXPECT_EQ(m_meta->Req_GET(1, &root, target, KVGETROLE_FETCH), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactMac::Req_GET() Invalid DataInfo"));
    // A fetch does not create the folders of its target, so a missing parent folder ends in
    // failure, unlike a target that merely exists already.
    target = m_work + "no/such/folder/x.xml";
    EXPECT_EQ(m_meta->Req_GET(1, full.get(), target, KVGETROLE_FETCH), KVNET_FAILURE);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactMac::Req_GET : can't create contact file"));
}

TEST_F(ContactVaultMac, AFetchedPersonIsRestoredWithEveryField)
{
    AddCards({ kFull });
    auto full = Listed("full-1");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(Get(*full, m_work + "full.xml"), 0);
    const QList<C_KVABPerson> before = People();
    ASSERT_EQ(before.size(), 1);
    // Taken before the card is removed, as the exact bytes that the restored person must give
    // again.
    const QByteArray card = before.first().CopyVCardRepresentation();

    ASSERT_TRUE(QFile::remove(m_store + "full-1.vcf"));
    // Proves the book is empty, so the person seen after the restore can only come from the
    // contact file.
    ASSERT_TRUE(People().isEmpty());
    ASSERT_EQ(Put(m_work + "full.xml"), 0);
    const QList<C_KVABPerson> after = People();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().CopyVCardRepresentation(), card);
    EXPECT_EQ(after.first().CopyImageData(), QByteArray("\x89PNG\r\n\x1a\npicture"));
    // The same listing, so that the next backup finds nothing changed.
    auto again = Listed("full-1");
    ASSERT_NE(again, nullptr);
    // Comparing the whole serialized record covers the ID, the date and the hash at once. It holds
    // only if the restore keeps the REV date of the card instead of stamping the current time.
    EXPECT_EQ(again->Serialize(), full->Serialize());
    // The working files of the store are gone.
    for (const char* name : { "contact.b64", "contact.vcard", "macpic.b64", "macpic.dat" })
        EXPECT_FALSE(QFileInfo::exists(tmppath() + name)) << name;

    // Restoring the file again while the person is there adds a second person, under a new ID.
    ASSERT_EQ(Put(m_work + "full.xml"), 0);
    EXPECT_EQ(People().size(), 2);
    // Exactly one match for the old ID shows that the first person kept it and that the second was
    // stored under another.
    EXPECT_EQ(GetSharedAddressBook()->CopyArrayOfMatchingPeople(KVAB_UID, "full-1").size(), 1);
}

TEST_F(ContactVaultMac, AStoreThatAddsNobodyAnswersFailure)
{
    const QByteArray vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nN:Ok;Kim;;;\r\nEND:VCARD\r\n";
    QByteArray data;
    {
        ASSERT_TRUE(WriteFile(m_work + "card.vcf", vcard));
        // The encoder works from file to file, so the card goes through the work folder before its
        // text can be placed in a contact file.
        ASSERT_TRUE(Base64::encode(m_work + "card.vcf", m_work + "card.b64"));
        data = ReadFile(m_work + "card.b64");
    }
    struct s_Case {
        const char* name;
        QByteArray file;
        const char* error;
    };
    // With provider "mac" the data element alone counts, so a missing or empty one is an error.
    // Other providers are read from named fields. The last case has a first name only in the
    // Thunderbird section, and since just the common section is read, no field is left to restore.
    const s_Case cases[] = {
        { "no data", "<contact><sourceprovider>mac</sourceprovider><data></data></contact>", "no vCard" },
        { "no data element", "<contact><sourceprovider>mac</sourceprovider></contact>", "no vCard" },
        { "data not a vCard", "<contact><sourceprovider>mac</sourceprovider><data>aGVsbG8=</data></contact>",
            "the data is not a vCard" },
        { "other root", "<person><sourceprovider>mac</sourceprovider></person>",
            "C_KVVaultContactMac::Req_PUT source file is not a valid KVXMLcontact" },
        { "not xml", "<contact><data>", "C_KVVaultContactMac::Req_PUT could not fill XML doc with file content" },
        { "no field", "<contact><sourceprovider>outlook</sourceprovider><pseudo></pseudo></contact>",
            "holds no field" },
        { "no field in common",
            "<contact><sourceprovider>thunderbird</sourceprovider><common><name></name></common>"
            "<datathunderbird><FirstName>4A</FirstName></datathunderbird></contact>",
            "holds no field" },
    };
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_KVReportCapture log;
        EXPECT_EQ(PutText(c.file), 1);
        EXPECT_TRUE(log.Contains(c.error)) << log.Texts().join("\n").toStdString();
        // Checked for each case, so a refused file must not leave a half-made person behind for
        // the next one.
        EXPECT_TRUE(People().isEmpty());
    }

    C_KVReportCapture log;
    EXPECT_EQ(Put(m_work + "missing.xml"), 1);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactMac::Req_PUT() -> source file does not exists"));

    // A book that cannot be saved: the contact is not restored, and the answer says so.
    ASSERT_TRUE(WriteFile(m_home.Path() + "/.local/share/contacts", "in the way"));
    // Both ways of restoring are tried, the whole vCard and the named fields, since each has to
    // report a failed save.
    for (const QByteArray& file : { "<contact><sourceprovider>mac</sourceprovider><data>" + data + "</data></contact>",
             QByteArray("<contact><firstname>" + Hex("Kim").toLatin1() + "</firstname></contact>") }) {
        EXPECT_EQ(PutText(file), 1) << file.constData();
    }
    ASSERT_TRUE(QFile::remove(m_home.Path() + "/.local/share/contacts"));
    EXPECT_EQ(PutText("<contact><sourceprovider>mac</sourceprovider><data>" + data + "</data></contact>"), 0);
    // One person, not more, shows that the failed attempts above left nothing waiting in the
    // shared book to be saved later.
    ASSERT_EQ(People().size(), 1);
    EXPECT_EQ(People().first().CopyValue(KVAB_FIRST_NAME), "Kim");
}

TEST_F(ContactVaultMac, OtherProvidersAreRestoredFromTheirNamedFields)
{
    auto hex = [](const char* text) { return Hex(QString::fromUtf8(text)).toLatin1(); };
    struct s_Case {
        const char* name;
        QByteArray file;
        const char* first;
        const char* last;
        const char* nick;
        const char* homeMail;
        const char* workMail;
        const char* homePhone;
        const char* mobile;
        const char* street;
        const char* zip;
        const char* town;
    };
    // "lastname" wins over "name", so Lee is stored and "Ignored" is not. In the Thunderbird file
    // the "name" of the common section gives neither last name nor nickname, its single mail and
    // phone become the home ones, and the first name "Other" outside that section is passed over.
    const s_Case cases[] = {
        { "every field",
            "<contact><sourceprovider>outlook</sourceprovider><pseudo>" + hex("kk") + "</pseudo><firstname>"
                + hex("Kim") + "</firstname><lastname>" + hex("Lee") + "</lastname><name>" + hex("Ignored")
                + "</name><address>" + hex("2 Main St") + "</address><zipcode>" + hex("10001") + "</zipcode><town>"
                + hex("New York") + "</town><phonehome>" + hex("555-1") + "</phonehome><phonemobile>" + hex("555-2")
                + "</phonemobile><mail1>" + hex("kim@home") + "</mail1><mail2>" + hex("kim@work")
                + "</mail2></contact>",
            "Kim", "Lee", "kk", "kim@home", "kim@work", "555-1", "555-2", "2 Main St", "10001", "New York" },
        // The name of the contact file of this vault stands in for the last name.
        { "name only", "<contact><firstname>" + hex("Ana") + "</firstname><name>" + hex("Ruiz") + "</name></contact>",
            "Ana", "Ruiz", "", "", "", "", "", "", "", "" },
        // A Thunderbird contact file: its common section, with mail and phone.
        { "thunderbird",
            "<contact><sourceprovider>thunderbird</sourceprovider><common><name>" + hex("Alias")
                + "</name><displayname>" + hex("Jo Bloggs") + "</displayname><mail>" + hex("jo@tb.example")
                + "</mail><firstname>" + hex("Jo") + "</firstname><lastname>" + hex("Bloggs") + "</lastname><phone>"
                + hex("0123") + "</phone></common><datathunderbird><FirstName>" + hex("Other")
                + "</FirstName></datathunderbird></contact>",
            "Jo", "Bloggs", "", "jo@tb.example", "", "0123", "", "", "", "" },
    };
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty store, since the check for a single person would
        // otherwise count those of earlier cases.
        for (const QString& file : QDir(m_store).entryList(QDir::Files))
            QFile::remove(m_store + file);
        ASSERT_EQ(PutText(c.file), 0);
        const QList<C_KVABPerson> people = People();
        ASSERT_EQ(people.size(), 1);
        const C_KVABPerson& person = people.first();
        EXPECT_EQ(person.CopyValue(KVAB_FIRST_NAME), QString::fromUtf8(c.first));
        EXPECT_EQ(person.CopyValue(KVAB_LAST_NAME), QString::fromUtf8(c.last));
        EXPECT_EQ(person.CopyValue(KVAB_NICKNAME), QString::fromUtf8(c.nick));

        // The person's contact file carries what was restored.
        auto listed = Listed(person.CopyValue(KVAB_UID));
        // The ID is taken from the stored person because these files name none.
        ASSERT_NE(listed, nullptr);
        ASSERT_EQ(Get(*listed, m_work + "back.xml"), 0);
        const QString back = QString::fromLatin1(ReadFile(m_work + "back.xml"));
        // Mail, phone and address are checked through a new fetch, which tests writing and reading
        // together. An empty expected value asks for an empty element, as in "<mail2></mail2>", so
        // a value stored under the wrong label fails as well.
        for (const auto& [element, value] : std::vector<std::pair<const char*, const char*>> { { "mail1", c.homeMail },
                 { "mail2", c.workMail }, { "phonehome", c.homePhone }, { "phonemobile", c.mobile },
                 { "address", c.street }, { "zipcode", c.zip }, { "town", c.town } })
            EXPECT_TRUE(back.contains(QStringLiteral("<%1>%2</%1>").arg(element, Hex(QString::fromUtf8(value)))))
                << element << " " << back.toStdString();
    }
}

TEST_F(ContactVaultMac, FetchesInParallelShareTheWorkingFilesSafely)
{
    std::vector<s_Card> cards;
    QList<QByteArray> uids;
    for (int i = 0; i < 8; ++i)
        uids << "p" + QByteArray::number(i);
    // Names and picture both contain the ID, so a fetch that picked up another person's working
    // file would give different bytes.
    for (const QByteArray& uid : uids)
        ASSERT_TRUE(WriteFile(m_store + uid + ".vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nN:Last" + uid + ";First" + uid
                + ";;;\r\nPHOTO;ENCODING=b;TYPE=png:iVBORw0KGgo" + uid.toBase64() + "\r\nEND:VCARD\r\n"));
    auto records = List();
    ASSERT_EQ(records.size(), 8u);
    // One fetch each, alone, gives the expected files.
    QMap<QString, QByteArray> expected;
    // These fetches run one after another and cannot disturb each other, so their output is the
    // reference for the parallel ones.
    for (const auto& record : records) {
        ASSERT_EQ(Get(*record, m_work + record->GetID() + ".one"), 0);
        expected[record->GetID()] = ReadFile(m_work + record->GetID() + ".one");
    }
    // All at once on the meta vault's workers: each still gets its own person.
    QList<uint64_t> receivers;
    // Three rounds over eight records send 24 requests without waiting in between. Each has its
    // own target file, so the vault's working files are what they share.
    for (int round = 0; round < 3; ++round) {
        for (const auto& record : records) {
            C_KVCommand get(CMD_TOOL_ASK_VAULT_GET);
            get.AddParam(QStringLiteral("get"));
            get.AddParam(static_cast<const I_KVSerialize*>(record.get()));
            get.AddParam(m_work + record->GetID() + ".r" + QString::number(round));
            // A receiver number of its own lets each reply be matched to its request, whatever
            // order the workers finish in.
            get.SetReceiverID(++m_nextReceiver);
            receivers << m_nextReceiver;
            ASSERT_TRUE(m_switch.SendCommand(&get));
        }
    }
    // All replies are awaited before a target is read, because a file may still be unwritten or
    // incomplete until its reply has come.
    for (uint64_t receiver : receivers) {
        auto reply = m_replies.Wait(CMD_TOOL_RET_VAULT_GET, receiver);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(ResultOf(*reply), 0);
    }
    for (int round = 0; round < 3; ++round)
        for (const auto& record : records)
            EXPECT_EQ(ReadFile(m_work + record->GetID() + ".r" + QString::number(round)), expected[record->GetID()])
                << record->GetID().toStdString();
}

// The cards without their UID lines, as a sorted list: what a restore must bring back whatever UID it
// had to give.
QStringList CardsWithoutUid(const QString& folder)
{
    QStringList cards;
    for (const QString& name : QDir(folder).entryList({ "*.vcf" }, QDir::Files)) {
        QString card = QString::fromUtf8(ReadFile(folder + name));
        // Takes the UID line together with its folded continuation lines, which begin with a
        // space. The match starts at the line feed before UID and stops before the one that ends
        // it, so with CRLF breaks the neighbouring lines stay properly joined.
        card.remove(QRegularExpression("(^|\n)UID:[^\n]*(\n [^\n]*)*"));
        // KF5 Contacts' writer leaves a blank line after the card, which is no part of it.
        cards << card.trimmed();
    }
    // A new UID changes the file name and with it the order of the folder, so the cards are
    // ordered by their content instead.
    cards.sort();
    return cards;
}

// The vCard folder as khard, python3-vobject and KF5 Contacts' writer left it (tests/data/vcard-folder).
TEST_F(ContactVaultMac, TheCardsOfRealProgramsComeBackWithTheirMailAndNotesAfterTwoRoundTrips)
{
    ASSERT_TRUE(kvtest::CopyContactFixture("vcard-folder/contacts", m_store));
    // Taken once before the first round, so the second round is also held against the first cards,
    // and small changes cannot add up unseen.
    const QStringList original = CardsWithoutUid(m_store);
    // Typed home first, then work; untyped ones: the preferred, else the first.
    const std::map<QString, QString> mails = {
        { "Ada Lovelace", "ada@home.example" },
        { "Multi A", "multi.a@example.org" },
        { "Multi B", "multi.b@example.org" },
        { "Grace Hopper", "grace@home.example" },
        { "Long Uid", "long@example.org" },
        { "Émile Zola", "emile@example.fr" },
        { "Konqi Dragon", "konqi@kde.example" },
        { "Katie Dragon", "katie@kde.example" },
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const auto records = List();
        ASSERT_EQ(records.size(), mails.size());
        QStringList files;
        for (const auto& record : records) {
            const QString name = record->GetFirstName() + " " + record->GetLastName();
            ASSERT_EQ(mails.count(name), 1u) << name.toStdString();
            EXPECT_EQ(record->GetMail(), mails.at(name)) << name.toStdString();
            // The number is the count of files so far, giving 1-0.xml, 1-1.xml and so on. Position
            // i in this list thus belongs to record i, which the restore below relies on.
            files << m_work + QString("%1-%2.xml").arg(round).arg(files.size());
            ASSERT_EQ(Get(*record, files.last()), 0);
        }

        // Every person deleted, then restored as the restore does it: each one not found is stored.
        for (const QString& name : QDir(m_store).entryList({ "*.vcf" }, QDir::Files))
            ASSERT_TRUE(QFile::remove(m_store + name));
        // The search comes before each restore while the store fills up again. Konqi and Katie
        // share a last name, Multi A and Multi B a first name, so a person already restored must
        // not pass for another, or that other would not be stored.
        for (size_t i = 0; i < records.size(); ++i) {
            I_KVDataInfo* found = nullptr;
            ASSERT_EQ(m_meta->Req_EXIST(1, records[i].get(), &found), KVNET_OK);
            std::unique_ptr<I_KVDataInfo> owned(found);
            EXPECT_EQ(found, nullptr) << records[i]->GetShortName().toStdString();
            if (!found) {
                EXPECT_EQ(Put(files.at(int(i))), 0);
            }
        }
        // Each card as its program wrote it, notes and all; only the UID too long to name a file is new.
        EXPECT_EQ(CardsWithoutUid(m_store).join("=====\n").toStdString(), original.join("=====\n").toStdString());
        // An equal count shows that no card was overwritten by another and that none was stored
        // twice.
        EXPECT_EQ(QDir(m_store).entryList({ "*.vcf" }, QDir::Files).size(), int(mails.size()));
        for (const QString& name : QDir(m_store).entryList({ "*.vcf" }, QDir::Files))
            EXPECT_LE(QFile::encodeName(name).size(), 255);
    }
    for (const auto& record : List())
        if (record->GetLastName() == "Lovelace") {
            // The card is read raw, so the semicolon must still have its vCard backslash: the note
            // has to survive as written, not in its decoded form.
            EXPECT_NE(QString::fromUtf8(ReadFile(m_store + record->GetID() + ".vcf"))
                          .indexOf("NOTE:Analyst\\; poet of science"),
                -1);
        }
}

} // namespace
