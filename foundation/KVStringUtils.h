// The fixed text forms of numbers, booleans, sizes and dates, escaped lists, hex texts and 8-bit buffers.
// Stored files, record texts and log lines depend on these exact forms. Stateless; any thread.
#pragma once

#include "foundation/e_KVCrypto.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

// Precision of SizeToString: 1 to 3 significant digits ("g" style), 4 to 6 fixed with 1 to 3 decimals
// ("f" style); any other value reads as 3 significant digits.
enum e_KVSizeToStringDigit : int {
    KVSIZE_DIGIT_1 = 1,
    KVSIZE_DIGIT_2 = 2,
    KVSIZE_DIGIT_3 = 3,
    KVSIZE_DECIMAL_1 = 4,
    KVSIZE_DECIMAL_2 = 5,
    KVSIZE_DECIMAL_3 = 6,
};

// Unsigned decimal; a negative number arrives as its two's complement (-1 gives "18446744073709551615").
QString IntToStr(unsigned long long value);
// Signed decimal first, then unsigned (returned as its bit pattern), else 0; "" gives 0.
long long KVStrToInt(const QString& text);
// True for exactly "1" or "-1".
// The path with every run of "/" made one, in a single pass.
QString FoldSlashRuns(QString path);
bool StrToBool(const QString& text);
QString BoolToStr(bool value);
// An optional leading "-" followed by at least one digit, nothing else.
bool IsInt(const QString& text);
QString DoubleToStr(double value);
double StrtoDouble(const QString& text);
e_KVCrypto StringToCrypto(const QString& text);
QString CryptoToString(e_KVCrypto crypto);

// "1.5 Ko" and the like; digits is an e_KVSizeToStringDigit. It is an int so that a literal precision
// never selects the two-count form below.
QString SizeToString(unsigned long long bytes, int digits = KVSIZE_DIGIT_3);
// "a / b", each with 3 significant digits.
QString SizeToString(unsigned long long a, unsigned long long b);
QString SecToString(unsigned long long seconds);

// The UTF-8 bytes decoded as they stand. QString::fromUtf8 takes a leading EF BB BF for a byte-order
// mark and drops it; a field or text that begins with U+FEFF keeps it here.
QString KVFromUtf8(const char* data, int size);
QString KVFromUtf8(const QByteArray& bytes);

// The six characters that mark an empty field and protect a field beginning or ending with the separator.
const QString& KVFieldMarker();
// Fields of a text made by Join; a doubled separator is one escaped separator.
QStringList Split(const QString& text, QChar separator);
// The separator must not occur in the field marker ("?" and "$" are not allowed).
QString Join(const QStringList& items, QChar separator);
// Removes at most one field marker from the start, then at most one from the end.
void StrEmptyNullField(QString& text);
QStringList SplitIndexed(const QString& text, QChar separator);
// Removes every trailing line feed and carriage return; returns the result.
QString SupprEndL(QString& text);
// Removes leading and trailing U+0020 only.
QString trimSpace(const QString& text);
// Removes every repetition of t at the end of the text.
QString trim(const QString& text, const QString& t);
QString StrReplace(const QString& text, const QString& before, const QString& after);
// Upper-case hex of the UTF-8 bytes; the reverse accepts only "0"-"9" and "A"-"F" in pairs, else "".
QString KvStringToHexStringUTF8(const QString& text);
QString KvHexStringToStringUTF8(const QString& hex);
QString GetUniqueID();

// Dates in local time; the stored form is "yyyy-MM-dd hh:mm:ss".
QString now();
QString FormatDateListVault(const QDateTime& date);
// "yyyy-MM-dd hh:mm:ss", else "yyyy-MM-dd h:mm:ss", else an invalid date-time.
QDateTime StringToDate(const QString& text);
QString nowHour();
QString FormatDateShort(const QDateTime& date);
// 1 for Monday to 7 for Sunday.
int GetDay();
// UTC minus local time in whole minutes (-60 one hour east of UTC).
int GmtBias();
int GmtBias(const QDateTime& date);
QTime CronStart();
QString CronElapsed(const QTime& start);

// New NUL-terminated arrays, freed by the caller with delete[].
char* KvNewChar(const QString& text);
char* KvNewCharUTF8(const QString& text);
// Latin-1; characters outside it become "?". The name is the system's own, kept as callers know it.
char* _KvNewChar(const QString& text); // NOLINT(bugprone-reserved-identifier)

void CopyToClipboard(const QString& text);
// Opens a web, mail or file address in its default application through the installed desktop; anything
// else is refused (false), and so is every address while no desktop is installed (with an error line).
bool OpenUrl(const QString& text);
