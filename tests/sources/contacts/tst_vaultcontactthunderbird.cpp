// The mail client's address-book vault, driven through the meta vault with "abook.mab" files written
// in a temporary HOME: every card listed as a contact record, a card found again, a card fetched as a
// contact file (compared with a golden file) and a contact file restored as one appended Mork group.
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "data/I_KVDataContainer.h"
#include "data/KVDataTypes.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVSHA2.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVStringUtils.h"
#include "service/KVServiceAccess.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "sources/contacts/KVContactSources.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVMorkParser.h"
#include "tests/sources/bookmarks/KVBookmarkTestKit.h"
#include "tests/sources/contacts/KVContactFixtures.h"
#include "tests/sources/contacts/KVContactVaultKit.h"
#include "tests/sources/mail/KVThunderbirdProfile.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVFileSizeLimit.h"
#include "tests/support/KVHeldFileLock.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestLayers.h"
#include "tests/vault/KVBusReplyKit.h"
#include "vault/C_KVMetaVault.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/KVSourceVaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// The tests write or copy an address book into a temporary home, make the meta vault over it, send
// it list, exist, get and store requests, and compare the records, the file bytes and the reported
// errors. The book's path is in m_book, whether it is Mork text or an SQLite file. Listings are
// cached for sixty seconds, so a test that changes the book behind the vault moves g_offset on,
// while a store through the vault drops the cache by itself. A profile must be set up and the meta
// vault made before the first request.
constexpr int32_t kContacts = 110200;

using kvtest::RecordAt;
using kvtest::ResultOf;

// Kept apart from the columns and cards so that a case can join a right version line to a broken
// body, or leave the body out. The reader refuses the same line with version 1.3.
const QByteArray kHeader = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";

// The address book of most cases: the personal table with cards of every alias rule, a row without
// a card at the highest row id 0x2A, the deleted-cards table, and a group 0x1F whose table repeats
// Jean Dupont with another phone. The highest record key of the cards is 5.
const QByteArray kColumns = "< <(a=c)> // (f=iso-8859-1)\n"
                            "  (80=ns:addrbk:db:row:scope:card:all)(81=ns:addrbk:db:row:scope:list:all)\n"
                            "  (82=ns:addrbk:db:row:scope:data:all)(83=FirstName)(84=LastName)(85=DisplayName)\n"
                            "  (86=NickName)(87=PrimaryEmail)(88=HomePhone)(89=Notes)(8A=Company)\n"
                            "  (8B=LastModifiedDate)(8C=RecordKey)(8D=LastRecordKey)\n"
                            "  (8E=ns:addrbk:db:table:kind:pab)(8F=ns:addrbk:db:table:kind:deleted)>\n";
// The later tables carry ids that a restore does not build on: row 30 is in the deleted-cards
// table, and card 20 of the group has record key 9. The store test still expects row 2B (2A + 1),
// key 6 (5 + 1) and group 20 (1F + 1). The last dictionary id is 93, so new values start at 94;
// adding an entry, row or group here moves those numbers.
const QByteArray kCards = "<(90=Jean)(91=Dupont)(92=jean@example.org)(93=Marie)>\n"
                          "{1:^80 {(k^8E:c)(s=9)}\n"
                          "  [1:^82(^8D=5)]\n"
                          "  [1(^83^90)(^84^91)(^87^92)(^8B=1700000000)(^8C=1)]\n"
                          "  [2(^83^93)(^84=Curie)(^8C=2)]\n"
                          "  [3(^87=solo@example.org)(^8C=3)]\n"
                          "  [4(^84=Last)(^8B=0)(^8C=4)]\n"
                          "  [5(^86=nick)(^83=Ann)(^8B=abc)(^8C=5)]\n"
                          "  [10(^85=The Boss)(^84=Boss)]\n"
                          "  [11(^83=Only)]\n"
                          "  [12(^83=Zo$C3$A9)(^84=Dupuis)(^88=+33 1 02)(^89=Line one)]\n"
                          "  [13(^83=$D0$98$D0$B2$D0$B0$D0$BD)(^84=Petrov)(^8A=Acme)]\n"
                          "  [2A(^88=555)(^89=note only)]}\n"
                          "{2:^80 {(k^8F:c)(s=9)} [30(^83=Gone)(^84=Away)]}\n"
                          "@$${1F{@\n"
                          "{3:^80 {(k^8E:c)(s=9)} [20(^83^90)(^84^91)(^87^92)(^88=999)(^8C=9)]}\n"
                          "@$$}1F}@\n";
// The default book of a profile, and the prefix that Appended compares with. Cases that need a
// damaged book cut or edit a copy of it.
const QByteArray kBook = kHeader + kColumns + kCards;

// The mail sources' clock, moved on by the tests instead of waiting.
std::atomic<qint64> g_offset { 0 };
// Reads the offset at each call, so raising g_offset ages the cache from the next request on, with
// no new SetClock.
QDateTime TestNow()
{
    return QDateTime::currentDateTime().addSecs(g_offset.load());
}

// A file that cannot be opened gives "<missing>" and not an empty text, so a comparison with an
// empty or a whole book cannot succeed by accident.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Makes the folder on the way and gives false when the file cannot be opened or takes fewer bytes
// than given. An empty text succeeds and leaves an empty file, which is how the lock test makes
// ".parentlock".
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The old file goes first, so the bytes land in a new file and not in one that a link at this
    // path may lead to.
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Contact files hold each value as upper-case hex of its UTF-8 bytes: "Al" is 416C, and "é" is
// C3A9, two bytes for one character.
QByteArray Hex(const QString& text)
{
    return KvStringToHexStringUTF8(text).toLatin1();
}

// A contact file of the mail client's form from column name to text.
QByteArray ThunderbirdFile(const std::vector<std::pair<const char*, QString>>& columns)
{
    // The common section stays empty, so whatever a restore stores must come from the mail
    // client's own section. The columns are written in the order given.
    QByteArray text = "<contact><sourceprovider>thunderbird</sourceprovider><common></common><datathunderbird>";
    for (const auto& column : columns)
        text += "<" + QByteArray(column.first) + ">" + Hex(column.second) + "</" + QByteArray(column.first) + ">";
    return text + "</datathunderbird></contact>";
}

// Adds to the shared bus fixture what this vault keeps outside any object: the time zone, the
// clock and the static cache. SetUp leaves m_meta empty; each test calls Profile, RealProfile or
// Start before its first request, because the request helpers need the meta vault.
class ContactVaultThunderbird : public kvtest::C_KVContactVaultTest
{
protected:
    void SetUp() override
    {
        // Saved before it is overwritten. A null value means the variable was not set, which
        // TearDown tells apart from one set to an empty text.
        m_oldTz = qgetenv("TZ");
        // Dates are listed in local time, so a fixed zone makes them the same on every machine.
        // The C library picks the new zone up through tzset.
        qputenv("TZ", "UTC");
        ::tzset();
        // The offset is global and still holds what the previous test left in it, so it goes back
        // to zero before the clock is installed.
        g_offset = 0;
        C_KVMailers::SetClock(&TestNow);
        // The cache is static and outlives the vault objects; without this the cards of the
        // previous test could be served here.
        C_KVVaultContactThunderbird::CleanCache();
        // Contact files go here, apart from the profile. The final "/" lets the tests append a
        // file name directly.
        m_work = m_home.Sub("work") + "/";
        QDir().mkpath(m_work);

        InstallBus();
    }
    void TearDown() override
    {
        // The meta vault goes before the cache is emptied and the clock removed, so no vault is
        // left to fill the one or read the other.
        ShutBus();
        C_KVVaultContactThunderbird::CleanCache();
        C_KVMailers::SetClock(nullptr);
        // A variable that was not set is removed again, since putting back an empty text would
        // leave it set.
        if (m_oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldTz);
        ::tzset();
    }

