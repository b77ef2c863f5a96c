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
    return select.Done();
}

bool C_KVThunderbirdSQLiteBook::AddCard(const QString& path, s_Card card)
{
    C_KVPlacesDatabase database;
    if (!database.Open(path, true) || !database.Begin())
        return false;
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
        if (card.properties.contains(QLatin1String(kVCard)))
            card.properties[QLatin1String(kVCard)]
                = kvcontacts::VCardWithUid(card.properties.value(QLatin1String(kVCard)), card.uid);
    }
    for (auto at = card.properties.constBegin(); at != card.properties.constEnd(); ++at) {
        if (at.value().isEmpty())
            continue;
        C_KVPlacesStatement row(database.Handle(), "INSERT INTO properties (card, name, value) VALUES (?, ?, ?)");
        row.BindText(1, card.uid).BindText(2, at.key()).BindText(3, at.value());
        if (!row.Run())
            return false;
    }
    return database.Commit();
}
