// The contact file of a card, and the restore of such a file: new rows of "abook.sqlite", or one Mork
// group appended to "abook.mab".
#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDisplayInfo.h"
#include "foundation/KVStringUtils.h"
#include "sources/contacts/C_KVThunderbirdSQLiteBook.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "sources/contacts/KVContactFile.h"
#include "sources/contacts/KVContactLog.h"
#include "sources/contacts/KVThunderbirdVCard.h"
#include "sources/mail/C_KVMorkParser.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <map>
#include <tuple>

#include <unistd.h>

using kvcontacts::C_Locked;
using kvcontacts::Error;
using kvcontacts::Trace;

namespace {

// Written into the "sourceprovider" element and compared again on restore. A file with another
// provider text is read from its "common" section alone, so changing this word would cost existing
// files their other columns and their vCard.
const char* const kProvider = "thunderbird";
// The whole card of "abook.sqlite", beside its columns, under Thunderbird's own name for it.
const char* const kVCardElement = "_vCard";
// The values Thunderbird keeps beside a card's vCard, for its searches by name and address.
const char* const kBesideVCard[]
    = { "DisplayName", "FirstName", "LastName", "NickName", "PrimaryEmail", "SecondEmail", "LastModifiedDate" };
// A mailing list's own UID in its contact file: only a list has one.
const char* const kListUidElement = "ListUID";
// Scope of the card table and of the card rows in it. RestoreGroup() spells the same number as
// "^80" in its text, so the two must stay equal or StaysReadable() would look for the new card in
// the wrong place.
constexpr int kCardScope = 0x80;
// A line of cells is broken once it reaches this length.
constexpr int kCellLine = 70;

// The value goes in as hex text, so a "<" or "&" in a name cannot break the XML. The element name
// is written as it stands and must already be a valid one.
QByteArray Element(const QByteArray& name, const QString& value)
{
    return "<" + name + ">" + KvStringToHexStringUTF8(value).toLatin1() + "</" + name + ">";
}

// Hex digits without prefix or padding, as the Mork text needs for its ids: 26 gives "1A".
QString Upper(int value)
{
    return QString::number(value, 16).toUpper();
}

// Record keys and the column ids of the group's table head use this form, 26 giving "1a".
// GetMaxRecordKey() reads the keys back in base 16.
QString Lower(int value)
{
    return QString::number(value, 16);
}

// The decoded text of the first child of the first name present; "" when none is.
QString HexField(const QDomElement& parent, std::initializer_list<const char*> names)
{
    // The order of the names is their priority. A name that is present but empty still ends the
    // search, so a later name is tried only when the earlier element is absent.
    for (const char* name : names) {
        const QDomElement element = parent.firstChildElement(QLatin1String(name));
        if (!element.isNull())
            return KvHexStringToStringUTF8(element.text());
    }
    return QString();
}

} // namespace

QString C_KVVaultContactThunderbird::MorkValueText(const QString& text)
{
    QString result;
    // Works on UTF-8 bytes, not on characters, so one letter may become several escapes: "é" is
    // the bytes C3 A9 and gives "$C3$A9", while "a)b" gives "a\)b". The result is plain ASCII,
    // which lets RestoreGroup() convert its text to Latin-1 without loss.
    for (const char c : text.toUtf8()) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || byte == '^') {
            result += C_KVMorkParser::CharToString(byte);
            continue;
        }
        if (byte == ')' || byte == '$' || byte == '\\')
            result += QLatin1Char('\\');
        result += QLatin1Char(c);
    }
    return result;
}

int C_KVVaultContactThunderbird::GetMaxRecordKey()
{
    // Keys are hex text, so "1a" counts as 26. A card whose key is empty or no number is passed
    // over, and a book without usable keys gives 0. The answer is only as fresh as the shared
    // cache, so the caller refreshes that first and holds the lock.
    int highest = 0;
    for (const std::unique_ptr<st_contactThunderbird>& card : m_contactList) {
        bool ok = false;
        const int key = card->values.at(COL_RECORD_KEY).toInt(&ok, 16);
        if (ok && key > highest)
            highest = key;
    }
    return highest;
}

