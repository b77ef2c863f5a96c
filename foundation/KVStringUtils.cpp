/*
 * Turns numbers, sizes, dates, lists and bytes into fixed text forms and reads several of them
 * back. Readers answer unusable input with a neutral value such as 0, an empty text or an invalid
 * date instead of reporting an error. Join and Split are a pair that must agree on doubled
 * separators and on the field marker, so a change to one needs the same change in the other. Only
 * size labels and their decimal point depend on the translation, and only OpenUrl hands work to
 * another layer, the installed desktop.
 */
#include "foundation/KVStringUtils.h"

#include "foundation/KVReport.h"
#include "platform/I_KVDesktop.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>

namespace {

// The unit labels go through the translator under the context every translation file uses for them.
QString Unit(const char* label)
{
    return QCoreApplication::translate("QObject", label);
}

// Gives -1 for anything but "0"-"9" and "A"-"F", lower-case digits included, which is how the hex
// reader refuses them.
int HexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

char* NewBuffer(const QByteArray& bytes)
{
    // One byte more than the text for the final NUL. The copy goes by size, so a NUL inside the
    // text is copied too and does not end it early.
    char* buffer = new char[static_cast<size_t>(bytes.size()) + 1];
    std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    buffer[bytes.size()] = '\0';
    return buffer;
}

} // namespace

QString IntToStr(unsigned long long value)
{
    return QString::number(value);
}

long long KVStrToInt(const QString& text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (ok)
        return value;
    // Reached for values above the signed range: "18446744073709551615" comes back as -1, which
    // undoes what IntToStr makes of a negative number.
    const qulonglong bits = text.toULongLong(&ok, 10);
    if (ok)
        return static_cast<long long>(bits);
    return 0;
}

bool StrToBool(const QString& text)
{
    return text == QLatin1String("1") || text == QLatin1String("-1");
}

