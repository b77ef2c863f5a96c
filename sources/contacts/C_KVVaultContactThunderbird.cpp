/*
 * Serves Thunderbird's personal address book as contact records that can be listed or looked up by
 * ID. A request takes the lock, then has the cached list read again if it is empty or too old. The
 * reader prefers the SQLite book and falls back to the Mork file; either way a card becomes a row
 * of values in the order of the column names. From that row a record with alias, date and hash is
 * derived, and the card is inserted at its place by record ID. The sorted list is shared by all
 * instances, so code that touches it must hold the lock.
 */
#include "sources/contacts/C_KVVaultContactThunderbird.h"

#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "foundation/C_KVSHA2.h"
#include "foundation/KVReport.h"
#include "sources/contacts/C_KVThunderbirdSQLiteBook.h"
#include "sources/contacts/KVContactLog.h"
#include "sources/contacts/KVProfileLock.h"
#include "sources/contacts/KVThunderbirdVCard.h"
#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVMorkParser.h"
#include "sources/mail/C_KVThunderbird.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

// Kept sorted by record ID and free of duplicates, since SearchContact does a binary search on it.
// Add cards through AddToCache, not by appending.
C_KVVaultContactThunderbird::t_Cards C_KVVaultContactThunderbird::m_contactList;
QMutex C_KVVaultContactThunderbird::m_locker;

using kvcontacts::C_Locked;
using kvcontacts::Error;
using kvcontacts::Trace;

namespace {

constexpr int kCardScope = 0x80;
// Without an AM/PM marker, hh counts from 00 to 23.
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";
// A row with a cell of one of these columns is a card.
constexpr int kCardMarks[] = { C_KVVaultContactThunderbird::COL_PRIMARY_EMAIL, C_KVVaultContactThunderbird::COL_COMPANY,
    C_KVVaultContactThunderbird::COL_LAST_NAME, C_KVVaultContactThunderbird::COL_DISPLAY_NAME,
    C_KVVaultContactThunderbird::COL_FIRST_NAME };

// The text carries no time zone: second 0 reads 1970-01-01 00:00:00 on a machine set to UTC and
// 01:00:00 one hour east of it.
QString LocalText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime().toString(QLatin1String(kDateFormat));
}

// When the file was made: its birth time where the file system keeps one, else its last change.
bool BirthTime(const QString& path, QString& text)
{
    // The empty braces zero the structure before the kernel fills in the fields it supports.
    struct statx info {
    };
    const QByteArray native = QFile::encodeName(path);
    // The flags value 0 means that a symbolic link is followed to its target. On failure the
    // caller's text stays as it was.
    if (statx(AT_FDCWD, native.constData(), 0, STATX_BTIME | STATX_MTIME, &info) != 0)
        return false;
    // Asking for the birth time does not ensure getting it: the bit in stx_mask tells whether
    // stx_btime was really filled in, so it has to be tested before the field is used.
    const qint64 seconds
        = (info.stx_mask & STATX_BTIME) ? qint64(info.stx_btime.tv_sec) : qint64(info.stx_mtime.tv_sec);
    text = LocalText(seconds);
    return true;
}

// An unsigned decimal number of seconds; 0 for any other text.
qint64 DecimalSeconds(const QString& text)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    // Qt accepts a leading plus sign, hence the separate test: "12" gives 12 and "+12" gives 0.
    // The upper bound also makes the cast to a signed number below free of overflow.
    if (!ok || text.startsWith(QLatin1Char('+')) || value > qulonglong(253402300799LL))
        return 0;
    return qint64(value);
}

} // namespace

// Every column starts as -1, the mark for a column that the book does not have. The vector has its
// full length from the start because it is indexed by column number.
C_KVVaultContactThunderbird::C_KVVaultContactThunderbird()
    : C_KVSourceVault(-1)
    , m_columnIds(COL_COUNT, -1)
{
}

C_KVVaultContactThunderbird::~C_KVVaultContactThunderbird() = default;