    // A profile holding that address book; the meta vault is made after it, as at start-up.
    void Profile(const QByteArray& book = kBook)
    {
        // Calling this again replaces the profile and the book, but the static cache stays, so a
        // test that loops over books empties it first.
        m_profile = std::make_unique<C_ThunderbirdProfile>(m_home);
        m_book = m_profile->Profile() + "abook.mab";
        // A null byte array leaves the profile without a book, while an empty one that is not null
        // would still be written as an empty file.
        if (!book.isNull()) {
            ASSERT_TRUE(WriteFile(m_book, book));
        }
        // A failed write returns before this line and leaves m_meta as it was, so the test has no
        // new vault to work with.
        Start();
    }
    // Replaces a meta vault without calling Shut on it, so a test that starts a second one shuts
    // and resets the first.
    void Start() { m_meta = std::make_unique<C_KVMetaVault>(false); }
    // The profile Thunderbird wrote, "abook.sqlite" and the lock files of its clean exit included.
    void RealProfile(const QString& state = QStringLiteral("thunderbird-abook/profile"))
    {
        // An empty folder name means the copy failed or did not hold exactly one default profile;
        // going on would make m_book a bare relative name.
        m_folder = kvtest::CopyThunderbirdFixture(m_home.Path(), state);
        ASSERT_FALSE(m_folder.isEmpty());
        // The same member as for the Mork book, so Put and ReadFile work on either kind. m_profile
        // stays empty in this case.
        m_book = m_folder + "abook.sqlite";
        Start();
    }

    static C_KVDataFolderInfo Root() { return C_KVDataFolderInfo("/", kContacts, QStringLiteral("-")); }

    // The listing of the root over the bus, by alias.
    std::map<QString, std::unique_ptr<C_KVDataContactsInfo>> List(size_t* count = nullptr)
    {
        // The key is the alias, so two records with the same alias leave one entry here. The
        // optional count shows how many records really came.
        std::map<QString, std::unique_ptr<C_KVDataContactsInfo>> records;
        auto listed = ListOverBus(Root());
        for (auto& record : listed) {
            // A record that could not be read from the reply fails the test but is skipped, so
            // that the others can still be checked.
            EXPECT_NE(record, nullptr);
            if (record)
                records[record->GetShortName()] = std::move(record);
        }
        // Taken from the listing and not from the map, so that cards listed twice show up as a
        // count above the number of aliases.
        if (count)
            *count = listed.size();
        return records;
    }

    // The number of cards the listing gives, straight from the meta vault.
    int Count()
    {
        // Goes past the bus, so no record has to be packed and read back. A failed listing gives
        // -1, which keeps it apart from a listing of no cards, 0.
        C_KVDataFolderInfo root = Root();
        I_KVDataContainer* out = nullptr;
        if (m_meta->Req_LIST(1, &root, out, s_KVLISTOptions()) != KVNET_OK || !out)
            return -1;
        const int count = int(out->Count());
        // The container belongs to the caller once the request has succeeded, so it is deleted
        // here, after its count was read.
        delete out;
        return count;
    }

    // Writes the text to one reused source file and stores it over the bus. The result is 0 when
    // stored, 1 when the vault failed, and 999 when no reply came.
    uint16_t Put(const QByteArray& text)
    {
        const QString source = m_work + "restore.xml";
        EXPECT_TRUE(WriteFile(source, text));
        return PutInto(kContacts, source);
    }

    // What the last store appended to the fixture.
    QByteArray Appended(const QByteArray& before) const
    {
        // The store has to leave the old bytes as they were and add behind them. Only when that
        // check holds is the returned rest the appended group.
        const QByteArray now = ReadFile(m_book);
        EXPECT_TRUE(now.startsWith(before));
        return now.mid(before.size());
    }

    // Members are destroyed in reverse order, so the temporary home outlasts the profile made in
    // it.
    C_KVTempHome m_home;
    std::unique_ptr<C_ThunderbirdProfile> m_profile;
    QString m_book;
    QString m_folder;
    QString m_work;
    QByteArray m_oldTz;
};

// Formats in the zone that SetUp fixed, UTC, so 1700000000 gives "2023-11-14 22:13:20" and 0 gives
// "1970-01-01 00:00:00".
QString LocalDate(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd hh:mm:ss");
}

// The change hash of a card: columns FirstName to Notes, each followed by "|", over UTF-8, with the
// system's own digest.
QString CardHash(const std::map<int, QString>& columns)
{
    // An absent column still adds its "|", so the text has 55 separators whatever the card holds,
    // and a value that moves to another column changes the hash. Column 60 is left out.
    QString joined;
    for (int i = 5; i <= 59; ++i)
        joined += (columns.count(i) ? columns.at(i) : QString()) + "|";
    // The digest takes a length in bytes: "Иван" has four characters but eight bytes in UTF-8.
    const QByteArray bytes = joined.toUtf8();
    C_KVSHA2 digest;
    digest.ComputeBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    return digest.GetHexResult();
}

// The refused requests are sent to the vault object itself, which the meta vault hands out and
// takes back through DeleteVault. The cast also catches a null vault, so the later calls have an
// object to work on.
TEST_F(ContactVaultThunderbird, TheMakerOfType112GivesTheVaultThatRefusesTheOtherRequests)
{
    Profile();
    I_KVVault* vault = m_meta->CreateVault(kContacts);
    ASSERT_NE(dynamic_cast<C_KVVaultContactThunderbird*>(vault), nullptr);
    EXPECT_EQ(static_cast<int>(vault->GetType()), 15);
    EXPECT_EQ(vault->GetVaultID(), kContacts);
    kvtest::ExpectContactVaultRefusals(vault, Root());
    m_meta->DeleteVault(vault);
}