bool C_KVVaultContactThunderbird::WriteContactFile(QFile& file, const st_contactThunderbird& card)
{
    // Two sections are written for two kinds of reader: "common" holds the few fields that a
    // restore from a foreign provider uses, "datathunderbird" the columns under their own names.
    // Empty columns are left out, and ReadContactFile() gives "" for them again.
    const C_KVDataContactsInfo& record = *card.info;
    QByteArray text = "<contact><sourceprovider>" + QByteArray(kProvider) + "</sourceprovider><common>";
    text += Element("name", record.GetShortName());
    text += Element("displayname", record.GetDisplayInfo()->GetCaption());
    text += Element("mail", record.GetMail());
    text += Element("firstname", record.GetFirstName());
    text += Element("lastname", record.GetLastName());
    text += Element("phone", record.GetPhone());
    text += "</common><datathunderbird>";
    const QStringList& names = ColumnNames();
    for (int i = kFirstCardColumn; i <= kLastCardColumn; ++i)
        if (!card.values.at(i).isEmpty())
            text += Element(names.at(i).toLatin1(), card.values.at(i));
    if (!card.vCard.isEmpty())
        text += Element(kVCardElement, card.vCard);
    if (card.isList) {
        // The presence of this element is what tells ReadListFile() that the file holds a list, so
        // it is written for lists only and must not be dropped when other fields are empty.
        text += Element(kListUidElement, card.uid);
        for (int i : { int(COL_LIST_NAME), int(COL_LIST_NICK_NAME), int(COL_LIST_DESCRIPTION) })
            text += Element(names.at(i).toLatin1(), card.values.at(i));
        // UID and address of one member share an index. The address is fetched with value(), which
        // gives "" when the address list is the shorter one.
        for (int i = 0; i < card.memberUids.size(); ++i)
            text += "<member>" + Element("uid", card.memberUids.at(i)) + Element("mail", card.memberMails.value(i))
                + "</member>";
    }
    text += "</datathunderbird></contact>";
    // The flush pushes buffered bytes out now, so that a full disk shows up as false here and not
    // unnoticed at the later close.
    return file.write(text) == text.size() && file.flush();
}

e_KVNetResult C_KVVaultContactThunderbird::Req_GET(uint64_t, const I_KVDataInfo* item, QString& localPath, e_KVGetRole)
{
    // The cache is shared by all objects of the class, so the lock stays held until the card is
    // written. Otherwise another request could free the cards while the file is being made.
    C_Locked locked(m_locker, "C_KVVaultContactThunderbird::Req_GET() is locked, waiting");
    const auto* record = dynamic_cast<const C_KVDataContactsInfo*>(item);
    if (!record) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_GET() Invalid DataInfo"));
        return KVNET_BAD_PARAMETER;
    }
    Trace(QStringLiteral("C_KVVaultContactThunderbird::Req_GET() ") + record->GetID());
    if (!ApplyCacheAgeRule())
        return KVNET_FAILURE;
    bool found = false;
    const int index = SearchContact(record->GetID(), found);
    // Without a match the index is only the place where such a card would be inserted. It may lie
    // past the end and must not be used for access.
    if (!found)
        return KVNET_FAILURE;
    // An existing target is removed only after the card has been found, so a failed lookup leaves
    // the earlier file in place.
    if (QFileInfo::exists(localPath) && !QFile::remove(localPath)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_GET() can't overwrite file"));
        return KVNET_FAILURE;
    }
    QFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_GET() can't write contact file"));
        return KVNET_FAILURE;
    }
    if (!WriteContactFile(file, *m_contactList.at(index))) {
        // A cut contact file is never handed on for upload.
        file.close();
        QFile::remove(localPath);
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_GET() can't write contact file"));
        return KVNET_FAILURE;
    }
    file.close();
    return KVNET_OK;
}