// The position in this list is the column number, so the order must match the COL_ constants, with
// one name for each number below COL_COUNT. The names before FirstName are scopes and table kinds,
// not card fields, and their values stay empty in a card. FillRecord hashes the values in this
// order, so moving a name also changes the hashes of cards.
const QStringList& C_KVVaultContactThunderbird::ColumnNames()
{
    static const QStringList names = {
        QStringLiteral("ns:addrbk:db:row:scope:card:all"),
        QStringLiteral("ns:addrbk:db:row:scope:list:all"),
        QStringLiteral("ns:addrbk:db:row:scope:data:all"),
        QStringLiteral("ns:addrbk:db:table:kind:pab"),
        QStringLiteral("ns:addrbk:db:table:kind:deleted"),
        QStringLiteral("FirstName"),
        QStringLiteral("LastName"),
        QStringLiteral("PhoneticFirstName"),
        QStringLiteral("PhoneticLastName"),
        QStringLiteral("DisplayName"),
        QStringLiteral("NickName"),
        QStringLiteral("PrimaryEmail"),
        QStringLiteral("LowercasePrimaryEmail"),
        QStringLiteral("SecondEmail"),
        QStringLiteral("DefaultEmail"),
        QStringLiteral("CardType"),
        QStringLiteral("PreferMailFormat"),
        QStringLiteral("WorkPhone"),
        QStringLiteral("HomePhone"),
        QStringLiteral("FaxNumber"),
        QStringLiteral("PagerNumber"),
        QStringLiteral("CellularNumber"),
        QStringLiteral("WorkPhoneType"),
        QStringLiteral("HomePhoneType"),
        QStringLiteral("FaxNumberType"),
        QStringLiteral("PagerNumberType"),
        QStringLiteral("CellularNumberType"),
        QStringLiteral("HomeAddress"),
        QStringLiteral("HomeAddress2"),
        QStringLiteral("HomeCity"),
        QStringLiteral("HomeState"),
        QStringLiteral("HomeZipCode"),
        QStringLiteral("HomeCountry"),
        QStringLiteral("WorkAddress"),
        QStringLiteral("WorkAddress2"),
        QStringLiteral("WorkCity"),
        QStringLiteral("WorkState"),
        QStringLiteral("WorkZipCode"),
        QStringLiteral("WorkCountry"),
        QStringLiteral("JobTitle"),
        QStringLiteral("Department"),
        QStringLiteral("Company"),
        QStringLiteral("_AimScreenName"),
        QStringLiteral("AnniversaryYear"),
        QStringLiteral("AnniversaryMonth"),
        QStringLiteral("AnniversaryDay"),
        QStringLiteral("SpouseName"),
        QStringLiteral("FamilyName"),
        QStringLiteral("DefaultAddress"),
        QStringLiteral("Category"),
        QStringLiteral("WebPage1"),
        QStringLiteral("WebPage2"),
        QStringLiteral("BirthYear"),
        QStringLiteral("BirthMonth"),
        QStringLiteral("BirthDay"),
        QStringLiteral("Custom1"),
        QStringLiteral("Custom2"),
        QStringLiteral("Custom3"),
        QStringLiteral("Custom4"),
        QStringLiteral("Notes"),
        QStringLiteral("LastModifiedDate"),
        QStringLiteral("RecordKey"),
        QStringLiteral("AddrCharSet"),
        QStringLiteral("LastRecordKey"),
        QStringLiteral("ListName"),
        QStringLiteral("ListNickName"),
        QStringLiteral("ListDescription"),
        QStringLiteral("ListTotalAddresses"),
        QStringLiteral("LowercaseListName"),
        QStringLiteral("PalmRecId"),
        QStringLiteral("PopularityIndex"),
        QStringLiteral("AllowRemoteContent"),
    };
    return names;
}

// Reads no contacts; the first request does that. It only fixes the date that FillRecord gives to
// cards without a modification date: the age of the book, or second 0 when there is no book or its
// times can't be read. A missing book is therefore no failure.
bool C_KVVaultContactThunderbird::Init(const I_KVVaultInfo*)
{
    m_morkParser.reset();
    const QString sqlite = GetThunderBirdSQLitePath();
    const QString book = sqlite.isEmpty() ? C_KVThunderbird().GetThunderbirdAddressBook() : sqlite;
    if (book.isEmpty() || !BirthTime(book, m_creationTime))
        m_creationTime = LocalText(0);
    return true;
}

// Leaves the contact list filled, as other instances share it; CleanCache is what empties it.
bool C_KVVaultContactThunderbird::Shut()
{
    m_morkParser.reset();
    return true;
}

