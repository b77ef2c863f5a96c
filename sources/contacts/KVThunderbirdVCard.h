// The vCard that Thunderbird keeps of each card in "abook.sqlite" (its "_vCard" property): the card
// columns read from it as Thunderbird maps them, and the same vCard under another UID.
#pragma once

#include <QString>
#include <QStringList>

namespace kvcontacts {

// Sets every column of values (indexed by the address-book vault's column-name table) that
// Thunderbird reads from a card's vCard; the other columns keep their text.
void ColumnsFromVCard(const QString& vCard, QStringList& values);
// The vCard's UID, "" when it has none.
QString UidOfVCard(const QString& vCard);
// The vCard with every UID line replaced by one of uid, the other lines as they were.
QString VCardWithUid(const QString& vCard, const QString& uid);

} // namespace kvcontacts