bool C_KVVaultContactThunderbird::ReadContactFile(
    const QDomElement& root, const QString& provider, QStringList& values, QString& vCard)
{
    values.clear();
    vCard.clear();
    // All 72 entries exist from the start, so callers may index any column, and a column the file
    // does not mention reads as "".
    for (int i = 0; i < COL_COUNT; ++i)
        values.append(QString());
    // A file from this vault restores columns 5 to 60 and the vCard. Any other provider goes on to
    // the "common" section below, which fills six columns and leaves the vCard empty.
    if (provider == QLatin1String(kProvider)) {
        const QDomElement data = root.firstChildElement(QStringLiteral("datathunderbird"));
        if (data.isNull() || data.text().isEmpty()) {
            Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() -> source file is not a valid Thunderbird "
                                 "Contact"));
            return false;
        }
        const QStringList& names = ColumnNames();
        for (int i = kFirstCardColumn; i <= kLastCardColumn; ++i) {
            const QDomElement element = data.firstChildElement(names.at(i));
            if (!element.isNull())
                values[i] = KvHexStringToStringUTF8(element.text());
        }
        // A file without this element gives "", which makes PutSQLite() store the single columns
        // in place of a vCard.
        vCard = HexField(data, { kVCardElement });
        return true;
    }
    const QDomElement common = root.firstChildElement(QStringLiteral("common"));
    if (common.isNull() || common.text().isEmpty()) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() -> source file is not a valid KVXMLContact"));
        return false;
    }
    // The other contact vaults write "mail" and "phone" in this section, older files the longer names.
    values[COL_NICK_NAME] = HexField(common, { "name" });
    values[COL_DISPLAY_NAME] = HexField(common, { "displayname" });
    // "mail" counts only when "primaryemail" is absent altogether, since HexField() stops at the
    // first element present.
    values[COL_PRIMARY_EMAIL] = HexField(common, { "primaryemail", "mail" });
    values[COL_FIRST_NAME] = HexField(common, { "firstname" });
    values[COL_LAST_NAME] = HexField(common, { "lastname" });
    values[COL_HOME_PHONE] = HexField(common, { "homephone", "phone" });
    return true;
}

// Checks the three columns that the group names in every case. An id of -1 means the book does not
// define the column, and it would otherwise be printed into the group as "-1". Card columns need
// no such check, because BuildContactStrings() skips the ones that are absent.
QString C_KVVaultContactThunderbird::MissingGroupColumn() const
{
    for (const int column : { int(COL_KIND_PAB), int(COL_LAST_RECORD_KEY), int(COL_RECORD_KEY) })
        if (m_columnIds.at(column) == -1)
            return ColumnNames().at(column);
    return QString();
}

// Prepares the two halves of the group: the dictionary entries for texts the book does not hold
// yet, and the cells that point to them. With 91 (hex) as the next free id, "Ann" in column 83
// adds "(91=Ann)" to the dictionary and "(^83^91)" to the cells. RestoreGroup() puts both into the
// group, so this must run first.
void C_KVVaultContactThunderbird::BuildContactStrings(int recordKey, const QStringList& values)
{
    // New ids start one past the reader's highest, so no entry of the book is redefined. A reused
    // id would change the text of existing cards that refer to it.
    int next = m_morkParser->MaxDictValues() + 1;
    // An address book whose cards have no record key yet gets an empty entry before each new value.
    const bool noKeys = GetMaxRecordKey() == 0;
    m_dictText.clear();
    m_cellText.clear();
    int running = 0;
    for (int i = kFirstCardColumn; i <= kLastCardColumn; ++i) {
        const int column = m_columnIds.at(i);
        if (column == -1)
            continue;
        const QString& text = values.at(i);
        QString cell;
        // An empty column gets a cell with an empty inline value, such as "(^83=)", and uses up no
        // dictionary id.
        if (text.isEmpty()) {
            cell = QStringLiteral("(^") + Upper(column) + QStringLiteral("=)");
        } else {
            // A text already in the dictionary is referred to by its existing id; only -1 leads to
            // a new entry.
            int id = m_morkParser->IsInValueDict(text);
            if (id == -1) {
                id = next;
                if (noKeys) {
                    // Here each new text uses two ids: with 91 next, "(91=)" is followed by
                    // "(92=Ann)", the cell points to 92, and the next text starts at 93.
                    m_dictText += QStringLiteral("(") + Upper(next) + QStringLiteral("=)");
                    id = next + 1;
                }
                m_dictText
                    += QStringLiteral("(") + Upper(id) + QLatin1Char('=') + MorkValueText(text) + QLatin1Char(')');
                // The reader holds values decoded, so a later column of the same text finds this one.
                m_morkParser->AddToValueDict(id, text);
                next = id + 1;
            }
            cell = QStringLiteral("(^") + Upper(column) + QLatin1Char('^') + Upper(id) + QLatin1Char(')');
        }
        m_cellText += cell;
        running += cell.size();
        // The break falls between cells, never inside one. With cells of eight characters it comes
        // after the ninth, at 72.
        if (running >= kCellLine) {
            m_cellText += QStringLiteral("\n\t\t");
            running = 0;
        }
    }
    // By now next is past every id given out above, so the record key's own entry cannot collide
    // with a card text, although it is placed in front of them.
    m_dictText.prepend(QStringLiteral("(") + Upper(next) + QLatin1Char('=') + Lower(recordKey) + QLatin1Char(')'));
    m_morkParser->AddToValueDict(next, Lower(recordKey));
    // The record key stands inline in its cell and not as a dictionary reference. StaysReadable()
    // later looks for exactly this lower-case text in the new row.
    m_cellText += QStringLiteral("(^") + Upper(m_columnIds.at(COL_RECORD_KEY)) + QLatin1Char('=') + Lower(recordKey)
        + QLatin1Char(')');
}