// Works on the bare number: 4 and 14 are refused, 5 and 15 granted. Any capability numbered 15 or
// higher is granted too, so adding one to the enum's end turns it on here.
bool C_KVVaultContactThunderbird::GetVaultCapability(e_KVVaultCap cap)
{
    const int value = static_cast<int>(cap);
    return value == 0 || value == 1 || value == 5 || value >= 15;
}

QString C_KVVaultContactThunderbird::GetThunderBirdMABPath()
{
    const QString book = C_KVThunderbird().GetThunderbirdAddressBook();
    return !book.isEmpty() && QFileInfo(book).isFile() ? book : QString();
}

// Looks beside the Mork book: /p/abook.mab leads to /p/abook.sqlite. The Mork file itself need not
// exist, only its path must be known.
QString C_KVVaultContactThunderbird::GetThunderBirdSQLitePath()
{
    const QString mork = C_KVThunderbird().GetThunderbirdAddressBook();
    if (mork.isEmpty())
        return QString();
    const QString book = QFileInfo(mork).path() + QStringLiteral("/abook.sqlite");
    return QFileInfo(book).isFile() ? book : QString();
}

// The check is made on the folder that holds the book. With no book known, nothing counts as
// locked.
bool C_KVVaultContactThunderbird::IsThunderBirdLocked()
{
    const QString book = C_KVThunderbird().GetThunderbirdAddressBook();
    if (book.isEmpty())
        return false;
    return kvcontacts::ProfileInUse(QFileInfo(book).path());
}

// Takes no lock itself. CleanCache and the requests already hold m_locker, which is not recursive,
// so locking here again would deadlock.
void C_KVVaultContactThunderbird::FreeCache()
{
    m_contactList.clear();
}

void C_KVVaultContactThunderbird::CleanCache()
{
    QMutexLocker lock(&m_locker);
    FreeCache();
}

