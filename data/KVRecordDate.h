// Record dates ("yyyy-MM-dd hh:mm:ss") read and written as plain clock readings: the same on every
// computer, and without the time-zone look-ups that make Qt's parser slow on large listings.
#pragma once

#include <QDateTime>
#include <QString>

// The reading as a UTC date-time; invalid unless the text has exactly that form and names a real
// date and time.
QDateTime KVParseRecordDate(const QString& text);
// "yyyy-MM-dd hh:mm:ss" of the date-time's own reading; empty for an invalid one or a year that
// does not have four digits.
QString KVRecordDateText(const QDateTime& date);
