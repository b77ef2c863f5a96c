// The text of vCards as other programs wrote them, kept as it is: the cards of a file one by one, a
// card under another UID, and the copy KF5 Contacts is given to read.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kvvcard {

// Each "BEGIN:VCARD" to "END:VCARD" of the bytes with its line ends, in order.
QList<QByteArray> SplitCards(const QByteArray& bytes);
// The card with every UID line replaced by one of uid, before its "END:VCARD"; every other line as it
// was.
QByteArray WithUid(const QByteArray& card, const QString& uid);
// The card as KF5 Contacts reads it right: it takes an e-mail's kind only in upper case
// ("TYPE=HOME"), where khard and python3-vobject write "TYPE=home".
QByteArray ForParsing(const QByteArray& card);

} // namespace kvvcard