// Empties the cache before reading, so cards of an earlier read never mix with new ones. The
// SQLite book is tried first, and when it exists the Mork file is not read, even if the SQLite
// read fails.
bool C_KVVaultContactThunderbird::UpdateContactList()
{
    FreeCache();
    const QString sqlite = GetThunderBirdSQLitePath();
    m_sqlite = !sqlite.isEmpty();
    if (m_sqlite)
        return ReadSQLiteBook(sqlite);
    m_morkParser = std::make_unique<C_KVMorkParser>(kCardScope);
    const QString path = GetThunderBirdMABPath();
    if (path.isEmpty()) {
        // Ids from a file read earlier mean nothing without that file. Having no book counts as
        // success with an empty list, and as an empty list is never taken as fresh, the next
        // request looks for the file again.
        m_columnIds.fill(-1);
        KVReport(QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > cannot find MAB file"),
            KVREPORT_PRIMARY, 1);
        return true;
    }
    if (!m_morkParser->Open(path)) {
        switch (m_morkParser->Error()) {
        case C_KVMorkParser::MORK_NO_FILE:
            Error(QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > cannot open MAB file"));
            break;
        case C_KVMorkParser::MORK_NO_HEADER:
            Error(QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > wrong Mork version in MAB file"));
            break;
        case C_KVMorkParser::MORK_UNEXPECTED:
            Error(QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > error while parsing MAB file"));
            break;
        default:
            break;
        }
        return false;
    }
    const QStringList& names = ColumnNames();
    // Mork gives column names numeric ids that hold for one file only, so they are looked up anew
    // on each read.
    for (int i = 0; i < COL_COUNT; ++i)
        m_columnIds[i] = m_morkParser->IsInColumnDict(names.at(i));
    const bool anyCardColumn = std::any_of(
        std::begin(kCardMarks), std::end(kCardMarks), [this](int column) { return m_columnIds.at(column) != -1; });
    // Without one of these columns no row could pass the card test in GetContactsFromMorkTable.
    // The read fails here instead of passing for an empty book.
    if (!anyCardColumn) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > Bad Contact Row"));
        return false;
    }
    GetContactsItems();
    m_lastUpdate = C_KVMailers::Now();
    return true;
}

bool C_KVVaultContactThunderbird::ReadSQLiteBook(const QString& path)
{
    m_morkParser.reset();
    QList<C_KVThunderbirdSQLiteBook::s_Card> cards;
    if (!C_KVThunderbirdSQLiteBook::ReadCards(path, cards)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > cannot read abook.sqlite"));
        return false;
    }
    const QStringList& names = ColumnNames();
    for (const C_KVThunderbirdSQLiteBook::s_Card& read : cards) {
        auto card = std::make_unique<st_contactThunderbird>();
        card->uid = read.uid;
        // Appends an empty text for each scope and table kind, and for each property the card
        // lacks, so that a value's index stays its column number.
        for (int i = 0; i < COL_COUNT; ++i)
            card->values.append(i < COL_FIRST_NAME ? QString() : read.properties.value(names.at(i)));
        // Thunderbird reads a card from its vCard where it has one, from the named values otherwise.
        card->vCard = read.properties.value(QStringLiteral("_vCard"));
        if (!card->vCard.isEmpty())
            kvcontacts::ColumnsFromVCard(card->vCard, card->values);
        // Has to come after the vCard has been applied, because alias and hash are taken from the
        // values, and before AddToCache, which sorts by the record's ID.
        FillRecord(*card);
        AddToCache(std::move(card));
    }
    // Lists come after the cards, since the mail addresses of their members are taken from the
    // cached cards.
    if (!ReadSQLiteLists(path)) {
        Error(
            QStringLiteral("C_KVVaultContactThunderbird::UpdateContactList() > cannot read the lists of abook.sqlite"));
        return false;
    }
    m_lastUpdate = C_KVMailers::Now();
    return true;
}

bool C_KVVaultContactThunderbird::ReadSQLiteLists(const QString& path)
{
    QList<C_KVThunderbirdSQLiteBook::s_List> lists;
    if (!C_KVThunderbirdSQLiteBook::ReadLists(path, lists))
        return false;
    // Built before the first list is added, so it holds cards only. A card that AddToCache dropped
    // as a duplicate is not in it.
    QHash<QString, QString> mails;
    for (const std::unique_ptr<st_contactThunderbird>& card : m_contactList)
        mails.insert(card->uid, card->values.at(COL_PRIMARY_EMAIL));
    for (const C_KVThunderbirdSQLiteBook::s_List& read : lists) {
        auto list = std::make_unique<st_contactThunderbird>();
        // FillRecord reads list entries by column number as well, so a list needs the full row of
        // values, most of them empty.
        for (int i = 0; i < COL_COUNT; ++i)
            list->values.append(QString());
        list->uid = read.uid;
        list->isList = true;
        list->values[COL_LIST_NAME] = read.name;
        list->values[COL_LIST_NICK_NAME] = read.nickName;
        list->values[COL_LIST_DESCRIPTION] = read.description;
        // Both member lists grow together, so the same index means the same member. One whose card
        // is unknown keeps its place with an empty mail address.
        for (const QString& member : read.cards) {
            list->memberUids.append(member);
            list->memberMails.append(mails.value(member));
        }
        FillRecord(*list);
        AddToCache(std::move(list));
    }
    return true;
}

// The card's record must be filled in already, as its ID decides the place: with A and C cached, B
// goes in at index 1. A duplicate is destroyed on return.
void C_KVVaultContactThunderbird::AddToCache(std::unique_ptr<st_contactThunderbird> card)
{
    bool found = false;
    const int index = SearchContact(card->info->GetID(), found);
    // Equal cards are one contact: the one met first stays.
    if (!found)
        m_contactList.insert(m_contactList.begin() + index, std::move(card));
}

bool C_KVVaultContactThunderbird::ApplyCacheAgeRule()
{
    // The absolute value matters when the clock is set back: an hour back gives -3600, which would
    // otherwise pass as fresh until the clock had caught up.
    if (!m_contactList.empty() && m_lastUpdate.isValid()
        && qAbs(m_lastUpdate.secsTo(C_KVMailers::Now())) <= kCacheLifeSeconds)
        return true;
    return UpdateContactList();
}

void C_KVVaultContactThunderbird::GetContactsItems()
{
    FreeCache();
    const auto tables = m_morkParser->GetAllNonEmptyTables(kCardScope, kCardScope);
    if (!tables)
        return;
    // Starts again from 0 and is raised by GetContactsFromMorkTable, so it ends as the highest row
    // id over all the tables read.
    m_maxRowId = 0;
    for (const auto tableId : *tables) {
        // Address books number their tables and rows from 1 up, far below 2^31.
        // NOLINTNEXTLINE(bugprone-narrowing-conversions)
        for (std::unique_ptr<st_contactThunderbird>& card : GetContactsFromMorkTable(kCardScope, tableId, kCardScope))
            AddToCache(std::move(card));
    }
}

C_KVVaultContactThunderbird::t_Cards C_KVVaultContactThunderbird::GetContactsFromMorkTable(
    int tableScope, int tableId, int rowScope)
{
    t_Cards cards;
    const C_KVMorkParser::t_Tables* tables = m_morkParser->GetTables(tableScope);
    // The default iterator only fills the gap when there are no tables; the test below checks for
    // that first, so it is never compared.
    const auto table = tables ? tables->find(tableId) : C_KVMorkParser::t_Tables::const_iterator();
    if (!tables || table == tables->end())
        return cards;
    const C_KVMorkParser::t_Rows* rows = C_KVMorkParser::GetRows(rowScope, table->second);
    if (!rows)
        return cards;
    for (const auto& row : *rows) {
        // Counted before the card test, so rows that are no cards raise it too: cards 1 and 2 and
        // another row 7 give 7.
        m_maxRowId = std::max<C_KVMorkParser::t_Id>(m_maxRowId, row.first); // NOLINT(bugprone-narrowing-conversions)
        const C_KVMorkParser::t_Cells& cells = row.second;
        // One marked cell is enough, and only its presence counts, not its text. The test against
        // -1 skips columns that the file does not know.
        const bool isCard
            = !cells.empty() && std::any_of(std::begin(kCardMarks), std::end(kCardMarks), [&](int column) {
                  const int id = m_columnIds.at(column);
                  return id != -1 && cells.count(id) > 0;
              });
        if (!isCard)
            continue;
        auto card = std::make_unique<st_contactThunderbird>();
        for (int i = 0; i < COL_COUNT; ++i) {
            const int id = m_columnIds.at(i);
            const auto cell = id == -1 || i < COL_FIRST_NAME ? cells.end() : cells.find(id);
            card->values.append(cell == cells.end() ? QString() : m_morkParser->GetValue(cell->second));
        }
        FillRecord(*card);
        cards.push_back(std::move(card));
    }
    return cards;
}

// Needs a value for every column and replaces any record the card had. SearchContact and the
// requests work on this record, so it must be made again when the values change.
void C_KVVaultContactThunderbird::FillRecord(st_contactThunderbird& card) const
{
    auto record = std::make_unique<C_KVDataContactsInfo>();
    const QStringList& v = card.values;
    record->SetAbsolutePath(QStringLiteral("/"));
    record->SetSize(kContactSize);
    record->SetVaultID(kVaultID);
    record->SetProvider(KVCONTACTS_PROVIDER_THUNDERBIRD);
    const QString& first = v.at(COL_FIRST_NAME);
    const QString& last = v.at(COL_LAST_NAME);
    const QString& mail = v.at(COL_PRIMARY_EMAIL);
    record->SetMail(mail);
    record->SetFirstName(first);
    record->SetLastName(last);
    record->SetPhone(v.at(COL_HOME_PHONE));

    // The first filled choice wins. The first name alone comes last: a card with first name Ann,
    // no last name and a mail address is shown by the part before the @, and as Ann only without a
    // mail address.
    QString alias;
    if (card.isList)
        alias = v.at(COL_LIST_NAME);
    else if (!v.at(COL_NICK_NAME).isEmpty())
        alias = v.at(COL_NICK_NAME);
    else if (!v.at(COL_DISPLAY_NAME).isEmpty())
        alias = v.at(COL_DISPLAY_NAME);
    else if (!first.isEmpty() && !last.isEmpty())
        alias = first + QLatin1Char(' ') + last;
    else if (!last.isEmpty())
        alias = last;
    else if (!mail.isEmpty())
        alias = mail.section(QLatin1Char('@'), 0, 0);
    else
        alias = first;
    record->SetShortName(alias);
    record->GetDisplayInfo()->SetCaption(alias);

    const QString& modified = v.at(COL_LAST_MODIFIED);
    // Only an empty text or "0" takes the book's date. Other text that DecimalSeconds turns down
    // becomes second 0, the start of 1970.
    if (modified.isEmpty() || modified == QLatin1String("0"))
        record->SetDateLastModif(m_creationTime);
    else
        record->SetDateLastModif(LocalText(DecimalSeconds(modified)));

    // Over the UTF-8 bytes, so that an edit of any text changes the hash.
    QString joined;
    // The separator keeps neighbours apart: "ab", "c" gives ab|c| while "a", "bc" gives a|bc|. The
    // modification date lies behind the notes, so a change of the date alone leaves the hash as it
    // was.
    for (int i = COL_FIRST_NAME; i <= COL_NOTES; ++i)
        joined += v.at(i) + QLatin1Char('|');
    if (card.isList) {
        // Members in any order: a restore adds a member whose card comes back later at the end.
        QStringList members = card.memberUids;
        // Sorts a copy; the card's own member order is kept. The list columns lie outside the
        // range hashed above and are added here.
        members.sort();
        joined += v.at(COL_LIST_NAME) + QLatin1Char('|') + v.at(COL_LIST_NICK_NAME) + QLatin1Char('|')
            + v.at(COL_LIST_DESCRIPTION) + QLatin1Char('|') + members.join(QLatin1Char(','));
    }
    const QByteArray bytes = joined.toUtf8();
    C_KVSHA2 digest;
    digest.ComputeBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    record->SetHashData(digest.GetHexResult());
    card.info = std::move(record);
}

// Returns where the ID is or where it would have to go. With A and C cached, B gives 1 and not
// found, C gives 1 and found, D gives 2, the end, which is a valid place to insert but not to
// read.
int C_KVVaultContactThunderbird::SearchContact(const QString& id, bool& found)
{
    // Record IDs compare by code unit, case-sensitively.
    const auto at = std::lower_bound(m_contactList.begin(), m_contactList.end(), id,
        [](const std::unique_ptr<st_contactThunderbird>& card, const QString& probe) {
            return card->info->GetID() < probe;
        });
    found = at != m_contactList.end() && (*at)->info->GetID() == id;
    return int(at - m_contactList.begin());
}

e_KVNetResult C_KVVaultContactThunderbird::Req_LIST(
    uint64_t, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions)
{
    C_Locked locked(m_locker, "C_KVVaultContactThunderbird::Req_LIST() is locked, waiting...");
    // Contacts have no subfolders, so only a folder can be listed.
    if (!item || !C_KVDataUtils::IsFolder(item)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_LIST() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral("C_KVVaultContactThunderbird::Req_LIST() ") + item->GetAbsolutePath());
    if (!ApplyCacheAgeRule())
        return KVNET_FAILURE;
    // Made only after the refresh has succeeded; on the failures above, out is left untouched. If
    // Thunderbird is not among the mail clients, the caller gets this container empty, with
    // success.
    out = new C_KVDataContainer(false, true);
    if (!C_KVMailers().getMailClients().contains(QStringLiteral("Mozilla Thunderbird")))
        return KVNET_OK;
    for (const std::unique_ptr<st_contactThunderbird>& card : m_contactList) {
        card->info->SetAllAttributes(1);
        card->info->SetAbsolutePath(QStringLiteral("/"));
        out->Add(card->info.get());
    }
    return KVNET_OK;
}

e_KVNetResult C_KVVaultContactThunderbird::Req_EXIST(uint64_t, const I_KVDataInfo* item, I_KVDataInfo** out)
{
    C_Locked locked(m_locker, "C_KVVaultContactThunderbird::Req_EXIST() is locked, waiting...");
    // The cast gives null for a null item as well as for a record of another kind, so one test
    // covers both.
    const auto* record = dynamic_cast<const C_KVDataContactsInfo*>(item);
    if (!record || !out) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_EXIST() Bad Param"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral("C_KVVaultContactThunderbird::Req_EXIST() ") + record->GetID());
    *out = nullptr;
    if (!ApplyCacheAgeRule())
        return KVNET_FAILURE;
    if (m_contactList.empty())
        return KVNET_OK;
    bool found = false;
    const int index = SearchContact(record->GetID(), found);
    // The caller gets a clone because the next refresh destroys the cached record.
    if (found)
        *out = m_contactList.at(index)->info->Clone();
    return KVNET_OK;
}