TEST_F(ContactVaultThunderbird, EveryCardIsListedOnceWithTheAliasRules)
{
    Profile();
    // An old modification time, so that the creation time is not the same by chance.
    {
        // The inner block closes the file before its times are read below. Setting a time needs
        // the file open.
        QFile book(m_book);
        ASSERT_TRUE(book.open(QIODevice::ReadWrite));
        ASSERT_TRUE(book.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }
    const QFileInfo info(m_book);
    // Where the file system keeps no creation time, the modification time stands in, here the one
    // set above.
    const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
    const QString created = born.toString("yyyy-MM-dd hh:mm:ss");

    struct s_Case {
        const char* alias;
        const char* first;
        const char* last;
        const char* mail;
        const char* phone;
        QString date;
    };
    // The first name goes before the last, but a nickname (row 5) or a display name (row 10) wins
    // over them, and a lone address gives its part before "@". The date column has its own cases:
    // absent or 0 gives the file's creation time, while "abc" is read as 0 and gives the start of
    // 1970.
    const s_Case cases[] = {
        // The first of two equal cards: the lower table's, so without the later table's phone.
        { "Jean Dupont", "Jean", "Dupont", "jean@example.org", "", LocalDate(1700000000) },
        { "Marie Curie", "Marie", "Curie", "", "", created },
        { "solo", "", "", "solo@example.org", "", created },
        { "Last", "", "Last", "", "", created },
        { "nick", "Ann", "", "", "", LocalDate(0) },
        { "The Boss", "", "Boss", "", "", created },
        { "Only", "Only", "", "", "", created },
        { "Zoé Dupuis", "Zoé", "Dupuis", "", "+33 1 02", created },
        { "Иван Petrov", "Иван", "Petrov", "", "", created },
    };
    size_t count = 0;
    // The count comes from the raw listing, so the second Jean Dupont must have been dropped by
    // the vault and not by the map in List.
    auto records = List(&count);
    // The phone-and-notes row and the deleted card give none.
    EXPECT_EQ(count, std::size(cases));
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.alias);
        ASSERT_EQ(records.count(QString::fromUtf8(c.alias)), 1u);
        const C_KVDataContactsInfo& record = *records.at(QString::fromUtf8(c.alias));
        EXPECT_EQ(record.GetAbsolutePath(), "/");
        // The size is the same for each card, however much it holds.
        EXPECT_EQ(record.GetSize(), 10240u);
        EXPECT_EQ(record.GetVaultID(), kContacts);
        EXPECT_EQ(record.GetProvider(), KVCONTACTS_PROVIDER_THUNDERBIRD);
        EXPECT_EQ(record.GetAllAttributes(), 1u);
        EXPECT_EQ(record.GetFirstName(), QString::fromUtf8(c.first));
        EXPECT_EQ(record.GetLastName(), QString::fromUtf8(c.last));
        EXPECT_EQ(record.GetMail(), QString::fromUtf8(c.mail));
        EXPECT_EQ(record.GetPhone(), QString::fromUtf8(c.phone));
        // The caption is the alias again, so the display text and the short name have to agree.
        EXPECT_EQ(record.GetDisplayInfo()->GetCaption(), QString::fromUtf8(c.alias));
        EXPECT_EQ(record.GetDateLastModif(), c.date);
    }

    // The hash is taken over UTF-8: the Latin-1 form would give "????|Petrov|" for any Cyrillic name.
    const C_KVDataContactsInfo& ivan = *records.at(QString::fromUtf8("Иван Petrov"));
    EXPECT_EQ(ivan.GetHashData(), CardHash({ { 5, QString::fromUtf8("Иван") }, { 6, "Petrov" }, { 41, "Acme" } }));
    EXPECT_NE(ivan.GetHashData(), CardHash({ { 5, QString::fromUtf8("Ивак") }, { 6, "Petrov" }, { 41, "Acme" } }));
    // Columns 18 and 59 are the home phone and the notes. The notes are not in the record itself,
    // but they count in its hash.
    EXPECT_EQ(records.at("Zoé Dupuis")->GetHashData(),
        CardHash({ { 5, QString::fromUtf8("Zoé") }, { 6, "Dupuis" }, { 18, "+33 1 02" }, { 59, "Line one" } }));

    // Only a folder is listed.
    C_KVReportCapture log;
    C_KVDataContactsInfo notFolder;
    // The vault identifier makes the meta vault pass the record on, so that the refusal comes from
    // the contact vault.
    notFolder.SetVaultID(kContacts);
    I_KVDataContainer* out = nullptr;
    EXPECT_EQ(m_meta->Req_LIST(1, &notFolder, out, s_KVLISTOptions()), KVNET_BAD_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactThunderbird::Req_LIST() Invalid DataInfo"));
}

// The clock is moved and never waited for. Each step changes the book on disk first and then
// counts, so the number tells whether the cache or the file answered.
TEST_F(ContactVaultThunderbird, TheCacheServesSixtySecondsAfterARefreshThatFoundCards)
{
    Profile();
    EXPECT_EQ(Count(), 9);
    const QByteArray more = "{1:^80 [40(^83=Newcomer)(^84=Card)]}\n";
    // From here the file holds ten cards while the cache still has nine.
    ASSERT_TRUE(WriteFile(m_book, kBook + more));
    g_offset = 59;
    EXPECT_EQ(Count(), 9);
    // At 120 seconds the cache is too old, counted from the first listing and also from the
    // request at 59.
    g_offset = 59 + 61;
    EXPECT_EQ(Count(), 10);

    // An empty cache is refreshed at every request.
    ASSERT_TRUE(WriteFile(m_book, kHeader + kColumns));
    // The cache is full at this point, so it must age before the book without cards is read at
    // all.
    g_offset += 61;
    EXPECT_EQ(Count(), 0);
    ASSERT_TRUE(WriteFile(m_book, kBook));
    // The clock has not moved since the empty listing, and yet the nine cards are back: a refresh
    // that found nothing does not hold for sixty seconds.
    EXPECT_EQ(Count(), 9);

    // A book that cannot be read fails the request, until it can again.
    C_KVReportCapture log;
    // Ages the nine cards just read; otherwise they would be served and the broken books never
    // opened.
    g_offset += 61;
    struct s_Broken {
        QByteArray bytes;
        const char* line;
    };
    // Each book gets one step further: the first stops at the version line, the second has the
    // right version but text that does not parse, and the third is well formed and fails on its
    // columns.
    const s_Broken broken[] = {
        { "// <!-- <mdb:mork:z v=\"1.3\"/> -->\n", "wrong Mork version in MAB file" },
        { kHeader + "< <(a=c)>\n  (83=FirstName)>\n#", "error while parsing MAB file" },
        { kHeader + "< <(a=c)>\n  (83=Street)>\n", "Bad Contact Row" },
    };
    // The clock stays still in the loop. A failed refresh therefore neither serves the old cards
    // nor counts as a fresh one, and each case reads its own file.
    for (const s_Broken& b : broken) {
        SCOPED_TRACE(b.line);
        log.Clear();
        ASSERT_TRUE(WriteFile(m_book, b.bytes));
        C_KVDataFolderInfo root = Root();
        I_KVDataContainer* out = nullptr;
        EXPECT_EQ(m_meta->Req_LIST(1, &root, out, s_KVLISTOptions()), KVNET_FAILURE);
        EXPECT_EQ(out, nullptr);
        EXPECT_TRUE(log.Contains(
            QStringLiteral("   -Error-C_KVVaultContactThunderbird::UpdateContactList() > ") + QLatin1String(b.line)))
            << log.Texts().join('\n').toStdString();
    }
    ASSERT_TRUE(WriteFile(m_book, kBook));
    // Again without moving the clock: after a failure the next request reads the book at once.
    EXPECT_EQ(Count(), 9);
}

