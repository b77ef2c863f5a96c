/*
 * Converts between a 19-character text and a UTC date-time by fixed positions, without a format
 * string. Reading checks the length and the separators first, which is what lets Digits index the
 * text without bounds checks. Writing fills the digits of a template whose separators are already
 * in place.
 */
#include "data/KVRecordDate.h"

namespace {
// The number of the digits at [from, from + count); -1 when one is not a digit.
int Digits(const QString& text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        // Only ASCII digits count; QChar::isDigit would also accept those of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Writes value as width digits, zero-padded, ending just before end.
void PutDigits(QChar* end, int value, int width)
{
    for (int i = 1; i <= width; ++i) {
        end[-i] = QLatin1Char(static_cast<char>('0' + value % 10));
        value /= 10;
    }
}
} // namespace

QDateTime KVParseRecordDate(const QString& text)
{
    if (text.size() != 19 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || text.at(10) != QLatin1Char(' ') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':'))
        return QDateTime();
    const int year = Digits(text, 0, 4);
    const int month = Digits(text, 5, 2);
    const int day = Digits(text, 8, 2);
    const int hour = Digits(text, 11, 2);
    const int minute = Digits(text, 14, 2);
    const int second = Digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return QDateTime();
    // Digits alone do not make a date: 2023-02-30 gets this far and is refused by isValid, as is a
    // second of 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QString KVRecordDateText(const QDateTime& date)
{
    const QDate day = date.date();
    const QTime time = date.time();
    if (!date.isValid() || day.year() < 1 || day.year() > 9999)
        return QString();
    QString text(QStringLiteral("0000-00-00 00:00:00"));
    // data() detaches from the shared literal, so the writes go to this string's own copy.
    QChar* out = text.data();
    // The pointer is the end of the field: the year fills indexes 3 down to 0, the month 6 and 5,
    // and the "-" at 4 stays.
    PutDigits(out + 4, day.year(), 4);
    PutDigits(out + 7, day.month(), 2);
    PutDigits(out + 10, day.day(), 2);
    PutDigits(out + 13, time.hour(), 2);
    PutDigits(out + 16, time.minute(), 2);
    PutDigits(out + 19, time.second(), 2);
    return text;
}
