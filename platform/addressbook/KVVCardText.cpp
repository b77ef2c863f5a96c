#include "platform/addressbook/KVVCardText.h"

namespace {

// The physical lines of the bytes, each with its line end: LF, CR LF, or a CR alone, as KF5 Contacts
// ends lines.
QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    int from = 0;
    for (int i = 0; i < bytes.size(); ++i) {
        const bool end
            = bytes.at(i) == '\n' || (bytes.at(i) == '\r' && (i + 1 == bytes.size() || bytes.at(i + 1) != '\n'));
        if (!end)
            continue;
        lines << bytes.mid(from, i + 1 - from);
        from = i + 1;
    }
    if (from < bytes.size())
        lines << bytes.mid(from);
    return lines;
}

bool IsContinuation(const QByteArray& line)
{
    return line.startsWith(' ') || line.startsWith('\t');
}

// The property name of a line, upper case and without its group ("item1.EMAIL" is "EMAIL").
QByteArray NameOf(const QByteArray& line)
{
    int end = 0;
    while (end < line.size() && line.at(end) != ';' && line.at(end) != ':')
        ++end;
    QByteArray name = line.left(end).trimmed().toUpper();
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.mid(dot + 1);
}

} // namespace

namespace kvvcard {

QList<QByteArray> SplitCards(const QByteArray& bytes)
{
    QList<QByteArray> cards;
    QByteArray card;
    bool inCard = false;
    for (const QByteArray& line : Lines(bytes)) {
        const QByteArray bare = line.trimmed().toUpper();
        // A card begun again before its end starts anew, as KF5 Contacts reads it.
        if (bare == "BEGIN:VCARD") {
            inCard = true;
            card.clear();
        }
        if (!inCard)
            continue;
        card += line;
        if (bare == "END:VCARD") {
            cards << card;
            inCard = false;
        }
    }
    return cards;
}

QByteArray WithUid(const QByteArray& card, const QString& uid)
{
    const QByteArray lineEnd = card.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray result;
    bool inUid = false;
    bool placed = false;
    for (const QByteArray& line : Lines(card)) {
        if (IsContinuation(line)) {
            if (!inUid)
                result += line;
            continue;
        }
        inUid = NameOf(line) == "UID";
        if (inUid)
            continue;
        if (!placed && line.trimmed().toUpper() == "END:VCARD") {
            result += "UID:" + uid.toUtf8() + lineEnd;
            placed = true;
        }
        result += line;
    }
    return result;
}

QByteArray ForParsing(const QByteArray& card)
{
    QByteArray result;
    for (const QByteArray& line : Lines(card)) {
        if (IsContinuation(line)) {
            result += line;
            continue;
        }
        const int colon = line.indexOf(':');
        if (NameOf(line) != "EMAIL" || colon < 0) {
            result += line;
            continue;
        }
        // The parameters of an e-mail line are kinds ("HOME", "PREF") and the encoding: none is case
        // sensitive.
        result += line.left(colon).toUpper() + line.mid(colon);
    }
    return result;
}

} // namespace kvvcard