// The missing client is no error: listing and lookup succeed with nothing in them. The second half
// checks the list of mail clients once it is out of date.
TEST_F(ContactVaultThunderbird, WithoutAProfileOrTheMailClientNothingIsListed)
{
    // No "profiles.ini": an empty listing, no card found, the client not running.
    Start();
    EXPECT_EQ(Count(), 0);
    C_KVDataContactsInfo probe;
    probe.SetVaultID(kContacts);
    probe.SetFirstName("Jean");
    // Starts out pointing at a real object, so the null below shows that the vault cleared it and
    // did not just leave it alone.
    I_KVDataInfo* found = &probe;
    EXPECT_EQ(m_meta->Req_EXIST(1, &probe, &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(C_KVVaultContactThunderbird::IsThunderBirdOpened());
    // The first meta vault is shut before Profile makes the next one.
    m_meta->Shut();
    m_meta.reset();

    // The mail clients were found before the mail client's folder came: the listing stays empty, and
    // the next request takes the lock at once.
    QDir().mkpath(m_home.Sub("Library/Mail"));
    // This call makes the search for mail clients happen now, while only the other client's folder
    // exists. The profile made next is therefore not in the list that the first listing uses.
    EXPECT_EQ(C_KVMailers().getMailClients(), QStringList { "Mac Mail" });
    Profile();
    C_KVReportCapture log;
    EXPECT_EQ(Count(), 0);
    found = nullptr;
    // Filled by hand with what a listing would give, because the listing just made has no record
    // to take.
    auto jean = std::make_unique<C_KVDataContactsInfo>();
    jean->SetVaultID(kContacts);
    jean->SetAbsolutePath("/");
    jean->SetMail("jean@example.org");
    jean->SetShortName("Jean Dupont");
    jean->SetFirstName("Jean");
    jean->SetLastName("Dupont");
    EXPECT_EQ(m_meta->Req_EXIST(1, jean.get(), &found), KVNET_OK);
    // The record found is a new object that the caller owns.
    std::unique_ptr<I_KVDataInfo> owned(found);
    EXPECT_NE(found, nullptr);
    // The listing that ended early must have released the lock; otherwise this lookup would have
    // had to wait and reported it.
    EXPECT_FALSE(log.Contains("is locked, waiting"));
}

// The record travels to the vault and back in packed form, so the check covers the reading of
// both. The reply holds the result first and the record after it.
TEST_F(ContactVaultThunderbird, AListedCardIsFoundAgainOverTheBus)
{
    Profile();
    auto records = List();
    ASSERT_EQ(records.count("Zoé Dupuis"), 1u);
    const C_KVDataContactsInfo& zoe = *records.at("Zoé Dupuis");
    C_KVCommand exist(CMD_TOOL_ASK_VAULT_EXIST);
    exist.AddParam(static_cast<const I_KVSerialize*>(&zoe));
    auto reply = Ask(exist, CMD_TOOL_RET_VAULT_EXIST);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(ResultOf(*reply), 0);
    auto again = RecordAt<C_KVDataContactsInfo>(*reply, 1);
    ASSERT_NE(again, nullptr);
    // The same identifier and hash mean that the lookup gives the same card as the listing did.
    EXPECT_EQ(again->GetID(), zoe.GetID());
    EXPECT_EQ(again->GetHashData(), zoe.GetHashData());
    EXPECT_EQ(again->GetPhone(), "+33 1 02");

    // A record of no card, and a record that is no contact.
    C_KVDataContactsInfo stranger;
    stranger.SetVaultID(kContacts);
    stranger.SetFirstName("Nobody");
    I_KVDataInfo* found = nullptr;
    // A card that is not there is a success with a null record; the error below is kept for a
    // request of the wrong kind.
    EXPECT_EQ(m_meta->Req_EXIST(1, &stranger, &found), KVNET_OK);
    EXPECT_EQ(found, nullptr);
    C_KVReportCapture log;
    C_KVDataFolderInfo root = Root();
    EXPECT_EQ(m_meta->Req_EXIST(1, &root, &found), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactThunderbird::Req_EXIST() Bad Param"));
}

// The lock counts as live in three ways: another process holds the lock file, the link names a
// living local process, or the link names another computer. A link with "+" leaves the decision to
// the lock file alone.
TEST_F(ContactVaultThunderbird, OnlyALiveProfileLockMeansTheMailClientRuns)
{
    Profile();
    EXPECT_FALSE(C_KVVaultContactThunderbird::IsThunderBirdLocked());
    const QString folder = m_profile->Profile();
    pid_t gone = -1;
    {
        // Gives the number of a process that did exist and has ended, which the cases use as the
        // dead one. The process ends with this block.
        const C_KVHeldFileLock ended(m_work + "ended");
        gone = ended.Pid();
    }
    // Each case leaves the profile as the mail client does: lock files and a "lock" link naming an
    // address and a process, "+" when the process took the fcntl lock too.
    struct s_Case {
        // The lock file that another process holds during the case, or null when none does; an
        // empty link text makes no link.
        const char* name;
        const char* heldFile;
        QString link;
        bool running;
    };
    // The first and the fifth case name the same ended process and are not running. The last one
    // names it too, but at another address, where the process cannot be looked up, so it counts as
    // running.
    const s_Case cases[] = {
        { "a clean exit leaves both behind", nullptr, QStringLiteral("127.0.0.1:+%1").arg(gone), false },
        { "running", ".parentlock", QStringLiteral("127.0.0.1:+%1").arg(::getpid()), true },
        { "running, lock file of the older place", "parent.lock", QString(), true },
        { "no fcntl lock, a live process", nullptr, QStringLiteral("127.0.0.1:%1").arg(::getpid()), true },
        { "no fcntl lock, a process that ended", nullptr, QStringLiteral("127.0.0.1:%1").arg(gone), false },
        { "no fcntl lock, another computer", nullptr, QStringLiteral("192.0.2.7:%1").arg(gone), true },
    };
    C_KVReportCapture log;
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so that each starts from a profile without locks.
        // Removing "lock" takes the link itself, which points at no file.
        for (const char* name : { ".parentlock", "parent.lock", "lock" })
            QFile::remove(folder + name);
        // The client writes ".parentlock" where it takes the fcntl lock; a network file system has none.
        if (c.link.contains('+')) {
            ASSERT_TRUE(WriteFile(folder + ".parentlock", ""));
        }
        if (!c.link.isEmpty()) {
            // The link's text is not a path to anything; making such a link still succeeds.
            ASSERT_EQ(::symlink(c.link.toLatin1().constData(), QFile::encodeName(folder + "lock").constData()), 0);
        }
        // Declared inside the loop, so the lock is given up at the end of each case and cannot
        // reach into the next.
        std::unique_ptr<C_KVHeldFileLock> held;
        if (c.heldFile) {
            held = std::make_unique<C_KVHeldFileLock>(folder + c.heldFile);
            ASSERT_TRUE(held->Held());
        }
        EXPECT_EQ(C_KVVaultContactThunderbird::IsThunderBirdLocked(), c.running);
        EXPECT_EQ(C_KVVaultContactThunderbird::IsThunderBirdOpened(), c.running);

        // Storing is refused while it runs, the address book staying as it was.
        log.Clear();
        // Read again for each case, because the cases that are not running add a card and the book
        // grows.
        const QByteArray before = ReadFile(m_book);
        EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Late" }, { "LastName", c.name } })),
            c.running ? KVNET_FAILURE : KVNET_OK);
        // Checked both ways: the bytes stay the same while the client runs, and must differ when
        // it does not, so a store that reports success without writing fails here.
        EXPECT_EQ(ReadFile(m_book) == before, c.running);
        EXPECT_EQ(
            log.Contains("   -Error-C_KVVaultContactThunderbird::Req_PUT() cannot restore cause thunderbird is open"),
            c.running);
    }
}

// The golden text fixes the element order and the hex form. The same target is then written again,
// and last come the requests that must leave no file.
TEST_F(ContactVaultThunderbird, ACardIsFetchedAsTheContactFile)
{
    Profile();
    auto records = List();
    ASSERT_EQ(records.count("Jean Dupont"), 1u);
    const QString target = m_work + "jean.xml";
    // The file exists already, so the whole comparison below also shows that nothing of the old
    // content is left.
    ASSERT_TRUE(WriteFile(target, "old content"));
    ASSERT_EQ(Get(*records.at("Jean Dupont"), target), 0);
    // No "RecordKey" and no empty column in the mail client's section; every common element.
    EXPECT_EQ(ReadFile(target),
        QByteArray("<contact><sourceprovider>thunderbird</sourceprovider><common>"
                   "<name>4A65616E204475706F6E74</name><displayname>4A65616E204475706F6E74</displayname>"
                   "<mail>6A65616E406578616D706C652E6F7267</mail><firstname>4A65616E</firstname>"
                   "<lastname>4475706F6E74</lastname><phone></phone></common><datathunderbird>"
                   "<FirstName>4A65616E</FirstName><LastName>4475706F6E74</LastName>"
                   "<PrimaryEmail>6A65616E406578616D706C652E6F7267</PrimaryEmail>"
                   "<LastModifiedDate>31373030303030303030</LastModifiedDate></datathunderbird></contact>"));

    ASSERT_EQ(Get(*records.at("Zoé Dupuis"), target), 0);
    const QByteArray zoe = ReadFile(target);
    // The book writes this name as "Zo$C3$A9". The escapes become two bytes, which appear in the
    // file as C3A9 in both sections.
    EXPECT_TRUE(zoe.contains("<firstname>5A6FC3A9</firstname>")) << zoe.constData();
    EXPECT_TRUE(zoe.contains("<FirstName>5A6FC3A9</FirstName>")) << zoe.constData();
    EXPECT_TRUE(zoe.contains("<Notes>4C696E65206F6E65</Notes>")) << zoe.constData();

    // A record of no card: 1, and no file.
    C_KVDataContactsInfo stranger;
    stranger.SetVaultID(kContacts);
    stranger.SetFirstName("Nobody");
    const QString none = m_work + "none.xml";
    // Unlike the lookup, a fetch of an unknown card is a failure.
    EXPECT_EQ(Get(stranger, none), 1);
    EXPECT_FALSE(QFileInfo::exists(none));
    C_KVReportCapture log;
    // Get takes a contact record, so the folder is handed straight to the meta vault.
    C_KVDataFolderInfo root = Root();
    QString path = none;
    EXPECT_EQ(m_meta->Req_GET(1, &root, path, e_KVGetRole()), KVNET_BAD_PARAMETER);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactThunderbird::Req_GET() Invalid DataInfo"));
}

// The appended bytes are compared whole, then read back with the parser, and then through a new
// listing. This catches a group that looks right but cannot be read, and the reverse.
TEST_F(ContactVaultThunderbird, AStoreAppendsTheRestoreGroupThatTheReaderListsAgain)
{
    Profile();
    // "Jean" is in the dictionary already; WorkPhone is no column of this address book.
    EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Jean" }, { "LastName", "Nouveau" },
                  { "PrimaryEmail", "n@example.org" }, { "WorkPhone", "123" }, { "Notes", "a)b" } })),
        0);
    // "Jean" keeps id 90, while the three new texts get 94 to 96 and the new key 6 gets 97, though
    // it is written first. Columns the file did not fill are written empty, the dropped WorkPhone
    // appears nowhere, and the ")" in the note gets a backslash, since it would otherwise close
    // the cell.
    EXPECT_EQ(Appended(kBook),
        QByteArray("@$${20{@\n\n"
                   "<(97=6)(94=Nouveau)(95=n@example.org)(96=a\\)b)>\n"
                   "{1:^80 {(k^8e:c)(s=9)}\n"
                   "\t[1:^82(^8d=6)]\n"
                   "\t[-2B(^83^90)(^84^94)(^85=)(^86=)(^87^95)(^88=)(^8A=)(^89^96)(^8B=)(^8C=6)]}\n"
                   "@$$}20}@\n"));

    C_KVMorkParser reader(0x80);
    ASSERT_TRUE(reader.Open(m_book));
    const auto* rows = C_KVMorkParser::GetRows(0x80, reader.GetTables(0x80)->at(1));
    ASSERT_NE(rows, nullptr);
    // The minus sign in "[-2B" is not part of the id: the reader files the row under 2B.
    ASSERT_EQ(rows->count(0x2B), 1u);
    // The backslash written before ")" is gone again after reading.
    EXPECT_EQ(reader.GetValue(rows->at(0x2B).at(0x89)), "a)b");

    // The cache was dropped: the next listing reads the grown file.
    auto records = List();
    ASSERT_EQ(records.count("Jean Nouveau"), 1u);
    EXPECT_EQ(records.at("Jean Nouveau")->GetMail(), "n@example.org");
    // Nine cards of the book and the new one.
    EXPECT_EQ(records.size(), 10u);

    // The same file again is a second card, listed as the same contact.
    const QByteArray once = ReadFile(m_book);
    // All texts of the card are in the dictionary by now, so the second group adds just its key:
    // 98 holds 7, the row is 2C and the group 21.
    EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Jean" }, { "LastName", "Nouveau" },
                  { "PrimaryEmail", "n@example.org" }, { "Notes", "a)b" } })),
        0);
    const QByteArray twice = Appended(once);
    EXPECT_TRUE(twice.startsWith("@$${21{@\n\n<(98=7)>\n")) << twice.constData();
    EXPECT_TRUE(twice.contains("\t[-2C(^83^90)(^84^94)")) << twice.constData();
    EXPECT_EQ(List().size(), 10u);
}