// Wraps the prepared strings into one Mork transaction group. It relies on m_dictText and
// m_cellText from BuildContactStrings() and on an m_maxRowId that PutMork() has already raised to
// the new row.
QByteArray C_KVVaultContactThunderbird::RestoreGroup(int recordKey) const
{
    // One past the highest group number of the book. Opening and closing mark must carry the same
    // number, since a reader accepts a group only when its end matches its start.
    const QString group = Upper(m_morkParser->MaxGroup() + 1);
    QString text = QStringLiteral("@$${") + group + QStringLiteral("{@\n\n");
    if (!m_dictText.isEmpty())
        text += QLatin1Char('<') + m_dictText + QStringLiteral(">\n");
    text += QStringLiteral("{1:^80 {(k^") + Lower(m_columnIds.at(COL_KIND_PAB)) + QStringLiteral(":c)(s=9)}\n");
    // Row 1 of scope 82 holds the last record key given out. It is rewritten with the new card's
    // key, so that the book's own counter keeps pace with the added card.
    text += QStringLiteral("\t[1:^82(^") + Lower(m_columnIds.at(COL_LAST_RECORD_KEY)) + QLatin1Char('=')
        + Lower(recordKey) + QStringLiteral(")]\n");
    // The row id is written in hex and names no scope, so it takes the table's scope 80. Row 26
    // starts as "[-1A".
    text += QStringLiteral("\t[-") + Upper(m_maxRowId) + m_cellText + QStringLiteral("]}\n");
    text += QStringLiteral("@$$}") + group + QStringLiteral("}@\n");
    return text.toLatin1();
}

bool C_KVVaultContactThunderbird::AppendGroup(const QString& path, const QByteArray& group)
{
    // Unbuffered, so that nothing of a failed write is left to reach the file when it closes.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    // The length before the write is the point to cut back to if the group does not get out whole.
    const qint64 before = file.size();
    // Success needs the full byte count and a completed fsync, so true is returned only after the
    // system has reported the group as stored. A short write skips the sync and goes straight to
    // the cut below.
    const bool written = file.write(group) == group.size() && ::fsync(file.handle()) == 0;
    // A group written in part would leave the address book unreadable: cut it off again.
    if (!written && ::ftruncate(file.handle(), before) == 0)
        ::fsync(file.handle());
    file.close();
    return written;
}

namespace {

// A member of a restored list whose card the book did not hold yet: it joins the list when its card
// is restored, found by its UID or its primary address. Touched under the vault's lock only.
struct s_PendingMember {
    QString list;
    QString uid;
    QString mail;
};
// Lives in memory only and for the whole process, across cache refreshes and vault objects.
// PutSQLiteList() adds entries, PutSQLite() removes them as the cards arrive, so lists and cards
// can be restored in either order within one run.
QList<s_PendingMember> g_pendingMembers;

} // namespace

