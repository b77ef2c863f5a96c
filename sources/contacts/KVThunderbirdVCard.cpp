/*
 * Turns the text of a vCard into the address book's column texts. Parse unfolds the card and cuts
 * it into content lines; ColumnsFromVCard then picks lines by name and type and writes their texts
 * through C_Columns, which finds a column's place by its name. Values keep their escapes until a
 * reader asks for them, because a structured value has to be split at its semicolons before the
 * escapes are undone. The UID functions work on the same card text.
 */
#include "sources/contacts/KVThunderbirdVCard.h"

#include "platform/addressbook/KVVCardText.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"

#include <QHash>
#include <QRegularExpression>
#include <QVector>

#include <algorithm>

namespace {

// One content line: its name (upper case, without group), its parameters (upper-case names,
// lower-case values) and its value as written.
struct s_Line {
    QString name;
    QHash<QString, QStringList> params;
    QString value;
};

// Splits at the separator where it is neither escaped nor inside double quotes.
QStringList SplitOutside(const QString& text, QChar separator, bool quotes)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // An escaped pair is copied whole, backslash included, so "a\;b;c" splits into "a\;b" and
        // "c" and Unescape can still undo it later. With quotes on, a backslash is an ordinary
        // character.
        if (c == QLatin1Char('\\') && !quotes && i + 1 < text.size()) {
            part += c;
            part += text.at(++i);
            continue;
        }
        if (quotes && c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == separator && !quoted) {
            parts << part;
            part.clear();
            continue;
        }
        part += c;
    }
    // The last part is added even when empty, so the result has at least one element, which
    // head.first() in Parse relies on.
    parts << part;
    return parts;
}

QVector<s_Line> Parse(const QString& vCard)
{
    static const QRegularExpression fold(QStringLiteral("\\r?\\n[ \\t]"));
    static const QRegularExpression lineEnd(QStringLiteral("\\r?\\n"));
    QString text = vCard;
    // Unfolding comes before the split; otherwise a continuation would become a line of its own
    // and be cut from its value.
    text.remove(fold);
    QVector<s_Line> lines;
    for (const QString& physical : text.split(lineEnd, Qt::SkipEmptyParts)) {
        // The first colon outside quotes ends the name and parameters.
        int colon = -1;
        bool quoted = false;
        for (int i = 0; i < physical.size() && colon < 0; ++i) {
            if (physical.at(i) == QLatin1Char('"'))
                quoted = !quoted;
            else if (physical.at(i) == QLatin1Char(':') && !quoted)
                colon = i;
        }
        // A line without a colon, or with nothing before it, is left out.
        if (colon <= 0)
            continue;
        const QStringList head = SplitOutside(physical.left(colon), QLatin1Char(';'), true);
        s_Line line;
        // The group is cut off: "item1.EMAIL" becomes "EMAIL".
        line.name = head.first().section(QLatin1Char('.'), -1).toUpper();
        for (int i = 1; i < head.size(); ++i) {
            const int equals = head.at(i).indexOf(QLatin1Char('='));
            // vCard 2.1 names a type without "TYPE=".
            const QString key = equals < 0 ? QStringLiteral("TYPE") : head.at(i).left(equals).toUpper();
            // TEL;TYPE="work,voice" gives TYPE the values work and voice; a repeated parameter
            // adds to the same list.
            QString values = equals < 0 ? head.at(i) : head.at(i).mid(equals + 1);
            values.remove(QLatin1Char('"'));
            for (const QString& value : values.split(QLatin1Char(',')))
                line.params[key] << value.toLower();
        }
        line.value = physical.mid(colon + 1);
        lines << line;
    }
    return lines;
}

// An escaped n or N becomes a line break, any other escaped character stands for itself, and a
// lone backslash at the end is kept.
QString Unescape(const QString& text)
{
    QString plain;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\') || i + 1 == text.size()) {
            plain += text.at(i);
            continue;
        }
        const QChar next = text.at(++i);
        plain += next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n')) : next;
    }
    return plain;
}

// Splits first and unescapes afterwards, so an escaped semicolon stays inside its component.
// Commas, escaped or not, then become spaces: "Smith;Ann,Marie" gives "Smith" and "Ann Marie".
QStringList Components(const QString& value)
{
    QStringList parts;
    for (const QString& part : SplitOutside(value, QLatin1Char(';'), false))
        parts << Unescape(part).replace(QLatin1Char(','), QLatin1Char(' '));
    return parts;
}

// The date's year, month and day, "" where the text leaves one out (as "--0412" leaves the year).
void DateColumns(const QString& value, QString& year, QString& month, QString& day)
{
    // "1985-04-12" and "19850412" both give 1985, 4 and 12; "--0412" gives an empty year, 4 and
    // 12. Without a match the three texts stay as the caller passed them.
    static const QRegularExpression date(QStringLiteral("^(\\d{4}|--)-?(\\d{2})?-?(\\d{2})?"));
    const QRegularExpressionMatch match = date.match(value);
    if (!match.hasMatch())
        return;
    auto number = [](const QString& text) {
        return text.isEmpty() || text == QLatin1String("--") ? QString() : QString::number(text.toInt());
    };
    year = number(match.captured(1));
    month = number(match.captured(2));
    day = number(match.captured(3));
}

// The card's texts by column name; a name the table lacks writes to a text of its own.
class C_Columns
{
public:
    explicit C_Columns(QStringList& values)
        : m_values(values)
    {
    }
    QString& operator[](const char* name)
    {
        const int index = C_KVVaultContactThunderbird::ColumnNames().indexOf(QLatin1String(name));
        return index >= 0 && index < m_values.size() ? m_values[index] : m_unknown;
    }

private:
    // The caller's list, written in place, so it has to outlive this object.
    QStringList& m_values;
    QString m_unknown;
};