// Goes from file to book and back to a file, comparing the hex at the end, so an escape lost in
// either direction shows.
TEST_F(ContactVaultThunderbird, RestoredValuesReadBackWhole)
{
    Profile();
    // Beyond 2500 bytes, with a leading "^", control bytes, "$", "\" and 0x7F.
    const QString longNote = QString(3000, QLatin1Char('x')) + QString::fromUtf8("é");
    const QString odd = QStringLiteral("^top\x01\ttab\nline$cash\\slash\x7F");
    ASSERT_EQ(Put(ThunderbirdFile({ { "FirstName", "Whole" }, { "LastName", odd }, { "Notes", longNote } })), 0);
    const QByteArray group = Appended(kBook);
    // A leading "^" would be read as a reference and becomes $5E. Control bytes and 0x7F also
    // become "$" and two hex digits, while "$" and the backslash get a backslash in front.
    EXPECT_TRUE(group.contains("$5Etop$01$09tab$0Aline\\$cash\\\\slash$7F")) << group.constData();

    auto records = List();
    ASSERT_EQ(records.count("Whole " + odd), 1u);
    const QString target = m_work + "whole.xml";
    ASSERT_EQ(Get(*records.at("Whole " + odd), target), 0);
    const QByteArray file = ReadFile(target);
    // The note is 3002 bytes long, so 6004 hex digits must be there.
    EXPECT_TRUE(file.contains("<Notes>" + Hex(longNote) + "</Notes>"));
    EXPECT_TRUE(file.contains("<LastName>" + Hex(odd) + "</LastName>"));

    // A NUL no longer ends the file: the card written after it is read too.
    ASSERT_EQ(
        Put(ThunderbirdFile({ { "FirstName", "Nul" }, { "LastName", QString("a") + QChar(ushort(0)) + "b" } })), 0);
    // This second card is the real check: it is listed only if the reader gets past the NUL in the
    // one before.
    ASSERT_EQ(Put(ThunderbirdFile({ { "FirstName", "After" }, { "LastName", "Nul" } })), 0);
    EXPECT_EQ(List().count("After Nul"), 1u);
}