bool C_KVVaultContactThunderbird::ReadListFile(const QDomElement& root, st_contactThunderbird& list)
{
    const QDomElement data = root.firstChildElement(QStringLiteral("datathunderbird"));
    // A missing "datathunderbird" section ends here too, because a null element has only null
    // children. The list is left untouched then, and Req_PUT() depends on its isList still being
    // false.
    if (data.firstChildElement(QLatin1String(kListUidElement)).isNull())
        return false;
    list.isList = true;
    list.uid = HexField(data, { kListUidElement });
    list.values.clear();
    for (int i = 0; i < COL_COUNT; ++i)
        list.values.append(QString());
    const QStringList& names = ColumnNames();
    for (int i : { int(COL_LIST_NAME), int(COL_LIST_NICK_NAME), int(COL_LIST_DESCRIPTION) })
        list.values[i] = KvHexStringToStringUTF8(data.firstChildElement(names.at(i)).text());
    for (QDomElement member = data.firstChildElement(QStringLiteral("member")); !member.isNull();
         member = member.nextSiblingElement(QStringLiteral("member"))) {
        // Both texts are appended for each member, "" standing in for a missing one, so the two
        // lists stay the same length and an index means the same member in both.
        list.memberUids.append(HexField(member, { "uid" }));
        list.memberMails.append(HexField(member, { "mail" }));
    }
    return true;
}

// Splits the members into those whose card the book already holds, which are written with the
// list, and those still to come, which wait in g_pendingMembers. The cache must have been
// refreshed just before, as Req_PUT() does.
e_KVNetResult C_KVVaultContactThunderbird::PutSQLiteList(const st_contactThunderbird& list)
{
    const QString path = GetThunderBirdSQLitePath();
    C_KVThunderbirdSQLiteBook::s_List row { list.uid, list.values.at(COL_LIST_NAME), list.values.at(COL_LIST_NICK_NAME),
        list.values.at(COL_LIST_DESCRIPTION), {} };
    QList<s_PendingMember> pending;
    for (int i = 0; i < list.memberUids.size(); ++i) {
        const QString& uid = list.memberUids.at(i);
        const QString mail = list.memberMails.value(i);
        // The member's card under its UID, or the card restored under another UID with its address.
        QString held;
        for (const std::unique_ptr<st_contactThunderbird>& card : m_contactList) {
            if (card->isList)
                continue;
            // A UID match wins over an address match and ends the search. An address match is only
            // remembered, the first one being kept, because a card further on may still carry the
            // UID itself.
            if (card->uid == uid) {
                held = uid;
                break;
            }
            if (held.isEmpty() && !mail.isEmpty() && card->values.at(COL_PRIMARY_EMAIL) == mail)
                held = card->uid;
        }
        if (held.isEmpty())
            pending.append({ QString(), uid, mail });
        else
            row.cards.append(held);
    }
    if (path.isEmpty() || !C_KVThunderbirdSQLiteBook::AddList(path, row)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > cannot write abook.sqlite"));
        return KVNET_FAILURE;
    }
    for (s_PendingMember& member : pending) {
        // The waiting members are queued only after the list has been written, so a failed restore
        // leaves no entries for a list that does not exist.
        member.list = row.uid;
        g_pendingMembers.append(member);
    }
    return KVNET_OK;
}

