/*
 * Reads and writes the cards and mailing lists of an address book in SQLite, each call opening the
 * file and closing it on return. The reads gather rows into cards and lists. AddCard and AddList
 * do their checks and inserts inside one transaction, so an early return leaves the rollback to
 * the database's destructor. Statements are declared after the database and are therefore
 * finalised before it closes.
 */
#include "sources/contacts/C_KVThunderbirdSQLiteBook.h"

#include "sources/contacts/C_KVPlacesDatabase.h"
#include "sources/contacts/C_KVPlacesStatement.h"
#include "sources/contacts/KVThunderbirdVCard.h"

#include <QUuid>

namespace {

const char* const kVCard = "_vCard";

} // namespace

bool C_KVThunderbirdSQLiteBook::ReadCards(const QString& path, QList<s_Card>& cards)
{
    cards.clear();
    C_KVPlacesDatabase database;
    if (!database.Open(path, false))
        return false;
    // The order by card is what the grouping below rests on: rows A, A, B make two cards, while A,
    // B, A would make three.
    C_KVPlacesStatement select(database.Handle(), "SELECT card, name, value FROM properties ORDER BY card");
    if (!select.IsValid())
        return false;
    while (select.Next()) {
        const QString uid = select.Text(0);
        if (cards.isEmpty() || cards.last().uid != uid)
            cards.append({ uid, {} });
        // A name met twice keeps its first value, as Thunderbird's own read keeps one of them.
        if (!cards.last().properties.contains(select.Text(1)))
            cards.last().properties.insert(select.Text(1), select.Text(2));
    }
    // An error midway gives false, though cards then holds what was read so far.
    return select.Done();
}

bool C_KVThunderbirdSQLiteBook::ReadLists(const QString& path, QList<s_List>& lists)
{
    lists.clear();
    C_KVPlacesDatabase database;
    if (!database.Open(path, false))
        return false;
    C_KVPlacesStatement select(database.Handle(), "SELECT uid, name, nickName, description FROM lists ORDER BY uid");
    // A book of a version before lists has none.
    if (!select.IsValid())
        return true;
    while (select.Next())
        lists.append({ select.Text(0), select.Text(1), select.Text(2), select.Text(3), {} });
    if (!select.Done())
        return false;
    // The oid is SQLite's row number, so the members come back in the order of their rows.
    C_KVPlacesStatement members(database.Handle(), "SELECT list, card FROM list_cards ORDER BY oid");
    // Without this table the lists are still returned, only with no members.
    if (!members.IsValid())
        return true;
    while (members.Next()) {
        // A member row whose list is not in the table "lists" matches nothing and is left out.
        for (s_List& list : lists)
            if (list.uid == members.Text(0))
                list.cards.append(members.Text(1));
    }
    return members.Done();
}

namespace {

// Whether a row of the table has this UID; false on an error too (then ok is false).
bool Taken(sqlite3* db, const char* sql, const QString& uid, bool& ok)
{
    C_KVPlacesStatement used(db, sql);
    ok = used.IsValid();
    if (!ok)
        return false;
    used.BindText(1, uid);
    const bool taken = used.Next();
    // No row counts as free only when the statement ran to its end; an error clears ok, so that it
    // is not taken for a free UID.
    ok = taken || used.Done();
    return taken;
}

bool InsertMember(sqlite3* db, const QString& list, const QString& card)
{
    // Where the table has a unique key over the pair, REPLACE lets a member be added again without
    // an error or a second row.
    C_KVPlacesStatement row(db, "REPLACE INTO list_cards (list, card) VALUES (?, ?)");
    row.BindText(1, list).BindText(2, card);
    return row.Run();
}

} // namespace

bool C_KVThunderbirdSQLiteBook::AddList(const QString& path, s_List& list)
{
    C_KVPlacesDatabase database;
    // The write lock is taken before the UID is looked up, so no other writer can use it between
    // the check and the insert.
    if (!database.Open(path, true) || !database.Begin())
        return false;
    bool ok = true;
    // An empty UID skips the lookup and leaves ok true. After a failed lookup the UID stays as it
    // was and the next check ends the call.
    if (list.uid.isEmpty() || Taken(database.Handle(), "SELECT 1 FROM lists WHERE uid = ? LIMIT 1", list.uid, ok))
        list.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!ok)
        return false;
    C_KVPlacesStatement row(
        database.Handle(), "INSERT INTO lists (uid, name, nickName, description) VALUES (?, ?, ?, ?)");
    row.BindText(1, list.uid).BindText(2, list.name).BindText(3, list.nickName).BindText(4, list.description);
    if (!row.Run())
        return false;
    for (const QString& card : qAsConst(list.cards)) {
        // A card the book does not hold is passed over and the list is still added; only an SQL
        // error gives up the whole list.
        const bool held = Taken(database.Handle(), "SELECT 1 FROM properties WHERE card = ? LIMIT 1", card, ok);
        if (!ok || (held && !InsertMember(database.Handle(), list.uid, card)))
            return false;
    }
    return database.Commit();
}

bool C_KVThunderbirdSQLiteBook::AddMember(const QString& path, const QString& list, const QString& card)
{
    C_KVPlacesDatabase database;
    // There is no Begin here: SQLite commits a single statement by itself.
    return database.Open(path, true) && InsertMember(database.Handle(), list, card);
}

bool C_KVThunderbirdSQLiteBook::AddCard(const QString& path, s_Card card, QString* added)
{
    C_KVPlacesDatabase database;
    if (!database.Open(path, true) || !database.Begin())
        return false;
    // The card is the function's own copy, so a fresh UID does not reach the caller's card, only
    // added. An empty UID is treated like one already in use.
    bool taken = card.uid.isEmpty();
    if (!taken) {
        C_KVPlacesStatement used(database.Handle(), "SELECT 1 FROM properties WHERE card = ? LIMIT 1");
        if (!used.IsValid())
            return false;
        used.BindText(1, card.uid);
        taken = used.Next();
        if (!taken && !used.Done())
            return false;
    }
    if (taken) {
        card.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The UID stands in the rows and inside the vCard text, and both must change together or
        // the card would carry two identities.
        if (card.properties.contains(QLatin1String(kVCard)))
            card.properties[QLatin1String(kVCard)]
                = kvcontacts::VCardWithUid(card.properties.value(QLatin1String(kVCard)), card.uid);
    }
    for (auto at = card.properties.constBegin(); at != card.properties.constEnd(); ++at) {
        // An empty value gets no row; read back, that property is missing instead of empty.
        if (at.value().isEmpty())
            continue;
        C_KVPlacesStatement row(database.Handle(), "INSERT INTO properties (card, name, value) VALUES (?, ?, ?)");
        row.BindText(1, card.uid).BindText(2, at.key()).BindText(3, at.value());
        if (!row.Run())
            return false;
    }
    // This is set before the commit, so the UID counts only when the call returns true.
    if (added)
        *added = card.uid;
    return database.Commit();
}