TEST_F(ContactVaultThunderbird, LongCardsBreakTheirCellsAndBooksWithoutKeysGetEmptyEntries)
{
    // Every column of the table, the cards without a record key.
    QByteArray columns = "< <(a=c)>\n";
    // Each column gets id 0x80 plus its place in the vault's own table, so the numbers in the
    // checks below follow from that order.
    const QStringList& names = C_KVVaultContactThunderbird::ColumnNames();
    for (int i = 0; i < names.size(); ++i)
        columns += "(" + QByteArray::number(0x80 + i, 16).toUpper() + "=" + names.at(i).toLatin1() + ")";
    // One known value at id 100 and one card in row 7 without a key, so the restore must use ids
    // from 101 on, row 8 and key 1.
    columns += ">\n<(100=Known)>\n{1:^80 {(k^83:c)(s=9)} [7(^85^100)]}\n";
    Profile(kHeader + columns);

    std::vector<std::pair<const char*, QString>> all;
    // Owns the names that "all" merely points at, so it has to live as long. Growing the vector
    // moves the byte arrays but not their characters, so the pointers stay good.
    std::vector<QByteArray> keep;
    // Columns 5 to 60 can come from a contact file. Column 61, the record key, is given by the
    // vault.
    for (int i = 5; i <= 60; ++i) {
        keep.push_back(names.at(i).toLatin1());
        all.emplace_back(keep.back().constData(), i == 6 ? QStringLiteral("Known") : QStringLiteral("v%1").arg(i));
    }
    ASSERT_EQ(Put(ThunderbirdFile(all)), 0);
    const QByteArray group = Appended(kHeader + columns);
    // Each new value behind an empty entry, on every second id; "Known" is referred to.
    EXPECT_TRUE(group.contains("<(16F=1)(101=)(102=v5)(103=)(104=v7)")) << group.constData();
    EXPECT_TRUE(group.contains("(^85^102)(^86^100)(^87^104)")) << group.constData();

    // Skips the tab, the bracket and the row id "-8", so that the first line begins with its first
    // cell.
    const int start = group.indexOf("\t[-8") + 4;
    const int end = group.indexOf("]}\n", start);
    const QList<QByteArray> lines = group.mid(start, end - start).split('\n');
    ASSERT_GT(lines.size(), 3);
    for (int i = 0; i < lines.size(); ++i) {
        // Later lines begin with two tabs, which do not count towards the length.
        const QByteArray cells = i == 0 ? lines.at(0) : lines.at(i).mid(2);
        if (i > 0) {
            EXPECT_TRUE(lines.at(i).startsWith("\t\t")) << i;
        }
        // A line ends with the cell that brings it to 70 characters: with that cell it has at
        // least 70, without it fewer. The last line may be shorter.
        if (i + 1 < lines.size()) {
            EXPECT_GE(cells.size(), 70) << i;
            EXPECT_LT(cells.left(cells.lastIndexOf('(')).size(), 70) << i;
        }
    }
    // 0x80 + 61 is BD, the record key's column, written last.
    EXPECT_TRUE(lines.last().endsWith("(^BD=1)")) << lines.last().constData();
    // The alias is the value of column 10, which wins here over the first and last name, "v5" and
    // "Known".
    EXPECT_EQ(List().count("v10"), 1u);
}

// A card without the mail client's section is built from the common one. Files that offer neither
// must be refused before the book is touched.
TEST_F(ContactVaultThunderbird, ContactFilesOfOtherProvidersAndBadFiles)
{
    Profile();
    // The common section as the contact vaults write it, and as older files did.
    const QByteArray written = "<contact><sourceprovider>outlook</sourceprovider><common><name>" + Hex("Al")
        + "</name><mail>" + Hex("al@example.org") + "</mail><firstname>" + Hex("Albert") + "</firstname><phone>"
        + Hex("0101") + "</phone></common></contact>";
    ASSERT_EQ(Put(written), 0);
    // Both kinds of address are in this file, and the expected one is that of "primaryemail", not
    // of "mail".
    const QByteArray older = "<contact><sourceprovider>wincontact</sourceprovider><common><displayname>" + Hex("Bea")
        + "</displayname><primaryemail>" + Hex("bea@example.org") + "</primaryemail><homephone>" + Hex("0202")
        + "</homephone><mail>" + Hex("other@example.org") + "</mail></common></contact>";
    ASSERT_EQ(Put(older), 0);
    auto records = List();
    ASSERT_EQ(records.count("Al"), 1u);
    EXPECT_EQ(records.at("Al")->GetMail(), "al@example.org");
    EXPECT_EQ(records.at("Al")->GetPhone(), "0101");
    EXPECT_EQ(records.at("Al")->GetFirstName(), "Albert");
    ASSERT_EQ(records.count("Bea"), 1u);
    EXPECT_EQ(records.at("Bea")->GetMail(), "bea@example.org");
    EXPECT_EQ(records.at("Bea")->GetPhone(), "0202");

    // Taken after the two good stores, so each bad file is compared with a book that already has
    // them.
    const QByteArray book = ReadFile(m_book);
    struct s_Bad {
        QByteArray text;
        const char* line;
    };
    const char* kNotContact = "-> source file is not a valid KVXMLContact";
    // The section may be empty or absent for the mail client itself. For another provider it is
    // the common section that is needed, and a file without a provider or with another root
    // element is no contact at all.
    const s_Bad bad[] = {
        { "<contact><sourceprovider>thunderbird</sourceprovider><datathunderbird></datathunderbird></contact>",
            "-> source file is not a valid Thunderbird Contact" },
        { "<contact><sourceprovider>thunderbird</sourceprovider></contact>",
            "-> source file is not a valid Thunderbird Contact" },
        { "<contact><sourceprovider>mac</sourceprovider><data>QkVHSU4=</data></contact>", kNotContact },
        { "<contact><common><name>41</name></common></contact>", kNotContact },
        { "<person><sourceprovider>thunderbird</sourceprovider></person>", kNotContact },
        { "<contact><unclosed>", "-> could not fill XML doc with file content" },
    };
    C_KVReportCapture log;
    for (const s_Bad& b : bad) {
        SCOPED_TRACE(b.text.constData());
        log.Clear();
        EXPECT_EQ(Put(b.text), 1);
        EXPECT_TRUE(log.Contains(QStringLiteral("   -Error-C_KVVaultContactThunderbird::Req_PUT() ") + b.line))
            << log.Texts().join('\n').toStdString();
        EXPECT_EQ(ReadFile(m_book), book);
    }
    log.Clear();
    C_KVDataContactsInfo target;
    target.SetVaultID(kContacts);
    // Sent directly, because Put would create the source file first.
    EXPECT_EQ(m_meta->Req_PUT(1, m_work + "missing.xml", &target, true, e_KVCrypto()), KVNET_FAILURE);
    EXPECT_TRUE(log.Contains("-> source file does not exists"));
}

// The appended group refers to these columns by id, so a book that does not define one of them
// cannot take a card. The report names the column, and the book stays as it was.
TEST_F(ContactVaultThunderbird, AStoreIntoABookWithoutTheColumnsOfTheGroupIsRefused)
{
    struct s_Case {
        const char* column;
        QByteArray book;
    };
    // Each copy loses a single definition, while the rows that refer to it stay. The shared book
    // is not changed.
    QByteArray noPab = kBook;
    noPab.replace("(8E=ns:addrbk:db:table:kind:pab)", "");
    QByteArray noLast = kBook;
    noLast.replace("(8D=LastRecordKey)", "");
    QByteArray noKey = kBook;
    noKey.replace("(8C=RecordKey)", "");
    const s_Case cases[] = {
        { "ns:addrbk:db:table:kind:pab", noPab },
        { "LastRecordKey", noLast },
        { "RecordKey", noKey },
    };
    Profile();
    C_KVReportCapture log;
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.column);
        // Written over the profile's book without touching the cache, since a store reads the file
        // itself.
        ASSERT_TRUE(WriteFile(m_book, c.book));
        log.Clear();
        EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Kept" }, { "LastName", "Out" } })), 1);
        EXPECT_EQ(ReadFile(m_book), c.book);
        EXPECT_TRUE(log.Contains(QStringLiteral("Req_PUT() > MAB file has no column ") + c.column))
            << log.Texts().join('\n').toStdString();
    }

    // Without an address book the store fails and makes none.
    QFile::remove(m_book);
    log.Clear();
    EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Kept" } })), 1);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactThunderbird::Req_PUT() > cannot find MAB file"));
    // A restore does not start a new book in an empty profile.
    EXPECT_FALSE(QFileInfo::exists(m_book));
}