e_KVNetResult C_KVVaultContactThunderbird::PutSQLite(const QStringList& values, const QString& vCard)
{
    const QString path = GetThunderBirdSQLitePath();
    C_KVThunderbirdSQLiteBook::s_Card card;
    const QStringList& names = ColumnNames();
    if (vCard.isEmpty()) {
        // Thunderbird makes the vCard of a card that has none from these values.
        for (int i = kFirstCardColumn; i <= kLastCardColumn; ++i)
            card.properties.insert(names.at(i), values.at(i));
    } else {
        // With a vCard the card keeps the UID named in it, by which waiting list members can find
        // it. Without one card.uid stays empty and only the primary address can match.
        card.uid = kvcontacts::UidOfVCard(vCard);
        card.properties.insert(QLatin1String(kVCardElement), vCard);
        for (const char* name : kBesideVCard)
            card.properties.insert(QLatin1String(name), values.at(names.indexOf(QLatin1String(name))));
    }
    // AddCard() reports through this the identity of the new card, which AddMember() then needs to
    // tie it to a list.
    QString added;
    if (path.isEmpty() || !C_KVThunderbirdSQLiteBook::AddCard(path, card, &added)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > cannot write abook.sqlite"));
        return KVNET_FAILURE;
    }
    const QString& mail = values.at(COL_PRIMARY_EMAIL);
    // The loop runs on after a match, since one card may be awaited by several lists. An entry is
    // erased only once its card has joined, and erase() supplies the iterator to continue with.
    // Empty UIDs and addresses are excluded, or cards without an address would join every member
    // that lacks one.
    for (auto member = g_pendingMembers.begin(); member != g_pendingMembers.end();) {
        const bool joins
            = (!card.uid.isEmpty() && member->uid == card.uid) || (!mail.isEmpty() && member->mail == mail);
        if (joins && !C_KVThunderbirdSQLiteBook::AddMember(path, member->list, added)) {
            Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > cannot add the card to its list"));
            return KVNET_FAILURE;
        }
        member = joins ? g_pendingMembers.erase(member) : member + 1;
    }
    return KVNET_OK;
}

// The order of steps matters: columns are checked first, then key, strings and row id are settled,
// the group is built from them, tried out in memory and only then appended. Nothing touches the
// file before the trial has passed.
e_KVNetResult C_KVVaultContactThunderbird::PutMork(const QStringList& values)
{
    const QString path = GetThunderBirdMABPath();
    if (path.isEmpty()) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > cannot find MAB file"));
        return KVNET_FAILURE;
    }
    // Without these columns the group would name a column the address book does not have.
    const QString missing = MissingGroupColumn();
    if (!missing.isEmpty()) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > MAB file has no column ") + missing);
        return KVNET_FAILURE;
    }
    // One above the highest key in use: "1a" (26) leads to 27, written "1b", and a book without
    // keys starts at 1.
    const int recordKey = GetMaxRecordKey() + 1;
    BuildContactStrings(recordKey, values);
    // Must come before RestoreGroup() and StaysReadable(), which both take this value as the id of
    // the new row. An id still in use would overwrite an existing card.
    ++m_maxRowId;
    const QByteArray group = RestoreGroup(recordKey);
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > cannot open MAB file for writing"));
        return KVNET_FAILURE;
    }
    // A book cut off inside a card (a crash, a full disk) would swallow the group and read no more.
    if (!StaysReadable(current.readAll(), group, recordKey)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > MAB file ends inside a card: not written, "
                             "so that it stays readable"));
        return KVNET_FAILURE;
    }
    current.close();
    if (!AppendGroup(path, group)) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() > cannot open MAB file for writing"));
        return KVNET_FAILURE;
    }
    return KVNET_OK;
}

namespace {

// Every row of the card scope's tables with its texts, by table, row scope and row id.
using t_RowTexts = std::map<std::tuple<int, int, int>, std::map<int, QString>>;

// Cells are resolved to their texts, so two readings compare by content, and a dictionary entry
// that changed its text would show as a difference. A reader without tables in this scope gives an
// empty map.
t_RowTexts RowTexts(const C_KVMorkParser& reader)
{
    t_RowTexts texts;
    const C_KVMorkParser::t_Tables* tables = reader.GetTables(kCardScope);
    for (const auto& table : tables ? *tables : C_KVMorkParser::t_Tables())
        for (const auto& scope : table.second)
            for (const auto& row : scope.second) {
                // Taking the reference creates the entry even for a row without cells, so such
                // rows count in the comparison as well.
                std::map<int, QString>& cells = texts[std::make_tuple(table.first, scope.first, row.first)];
                for (const auto& cell : row.second)
                    cells[cell.first] = reader.GetValue(cell.second);
            }
    return texts;
}

} // namespace

