// The dates of records ("yyyy-MM-dd hh:mm:ss"), read and written as plain clock readings: no time
// zone is applied, so the result is the same on every computer, and large listings are not slowed
// by the time-zone look-ups of Qt's date parser.
#pragma once

#include <QDateTime>
#include <QString>

// The reading as a UTC date-time; invalid unless the text has exactly that form and names a real
// date and time.
QDateTime KVParseRecordDate(const QString& text);
// "yyyy-MM-dd hh:mm:ss" of the date-time's own reading; empty for an invalid one or a year that
// does not have four digits.
QString KVRecordDateText(const QDateTime& date);