// A limit on file size makes the writes fail partway, which tests the cleaning up and not just the
// error code. Everything that must succeed is written or listed before a limit is set.
TEST_F(ContactVaultThunderbird, AWriteThatFailsLeavesNoContactFileAndTheAddressBookWhole)
{
    Profile();
    auto records = List();
    ASSERT_EQ(records.count("Jean Dupont"), 1u);
    const QString source = m_work + "restore.xml";
    // Written by hand and not through Put, which would write this source file under the limit too.
    ASSERT_TRUE(WriteFile(source, ThunderbirdFile({ { "FirstName", "Disk" }, { "LastName", "Full" } })));
    QString target = m_work + "cut.xml";
    C_KVDataContactsInfo into;
    into.SetVaultID(kContacts);
    C_KVReportCapture log;
    {
        // Past these sizes every write fails, as on a full disk.
        C_KVFileSizeLimit limit(kBook.size() + 10);
        EXPECT_EQ(m_meta->Req_PUT(1, source, &into, true, e_KVCrypto()), KVNET_FAILURE);
    }
    EXPECT_EQ(ReadFile(m_book), kBook);
    EXPECT_TRUE(log.Contains("Req_PUT() > cannot open MAB file for writing"));
    {
        // Far less than a contact file needs, so the fetch fails partway and must remove what it
        // began.
        C_KVFileSizeLimit limit(40);
        EXPECT_EQ(m_meta->Req_GET(1, records.at("Jean Dupont").get(), target, e_KVGetRole()), KVNET_FAILURE);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactThunderbird::Req_GET() can't write contact file"));

    // With room again both work.
    EXPECT_EQ(m_meta->Req_PUT(1, source, &into, true, e_KVCrypto()), KVNET_OK);
    // The same source goes in once there is room, so the failed attempt left nothing that stands
    // in the way.
    EXPECT_EQ(List().count("Disk Full"), 1u);
}

// Thunderbird's own "abook.sqlite" (made by its vCard import), as its clean exit left the profile.
TEST_F(ContactVaultThunderbird, TheCardsOfAbookSqliteAreListedAndRestoredIntoIt)
{
    RealProfile();
    // The copied profile still has the lock files of the clean exit, and these alone do not count
    // as running.
    EXPECT_FALSE(C_KVVaultContactThunderbird::IsThunderBirdOpened());
    struct s_Card {
        const char* alias;
        const char* mail;
        const char* phone;
        const char* note;
    };
    // Here a card with just an address keeps all of it as its alias, where the Mork book gives
    // "solo". The backslash in the first note is part of the stored text.
    const s_Card cards[] = {
        { "Jean Dupont", "jean@example.org", "", "Met at the fair\\; bring the book" },
        { "Zoé Dupuis", "zoe@home.example", "+33 1 02 03 04 05", "" },
        { "Vanya", "ivan@example.ru", "", "Line one\nLine two" },
        { "solo@example.org", "solo@example.org", "", "" },
    };
    size_t count = 0;
    auto records = List(&count);
    ASSERT_EQ(count, std::size(cards));
    std::map<QString, QByteArray> files;
    for (const s_Card& c : cards) {
        SCOPED_TRACE(c.alias);
        ASSERT_EQ(records.count(QString::fromUtf8(c.alias)), 1u);
        const C_KVDataContactsInfo& record = *records.at(QString::fromUtf8(c.alias));
        EXPECT_EQ(record.GetMail(), c.mail);
        EXPECT_EQ(record.GetPhone(), c.phone);
        // The time depends on the book, so only the length of "yyyy-MM-dd hh:mm:ss" is checked.
        EXPECT_EQ(record.GetDateLastModif().size(), 19);
        const QString target = m_work + record.GetID() + ".xml";
        ASSERT_EQ(Get(record, target), 0);
        // Kept for later: these bytes are what the deleted cards are restored from.
        files[QString::fromUtf8(c.alias)] = ReadFile(target);
        // The whole card goes along, and the notes kept only in it.
        EXPECT_TRUE(files.at(QString::fromUtf8(c.alias)).contains("<_vCard>"));
        if (*c.note) {
            EXPECT_TRUE(files.at(QString::fromUtf8(c.alias)).contains("<Notes>" + Hex(QString::fromUtf8(c.note))));
        }
    }
    EXPECT_TRUE(files.at("Zoé Dupuis").contains("<HomeCity>" + Hex("Paris") + "</HomeCity>"));
    EXPECT_TRUE(files.at("Zoé Dupuis").contains("<BirthYear>" + Hex("1985") + "</BirthYear>"));
    EXPECT_TRUE(files.at("Jean Dupont").contains("<Company>" + Hex("Acme") + "</Company>"));
    EXPECT_TRUE(files.at("Vanya").contains("<CellularNumber>" + Hex("+7 900 000 00 00") + "</CellularNumber>"));

    // Two cards deleted in the mail client come back whole, under their own UID, into the book it reads.
    const QStringList rowsBefore = kvtest::Column(m_book, "SELECT card || name || value FROM properties ORDER BY 1");
    // The two UIDs are looked up while the cards still exist, because the deletion and the
    // comparison both need them.
    const QString jean = kvtest::Value(m_book, "SELECT card FROM properties WHERE value = 'Jean Dupont'");
    const QString zoe = kvtest::Value(m_book, "SELECT card FROM properties WHERE value = 'zoe@home.example'");
    ASSERT_TRUE(kvtest::Sql(m_book, "DELETE FROM properties WHERE card IN ('" + jean + "', '" + zoe + "');"));
    // The rows were deleted behind the vault, whose cache still holds four cards.
    g_offset += 61;
    EXPECT_EQ(Count(), 2);
    for (const char* alias : { "Jean Dupont", "Zoé Dupuis" }) {
        SCOPED_TRACE(alias);
        EXPECT_EQ(Put(files.at(QString::fromUtf8(alias))), 0);
    }
    const QStringList rowsAfter = kvtest::Column(m_book, "SELECT card || name || value FROM properties ORDER BY 1");
    // Thunderbird's count of mails sent to a card is not part of the card.
    QStringList keptRows;
    // Leaves out the mail counts of the two restored cards and keeps those of the others, so a
    // store that disturbed another card would still be noticed.
    for (const QString& row : rowsBefore)
        if (!row.contains("PopularityIndex") || !(row.startsWith(jean) || row.startsWith(zoe)))
            keptRows << row;
    EXPECT_EQ(rowsAfter.join('\n').toStdString(), keptRows.join('\n').toStdString());
    EXPECT_EQ(kvtest::Value(m_book, "PRAGMA integrity_check"), "ok");
    // The restore went into the SQLite book and made no Mork book beside it.
    EXPECT_FALSE(QFileInfo::exists(m_folder + "abook.mab"));
    auto again = List(&count);
    EXPECT_EQ(count, std::size(cards));
    for (const s_Card& c : cards) {
        SCOPED_TRACE(c.alias);
        ASSERT_EQ(again.count(QString::fromUtf8(c.alias)), 1u);
        EXPECT_EQ(again.at(QString::fromUtf8(c.alias))->GetID(), records.at(QString::fromUtf8(c.alias))->GetID());
        EXPECT_EQ(
            again.at(QString::fromUtf8(c.alias))->GetHashData(), records.at(QString::fromUtf8(c.alias))->GetHashData());
    }

    // The same card again takes a fresh UID; a card of "abook.mab" comes in as Thunderbird's named values.
    EXPECT_EQ(Put(files.at("Jean Dupont")), 0);
    // The first UID is taken, so the store adds a second card with this address and does not
    // overwrite the first.
    EXPECT_EQ(
        kvtest::Value(m_book, "SELECT COUNT(DISTINCT card) FROM properties WHERE value = 'jean@example.org'"), "2");
    const QString fresh = kvtest::Value(
        m_book, "SELECT card FROM properties WHERE value = 'jean@example.org' AND card <> '" + jean + "'");
    // The card text has to carry the new UID as well, or the row and its vCard would name
    // different cards.
    EXPECT_TRUE(kvtest::Value(m_book, "SELECT value FROM properties WHERE name = '_vCard' AND card = '" + fresh + "'")
                    .contains("UID:" + fresh + "\r\n"));
    EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Marie" }, { "LastName", "Curie" },
                  { "PrimaryEmail", "marie@example.org" }, { "Notes", "Physics; chemistry" } })),
        0);
    // Exactly these four rows: the file had no whole card, so no "_vCard" row is made, and columns
    // without a value get no row.
    EXPECT_EQ(kvtest::Column(m_book,
                  "SELECT name || '=' || value FROM properties WHERE card = (SELECT card FROM properties WHERE value = "
                  "'Marie') ORDER BY name"),
        QStringList(
            { "FirstName=Marie", "LastName=Curie", "Notes=Physics; chemistry", "PrimaryEmail=marie@example.org" }));
    auto last = List();
    ASSERT_EQ(last.count("Marie Curie"), 1u);
    EXPECT_EQ(last.at("Marie Curie")->GetMail(), "marie@example.org");
}