bool C_KVVaultContactThunderbird::StaysReadable(const QByteArray& book, const QByteArray& group, int recordKey) const
{
    // A second reader parses the old bytes and the group together in memory, while m_morkParser
    // still stands for the book as it was.
    C_KVMorkParser after(kCardScope);
    if (!after.OpenContent(book + group))
        return false;
    // Read with the group, the book must give every row it gave, unchanged, and the new card besides:
    // the group's row of the last record key set aside, which it replaces.
    t_RowTexts expected = RowTexts(*m_morkParser);
    t_RowTexts found = RowTexts(after);
    // Table 1, row scope 82, row 1: the place RestoreGroup() writes the last record key to. The
    // old book may lack this row, but the new reading must have it, as proof that the group was
    // read at all.
    const auto keyRow = std::make_tuple(1, 0x82, 1);
    expected.erase(keyRow);
    if (found.erase(keyRow) != 1)
        return false;
    const auto cardRow = std::make_tuple(1, kCardScope, m_maxRowId);
    const auto card = found.find(cardRow);
    // A row without a record key yields "" here, which never equals the expected key, so it is
    // refused like a missing row.
    if (card == found.end() || card->second[m_columnIds.at(COL_RECORD_KEY)] != Lower(recordKey))
        return false;
    found.erase(card);
    // With both new rows taken out, the rest must match exactly. A book of three cards reads as
    // five rows with the group, and five less two must be the same three. A lost, added or altered
    // row makes this false.
    return found == expected;
}

e_KVNetResult C_KVVaultContactThunderbird::Req_PUT(uint64_t, const QString& localPath, I_KVDataInfo*, bool, e_KVCrypto)
{
    C_Locked locked(m_locker, "C_KVVaultContactThunderbird::Req_PUT() is locked, waiting");
    // Checked before any other step, as a running client has the address book in use.
    if (IsThunderBirdLocked()) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() cannot restore cause thunderbird is open"));
        return KVNET_FAILURE;
    }
    QDomDocument document;
    const QDomElement root = kvcontacts::ReadContactFile(localPath, document,
        { "C_KVVaultContactThunderbird::Req_PUT() -> source file does not exists",
            "C_KVVaultContactThunderbird::Req_PUT() -> could not open source file as read only",
            "C_KVVaultContactThunderbird::Req_PUT() -> could not fill XML doc with file content",
            "C_KVVaultContactThunderbird::Req_PUT() -> source file is not a valid KVXMLContact" });
    if (root.isNull())
        return KVNET_FAILURE;
    // Rebuilds the cache whatever its age, unlike the listing and the fetch. The next record key,
    // the free row id and the cards already held must come from the book as it is now. The choice
    // between the two book formats, m_sqlite, is also made here.
    if (!UpdateContactList()) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() -> unable to read abook.mab file"));
        return KVNET_FAILURE;
    }
    const QDomElement provider = root.firstChildElement(QStringLiteral("sourceprovider"));
    if (provider.isNull()) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() -> source file is not a valid KVXMLContact"));
        return KVNET_FAILURE;
    }
    st_contactThunderbird list;
    // ReadListFile() has to stand first in the condition, because it also fills the list that is
    // used below when the book is "abook.sqlite".
    if (ReadListFile(root, list) && !m_sqlite) {
        Error(QStringLiteral("C_KVVaultContactThunderbird::Req_PUT() -> a mailing list is restored into abook.sqlite "
                             "only"));
        return KVNET_FAILURE;
    }
    QStringList values;
    QString vCard;
    if (!list.isList && !ReadContactFile(root, provider.text(), values, vCard))
        return KVNET_FAILURE;
    // All three writers rely on the refresh above and report their own errors, so a failure is
    // passed on without a further line.
    const e_KVNetResult result
        = list.isList ? PutSQLiteList(list) : (m_sqlite ? PutSQLite(values, vCard) : PutMork(values));
    if (result != KVNET_OK)
        return result;
    // The cache lacks the new card and the reader's dictionary has grown by its texts, so both are
    // dropped. The empty cache makes the next listing or fetch read the book again.
    FreeCache();
    m_morkParser.reset();
    return KVNET_OK;
}