QString BoolToStr(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

bool IsInt(const QString& text)
{
    int start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Refuses both "" and a lone "-". The length is not limited, so a text accepted here can still
    // be too large for KVStrToInt, which then gives 0.
    if (text.size() <= start)
        return false;
    for (int i = start; i < text.size(); ++i) {
        const ushort u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return false;
    }
    return true;
}

QString DoubleToStr(double value)
{
    // Fixed notation with 20 decimals and a point in every locale, never an exponent.
    return QString::number(value, 'f', 20);
}

double StrtoDouble(const QString& text)
{
    bool ok = false;
    // Surrounding white space is tolerated, but the number must use a point: "1,5" gives 0.
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

e_KVCrypto StringToCrypto(const QString& text)
{
    if (text == QLatin1String("KV3DES2"))
        return KV3DES2;
    if (text == QLatin1String("KV3DESCBC"))
        return KV3DESCBC;
    // Any unknown name counts as not encrypted, including the "NOT_CRYPTED" that CryptoToString
    // writes.
    return NOT_CRYPTED;
}

QString CryptoToString(e_KVCrypto crypto)
{
    switch (crypto) {
    case KV3DES2:
        return QStringLiteral("KV3DES2");
    case KV3DESCBC:
        return QStringLiteral("KV3DESCBC");
    default:
        return QStringLiteral("NOT_CRYPTED");
    }
}

QString SizeToString(unsigned long long bytes, int digits)
{
    char style = 'g';
    int precision = 3;
    if (digits >= KVSIZE_DIGIT_1 && digits <= KVSIZE_DIGIT_3) {
        precision = digits;
    } else if (digits >= KVSIZE_DECIMAL_1 && digits <= KVSIZE_DECIMAL_3) {
        style = 'f';
        // Maps 4 to 6 onto 1 to 3 decimals: KVSIZE_DECIMAL_2 is 5, and 5 - 3 gives 2.
        precision = digits - KVSIZE_DIGIT_3;
    }

    // A unit is used as soon as the next lower one would show more than 999.
    static const struct {
        unsigned long long limit;
        int shift;
        const char* label;
    } units[] = {
        { 999ULL << 40, 50, QT_TRANSLATE_NOOP("QObject", "Po") },
        { 999ULL << 30, 40, QT_TRANSLATE_NOOP("QObject", "To") },
        { 999ULL << 20, 30, QT_TRANSLATE_NOOP("QObject", "Go") },
        { 999ULL << 10, 20, QT_TRANSLATE_NOOP("QObject", "Mo") },
        { 999ULL, 10, QT_TRANSLATE_NOOP("QObject", "Ko") },
    };
    // The order matters: units run from largest to smallest and the first limit exceeded wins. 999
    // bytes exceed none and stay "999 o", while 1000 bytes give 1000 / 1024, shown as "0.977 Ko".
    for (const auto& unit : units) {
        if (bytes > unit.limit) {
            const double value = static_cast<double>(bytes) / static_cast<double>(1ULL << unit.shift);
            QString number = QString::number(value, style, precision);
            // The decimal point is the locale's, as its units are: French writes "9,95 Go".
            const QString point = Unit(QT_TRANSLATE_NOOP("QObject", "."));
            if (point != QLatin1String("."))
                number.replace(QLatin1Char('.'), point);
            return number + QLatin1Char(' ') + Unit(unit.label);
        }
    }
    return IntToStr(bytes) + QLatin1Char(' ') + Unit(QT_TRANSLATE_NOOP("QObject", "o"));
}

QString SizeToString(unsigned long long a, unsigned long long b)
{
    // An int as second argument selects the precision form, not this two-count form again.
    return SizeToString(a, int(KVSIZE_DIGIT_3)) + QStringLiteral(" / ") + SizeToString(b, int(KVSIZE_DIGIT_3));
}

// Shows the two largest units and drops the rest without rounding: 90061 seconds are 1 day, 1
// hour, 1 minute and 1 second, and give "1j 1h".
QString SecToString(unsigned long long seconds)
{
    const unsigned long long d = seconds / 86400;
    const unsigned long long h = (seconds % 86400) / 3600;
    const unsigned long long m = (seconds % 3600) / 60;
    const unsigned long long s = seconds % 60;
    if (d)
        return IntToStr(d) + QStringLiteral("j ") + IntToStr(h) + QLatin1Char('h');
    if (h)
        return IntToStr(h) + QStringLiteral("h ") + IntToStr(m) + QLatin1Char('m');
    if (m)
        return IntToStr(m) + QStringLiteral("m ") + IntToStr(s) + QLatin1Char('s');
    return IntToStr(s) + QLatin1Char('s');
}

QString KVFromUtf8(const char* data, int size)
{
    static const char kMark[] = "\xEF\xBB\xBF";
    QString text;
    int at = 0;
    // Each leading mark is put back by hand. A loop is needed because fromUtf8 would drop a second
    // mark too, once it stood first in the remaining bytes.
    while (size - at >= 3 && std::memcmp(data + at, kMark, 3) == 0) {
        text += QChar(0xFEFF);
        at += 3;
    }
    return at == 0 ? QString::fromUtf8(data, size) : text + QString::fromUtf8(data + at, size - at);
}

QString KVFromUtf8(const QByteArray& bytes)
{
    return KVFromUtf8(bytes.constData(), bytes.size());
}

const QString& KVFieldMarker()
{
    static const QString marker = QString::fromLatin1("\xB5\x3F\xA3\xDE\xA4\x24", 6);
    return marker;
}

void StrEmptyNullField(QString& text)
{
    const QString& marker = KVFieldMarker();
    // An empty field is a single marker: it goes here and leaves nothing for the test at the end.
    // A field protected on both sides loses one marker at each.
    if (text.startsWith(marker))
        text.remove(0, marker.size());
    if (text.endsWith(marker))
        text.chop(marker.size());
}

QStringList Split(const QString& text, QChar separator)
{
    // One pass: a doubled separator adds one separator to the field, a single one ends the field.
    QStringList fields;
    QString field;
    const QChar* data = text.constData();
    const int size = text.size();
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (data[i] != separator)
            continue;
        // Copies the text up to and including the first of the two separators, then skips the
        // second. With ";", "a;;b;c" gives "a;" here, "b" is added at the next single separator,
        // and the fields are "a;b" and "c".
        if (i + 1 < size && data[i + 1] == separator) {
            field.append(data + start, i + 1 - start);
            start = i + 2;
            ++i;
            continue;
        }
        field.append(data + start, i - start);
        // Markers are removed only from the complete field, after its doubled separators have been
        // made single.
        StrEmptyNullField(field);
        fields.append(field);
        field.clear();
        start = i + 1;
    }
    // The last field has no separator behind it. An empty text therefore gives one empty field,
    // not an empty list.
    field.append(data + start, size - start);
    StrEmptyNullField(field);
    fields.append(field);
    return fields;
}

// Writes each item with its separators doubled. The marker keeps an item's own separators apart
// from the one between items: without it, "a" and ";b" would become "a;;;b", which Split reads as
// "a;" and "b".
QString Join(const QStringList& items, QChar separator)
{
    const QString& marker = KVFieldMarker();
    int size = 0;
    for (const QString& item : items)
        size += item.size() + 1;
    QString result;
    // Only an estimate to spare reallocations; the extra eighth leaves some room for doubled
    // separators and markers, and the text still grows if that is not enough.
    result.reserve(size + size / 8);
    for (const QString& item : items) {
        if (item.isEmpty()) {
            result += marker;
        } else {
            // The markers hold no separator, so doubling before or after adding them is the same.
            if (item.startsWith(separator))
                result += marker;
            if (item.contains(separator)) {
                for (QChar c : item) {
                    result += c;
                    if (c == separator)
                        result += c;
                }
            } else {
                result += item;
            }
            if (item.endsWith(separator))
                result += marker;
        }
        result += separator;
    }
    // Drops the separator written after the last item. An empty list gives "", which Split reads
    // back as one empty field.
    if (result.endsWith(separator))
        result.chop(1);
    return result;
}

// Reads values that are each preceded by their length, so a value may hold the separator
// unescaped. With ":", "3:abc:2:de" gives "abc" and "de": after the first value the position is 1
// + 1 + 3 + 1 = 6, where the "2" stands.
QStringList SplitIndexed(const QString& text, QChar separator)
{
    QStringList values;
    int pos = 0;
    for (;;) {
        const int sep = text.indexOf(separator, pos);
        if (sep < 0)
            return values;
        // A length that is not a number reads as 0 and a negative one is raised to 0; both give an
        // empty value.
        const int length = qMax(0, text.mid(pos, sep - pos).toInt());
        values.append(text.mid(sep + 1, length));
        // The character after a value is its separator; the next length starts behind it.
        pos = sep + 1 + length + 1;
        if (pos > text.size())
            return values;
    }
}

QString SupprEndL(QString& text)
{
    int end = text.size();
    while (end > 0 && (text.at(end - 1) == QLatin1Char('\n') || text.at(end - 1) == QLatin1Char('\r')))
        --end;
    // Shortens the caller's own text as well as returning it.
    text.truncate(end);
    return text;
}

QString trimSpace(const QString& text)
{
    int start = 0;
    int end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

QString trim(const QString& text, const QString& t)
{
    // Every text ends with the empty text, so the loop below would never finish.
    if (t.isEmpty())
        return text;
    QString result = text;
    while (result.endsWith(t))
        result.chop(t.size());
    return result;
}

QString StrReplace(const QString& text, const QString& before, const QString& after)
{
    // An empty search text would match at every position, so the text is returned as it is.
    if (before.isEmpty())
        return text;
    QString result = text;
    return result.replace(before, after);
}

QString KvStringToHexStringUTF8(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

QString KvHexStringToStringUTF8(const QString& hex)
{
    if (hex.size() % 2)
        return QString();
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (int i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex.at(i));
        const int low = HexDigit(hex.at(i + 1));
        // One bad digit rejects the whole text; no partly decoded result is returned.
        if (high < 0 || low < 0)
            return QString();
        bytes.append(static_cast<char>((high << 4) | low));
    }
    return QString::fromUtf8(bytes);
}

QString GetUniqueID()
{
    // The clock is read once, so the date and time halves belong to the same moment.
    const QDateTime current = QDateTime::currentDateTime();
    QString id = current.toString(QStringLiteral("ddMMyy")) + current.toString(QStringLiteral("hhmmsszzz"));
    // Moves each digit 32 places up, "0" to "P" and "9" to "Y", so that "#" is followed by 15
    // letters from P to Y.
    for (QChar& c : id)
        c = QChar(c.unicode() + 32);
    return QLatin1Char('#') + id;
}

QString now()
{
    return FormatDateListVault(QDateTime::currentDateTime());
}

QString FormatDateListVault(const QDateTime& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateTime StringToDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!date.isValid())
        date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd h:mm:ss"));
    return date;
}

QString nowHour()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

QString FormatDateShort(const QDateTime& date)
{
    return date.toString(QStringLiteral("dd/MM/yy HH:mm"));
}

int GetDay()
{
    return QDate::currentDate().dayOfWeek();
}

int GmtBias()
{
    return GmtBias(QDateTime::currentDateTime());
}

int GmtBias(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    // Uses the offset in force at that date, so daylight saving counts. An offset of 19800 seconds
    // east of UTC gives -330.
    return -date.toLocalTime().offsetFromUtc() / 60;
}

QTime CronStart()
{
    return QTime::currentTime();
}

QString CronElapsed(const QTime& start)
{
    // Only times of day are known, so whole days are lost: a run of 25 hours shows as one hour.
    int elapsed = start.msecsTo(QTime::currentTime());
    if (elapsed < 0)
        elapsed += 24 * 3600 * 1000; // started before midnight
    // The format cuts off milliseconds, so adding 750 makes a fraction of 250 or more count as a
    // full second: 1250 ms gives "00:00:02", 1249 ms gives "00:00:01".
    return QTime(0, 0).addMSecs(elapsed + 750).toString(QStringLiteral("hh:mm:ss"));
}

char* KvNewChar(const QString& text)
{
    // The encoding is the system locale's, so the same text can give different bytes on another
    // system, unlike the two variants below.
    return NewBuffer(text.toLocal8Bit());
}

char* KvNewCharUTF8(const QString& text)
{
    return NewBuffer(text.toUtf8());
}

char* _KvNewChar(const QString& text)
{
    return NewBuffer(text.toLatin1());
}

void CopyToClipboard(const QString&) { }

bool OpenUrl(const QString& text)
{
    if (text.isEmpty())
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    // Waiting events are run only when the caller is on the application's own thread. Their
    // handlers run inside this call, so the caller's state may have changed when it returns.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
    I_KVDesktop* desktop = GetDesktop();
    if (!desktop) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("OpenUrl() > no desktop installed"),
            KVREPORT_ERROR, 2048);
        return false;
    }
    return desktop->OpenUrl(text);
}

QString FoldSlashRuns(QString path)
{
    int out = 0;
    for (int i = 0; i < path.size(); ++i) {
        // Compares with the last character kept, not the last one read, so "/a///b" becomes
        // "/a/b". Writing never overtakes reading because out is at most i.
        if (path.at(i) == QLatin1Char('/') && out > 0 && path.at(out - 1) == QLatin1Char('/'))
            continue;
        path[out++] = path.at(i);
    }
    path.truncate(out);
    return path;
}