// The mailing list Thunderbird made of three cards (tests/data/thunderbird-abook/with-list).
TEST_F(ContactVaultThunderbird, AListStoredBeforeTheCardOfAMemberGetsItWhenTheCardComesBack)
{
    RealProfile(QStringLiteral("thunderbird-abook/with-list/profile"));
    // Joins the members to their addresses and gives one sorted text. A member whose card is not
    // in the book has no address row and does not appear.
    const char* members = "SELECT group_concat(m, ',') FROM (SELECT p.value AS m FROM list_cards c JOIN properties p "
                          "ON p.card = c.card AND p.name = 'PrimaryEmail' ORDER BY m)";
    ASSERT_EQ(kvtest::Value(m_book, members), "ivan@example.ru,jean@example.org,zoe@home.example");
    size_t count = 0;
    auto records = List(&count);
    // The four cards and the list, which is listed like a contact but has no address.
    ASSERT_EQ(count, 5u);
    ASSERT_EQ(records.count("Friends"), 1u);
    EXPECT_EQ(records.at("Friends")->GetMail(), "");
    std::map<QString, QByteArray> files;
    for (const char* alias : { "Friends", "Jean Dupont" }) {
        const QString target = m_work + alias + ".xml";
        ASSERT_EQ(Get(*records.at(alias), target), 0);
        files[alias] = ReadFile(target);
    }
    EXPECT_TRUE(files.at("Friends").contains("<ListName>" + Hex("Friends") + "</ListName>"));
    EXPECT_TRUE(files.at("Friends").contains("<ListDescription>" + Hex("Friends from school") + "</ListDescription>"));
    EXPECT_FALSE(files.at("Friends").contains("<_vCard>"));

    // Read before the list is deleted, to show below that it comes back under the same UID.
    const QString uid = kvtest::Value(m_book, "SELECT uid FROM lists");
    // Removes Jean's card, every membership and the list, so neither the list nor the member is
    // there when the list is stored.
    ASSERT_TRUE(kvtest::Sql(m_book,
        "DELETE FROM properties WHERE card IN (SELECT card FROM properties WHERE value = 'jean@example.org'); "
        "DELETE FROM list_cards; DELETE FROM lists;"));
    g_offset += 61;
    EXPECT_EQ(Put(files.at("Friends")), 0);
    // Under its own UID, with the two members the book holds; the third joins with its card.
    EXPECT_EQ(kvtest::Column(m_book, "SELECT uid || '|' || name || '|' || nickName FROM lists"),
        QStringList({ uid + "|Friends|friends" }));
    // Jean's card is still gone, so the list has two members for now.
    EXPECT_EQ(kvtest::Value(m_book, members), "ivan@example.ru,zoe@home.example");
    // Nothing but the card is stored here; its place in the list must come from what the earlier
    // store of the list left behind.
    EXPECT_EQ(Put(files.at("Jean Dupont")), 0);
    EXPECT_EQ(kvtest::Value(m_book, members), "ivan@example.ru,jean@example.org,zoe@home.example");
    EXPECT_EQ(kvtest::Value(m_book, "PRAGMA integrity_check"), "ok");
    auto again = List(&count);
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(again.count("Friends"), 1u);
    EXPECT_EQ(again.at("Friends")->GetID(), records.at("Friends")->GetID());
    // The same hash after the round trip means that the list's own values were restored unchanged.
    EXPECT_EQ(again.at("Friends")->GetHashData(), records.at("Friends")->GetHashData());
}

TEST_F(ContactVaultThunderbird, AbookSqliteIsTheBookWhereBothAreAndAnUnreadableOneFails)
{
    RealProfile();
    // Thunderbird 78 and later leave an older "abook.mab" unread beside "abook.sqlite".
    ASSERT_TRUE(WriteFile(m_folder + "abook.mab", kBook));
    // Four cards are those of the SQLite book; the Mork book beside it would have given nine.
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Into" }, { "LastName", "Sqlite" } })), 0);
    EXPECT_EQ(ReadFile(m_folder + "abook.mab"), kBook);
    EXPECT_EQ(Count(), 5);

    C_KVReportCapture log;
    // Replaces the book with plain text, so opening it as a database fails while the Mork book
    // beside it could still be read.
    ASSERT_TRUE(WriteFile(m_book, "not a database at all, not even close to one"));
    g_offset += 61;
    C_KVDataFolderInfo root = Root();
    I_KVDataContainer* out = nullptr;
    EXPECT_EQ(m_meta->Req_LIST(1, &root, out, s_KVLISTOptions()), KVNET_FAILURE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.Contains("   -Error-C_KVVaultContactThunderbird::UpdateContactList() > cannot read abook.sqlite"));
    // The store fails as well and does not turn to the older book.
    EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "Nowhere" } })), 1);
}

// A book cut off inside a card, as a crash or a full disk leaves it: the cards before the cut are still
// read, and a restore never makes the book unreadable.
TEST_F(ContactVaultThunderbird, AStoreIntoABookCutInsideACardLeavesItReadable)
{
    struct s_Case {
        const char* name;
        QByteArray book;
        bool written;
    };
    // The first cut leaves "(^87=sol", in the middle of the third card, so two whole cards come
    // before it. The second follows row 3, but the table is still open. The third comes after both
    // tables have closed, where a new group can follow, so only that one is written.
    const s_Case cases[] = {
        { "cut inside a value", kBook.left(kBook.indexOf("(^87=solo@") + 8), false },
        { "cut between two rows of a table", kBook.left(kBook.indexOf("  [4(")), false },
        { "cut after a table", kBook.left(kBook.indexOf("@$${1F{@")), true },
    };
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cache is static and would carry the previous case's cards into the new profile.
        C_KVVaultContactThunderbird::CleanCache();
        Profile(c.book);
        const int before = Count();
        EXPECT_GE(before, 2);
        C_KVReportCapture log;
        EXPECT_EQ(Put(ThunderbirdFile({ { "FirstName", "After" }, { "LastName", "Cut" } })),
            c.written ? KVNET_OK : KVNET_FAILURE);
        // Written means that the old bytes are all still there and more follow; for the two
        // refused cases the book must not have grown.
        EXPECT_EQ(ReadFile(m_book).startsWith(c.book) && ReadFile(m_book).size() > c.book.size(), c.written);
        EXPECT_EQ(log.Contains("Req_PUT() > MAB file ends inside a card"), !c.written)
            << log.Texts().join('\n').toStdString();
        // A refused store may leave the cache as it is, so the clock is moved to make the count
        // read the file.
        g_offset += 61;
        EXPECT_EQ(Count(), before + (c.written ? 1 : 0));
        // Shut here because the next turn makes a new meta vault over a new profile.
        m_meta->Shut();
        m_meta.reset();
    }
}

} // namespace