// The first line of that name and type, or null.
const s_Line* Typed(const QVector<s_Line>& lines, const char* name, const char* type)
{
    // The pointer leads into the vector, so it holds only while that stays unchanged. Parse has
    // lowered the types, hence type must be given in lower case.
    for (const s_Line& line : lines)
        if (line.name == QLatin1String(name) && line.params.value(QStringLiteral("TYPE")).contains(QLatin1String(type)))
            return &line;
    return nullptr;
}

// Thunderbird's order of preference: by the PREF parameter, then as the card gives them.
QStringList SortedMails(const QVector<s_Line>& lines)
{
    QVector<QPair<int, QString>> mails;
    // Addresses without a readable PREF are numbered from 101, after the vCard range of 1 to 100.
    // Card order a, b with PREF=2, c with PREF=1 gives c, b, a.
    int next = 101;
    for (const s_Line& line : lines) {
        if (line.name != QLatin1String("EMAIL"))
            continue;
        bool ok = false;
        const int pref = line.params.value(QStringLiteral("PREF")).value(0).toInt(&ok);
        mails.append({ ok ? pref : next++, Unescape(line.value) });
    }
    std::stable_sort(mails.begin(), mails.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    for (const auto& mail : mails)
        sorted << mail.second;
    return sorted;
}

void Address(C_Columns& columns, const QVector<s_Line>& lines, const char* type, const char* prefix)
{
    // Without a matching line the list is empty and value(i) yields "", so the address columns are
    // cleared.
    const s_Line* line = Typed(lines, "ADR", type);
    const QStringList parts = line ? Components(line->value) : QStringList();
    // Post office box, extended address, street, city, region, code, country.
    const char* const names[] = { nullptr, "Address2", "Address", "City", "State", "ZipCode", "Country" };
    for (int i = 1; i < 7; ++i)
        columns[(QByteArray(prefix) + names[i]).constData()] = parts.value(i);
}

} // namespace

namespace kvcontacts {

// A field the card lacks is written as "", so no older text stays in the columns handled here.
void ColumnsFromVCard(const QString& vCard, QStringList& values)
{
    const QVector<s_Line> lines = Parse(vCard);
    C_Columns columns(values);
    auto single = [&lines](const char* name) {
        for (const s_Line& line : lines)
            if (line.name == QLatin1String(name))
                return Unescape(line.value);
        return QString();
    };
    auto typed = [&lines](const char* name, const char* type) {
        const s_Line* line = Typed(lines, name, type);
        return line ? Unescape(line->value) : QString();
    };
    columns["DisplayName"] = single("FN");
    columns["NickName"] = single("NICKNAME");
    columns["Notes"] = single("NOTE");
    columns["JobTitle"] = single("TITLE");
    const QStringList mails = SortedMails(lines);
    columns["PrimaryEmail"] = mails.value(0);
    columns["SecondEmail"] = mails.value(1);
    QStringList name;
    QStringList organisation;
    for (const s_Line& line : lines) {
        // Components returns at least one element, so isEmpty() holds only until the first N line
        // and later ones are passed over.
        if (line.name == QLatin1String("N") && name.isEmpty())
            name = Components(line.value);
        if (line.name == QLatin1String("ORG") && organisation.isEmpty())
            organisation = Components(line.value);
    }
    columns["LastName"] = name.value(0);
    columns["FirstName"] = name.value(1);
    columns["Company"] = organisation.value(0);
    columns["Department"] = organisation.value(1);
    for (const char* prefix : { "Birth", "Anniversary" }) {
        // Declared anew in each round, because DateColumns leaves them alone when the text is no
        // date.
        QString year;
        QString month;
        QString day;
        DateColumns(single(QByteArray(prefix) == "Birth" ? "BDAY" : "ANNIVERSARY"), year, month, day);
        columns[(QByteArray(prefix) + "Year").constData()] = year;
        columns[(QByteArray(prefix) + "Month").constData()] = month;
        columns[(QByteArray(prefix) + "Day").constData()] = day;
    }
    Address(columns, lines, "home", "Home");
    Address(columns, lines, "work", "Work");
    // One line can fill several columns: a first TEL of TYPE=work,fax goes to both WorkPhone and
    // FaxNumber.
    columns["HomePhone"] = typed("TEL", "home");
    columns["WorkPhone"] = typed("TEL", "work");
    columns["FaxNumber"] = typed("TEL", "fax");
    columns["PagerNumber"] = typed("TEL", "pager");
    columns["CellularNumber"] = typed("TEL", "cell");
    columns["WebPage1"] = typed("URL", "work");
    columns["WebPage2"] = typed("URL", "home");
    // Custom1 is read from X-CUSTOM1, as Parse stores names in upper case.
    for (const char* custom : { "Custom1", "Custom2", "Custom3", "Custom4" })
        columns[custom] = single(("X-" + QByteArray(custom).toUpper()).constData());
}

QString UidOfVCard(const QString& vCard)
{
    for (const s_Line& line : Parse(vCard))
        if (line.name == QLatin1String("UID"))
            return Unescape(line.value);
    return QString();
}

QString VCardWithUid(const QString& vCard, const QString& uid)
{
    return QString::fromUtf8(kvvcard::WithUid(vCard.toUtf8(), uid));
}

} // namespace kvcontacts
