/*
 * Fixes the exact results of the free string helpers: number, size, date and hex texts, field
 * lists packed into one string, trimming, and raw character buffers. Most tests run a table of
 * inputs through one function, and pairs that undo each other are also run back to back. The tests
 * that change the translator, the default locale or the time zone put the old state back at their
 * end, because the whole process shares it.
 */
#include "foundation/KVStringUtils.h"
#include "platform/I_KVDesktop.h"
#include "tests/support/KVReportCapture.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <QUrl>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The marker written out by its codes, so that the expected texts below do not come from
// KVFieldMarker() itself; a later test compares the two.
const QString M = QString::fromLatin1("\xB5?\xA3\xDE\xA4$");

// Brackets make empty fields visible in a failure message: "a" and "" print as [a][]. An empty
// list and a list of one empty field both print as [].
QString Show(const QStringList& list)
{
    return QLatin1Char('[') + list.join(QStringLiteral("][")) + QLatin1Char(']');
}

} // namespace

TEST(StringUtils, IntToStrWritesUnsignedDecimal)
{
    const struct {
        unsigned long long value;
        const char* text;
    } cases[] = {
        { 0, "0" },
        { 7, "7" },
        { 1000000, "1000000" },
        { 9223372036854775807ULL, "9223372036854775807" },
        { 18446744073709551615ULL, "18446744073709551615" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IntToStr(c.value), QLatin1String(c.text));
    EXPECT_EQ(IntToStr(static_cast<unsigned long long>(-1LL)), QLatin1String("18446744073709551615"));
    // A negative int is widened with its sign before it becomes unsigned, so it also ends as 2^64
    // - 1.
    const int minusOne = -1;
    EXPECT_EQ(IntToStr(minusOne), QLatin1String("18446744073709551615"));
}

TEST(StringUtils, KVStrToIntReadsSignedThenUnsigned)
{
    // A text that does not fit the signed type is tried as unsigned and its bits are kept: 2^63
    // comes back as LLONG_MIN and 2^64 - 1 as -1. What fits neither gives 0, and so does a number
    // followed by letters; there is no partial reading.
    const struct {
        const char* text;
        long long value;
    } cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "12abc", 0 },
        { " 42 ", 42 },
        { "-7", -7 },
        { "+5", 5 },
        { "9223372036854775807", LLONG_MAX },
        { "9223372036854775808", LLONG_MIN },
        { "18446744073709551615", -1 },
        { "18446744073709551616", 0 },
        { "-9223372036854775809", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVStrToInt(QLatin1String(c.text)), c.value) << c.text;
}

TEST(StringUtils, EveryIntToStrTextReadsBackToTheSameBits)
{
    // The values on both sides of 2^63 matter most, as that is where the signed reading gives way
    // to the unsigned one.
    const unsigned long long values[] = { 0, 1, 100000, 1ULL << 40, 9223372036854775807ULL, 9223372036854775808ULL,
        18446744073709551614ULL, 18446744073709551615ULL };
    for (unsigned long long v : values)
        EXPECT_EQ(static_cast<unsigned long long>(KVStrToInt(IntToStr(v))), v);
}

TEST(StringUtils, BooleansAndIntegersHaveFixedForms)
{
    // Truth is a matter of exact text, "1" or "-1", so "01" is an integer but not true. An integer
    // is an optional single minus and then digits, with no plus sign and no blanks.
    const struct {
        const char* text;
        bool isTrue;
        bool isInt;
    } cases[] = {
        { "1", true, true },
        { "-1", true, true },
        { "0", false, true },
        { "01", false, true },
        { "true", false, false },
        { "", false, false },
        { "-", false, false },
        { "-12", false, true },
        { "007", false, true },
        { "+1", false, false },
        { "1 ", false, false },
        { " 1", false, false },
        { "--1", false, false },
        { "1-", false, false },
        { "2", false, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StrToBool(QLatin1String(c.text)), c.isTrue) << c.text;
        EXPECT_EQ(IsInt(QLatin1String(c.text)), c.isInt) << c.text;
    }
    EXPECT_EQ(BoolToStr(true), QLatin1String("1"));
    EXPECT_EQ(BoolToStr(false), QLatin1String("0"));
}

TEST(StringUtils, DoublesAndCipherNames)
{
    // Twenty decimals are written; 1.5 has an exact binary form, so all the extra ones are zeros.
    EXPECT_EQ(DoubleToStr(1.5), QLatin1String("1.50000000000000000000"));
    EXPECT_EQ(StrtoDouble(QStringLiteral("2.25")), 2.25);
    EXPECT_EQ(StrtoDouble(QStringLiteral("x")), 0.0);
    EXPECT_EQ(StrtoDouble(QString()), 0.0);

    EXPECT_EQ(StringToCrypto(QStringLiteral("KV3DES2")), KV3DES2);
    EXPECT_EQ(StringToCrypto(QStringLiteral("KV3DESCBC")), KV3DESCBC);
    EXPECT_EQ(StringToCrypto(QStringLiteral("NOT_CRYPTED")), NOT_CRYPTED);
    // Names are matched with their case, and an unknown one falls back to NOT_CRYPTED without an
    // error.
    EXPECT_EQ(StringToCrypto(QStringLiteral("kv3des2")), NOT_CRYPTED);
    EXPECT_EQ(CryptoToString(NOT_CRYPTED), QLatin1String("NOT_CRYPTED"));
    EXPECT_EQ(CryptoToString(KV3DES2), QLatin1String("KV3DES2"));
    EXPECT_EQ(CryptoToString(KV3DESCBC), QLatin1String("KV3DESCBC"));
    EXPECT_EQ(CryptoToString(static_cast<e_KVCrypto>(9)), QLatin1String("NOT_CRYPTED"));
}

TEST(StringUtils, SizeToStringUnitsAndRounding)
{
    // The next unit starts above 999 of the current one: 999 * 1024 = 1022976 is still "999 Ko",
    // one byte more is "0.976 Mo". Digits 1 to 3 count significant digits; 4 to 6 ask for 1 to 3
    // fixed decimals, which plain bytes ignore; 0 and 7 give the same text as 3. Po is the last
    // unit, so 2^64 - 1 bytes, about 16384 Po, turns to exponent form.
    const struct {
        unsigned long long bytes;
        int digits;
        const char* text;
    } cases[] = {
        { 0, 3, "0 o" },
        { 999, 3, "999 o" },
        { 999, 6, "999 o" },
        { 1000, 3, "0.977 Ko" },
        { 1536, 3, "1.5 Ko" },
        { 1536, 5, "1.50 Ko" },
        { 1536, 4, "1.5 Ko" },
        { 1536, 6, "1.500 Ko" },
        { 1536, 1, "2 Ko" },
        { 1536, 2, "1.5 Ko" },
        { 1536, 0, "1.5 Ko" },
        { 1536, 7, "1.5 Ko" },
        { 1022976, 3, "999 Ko" },
        { 1022977, 3, "0.976 Mo" },
        { 1048576, 3, "1 Mo" },
        { 5ULL << 30, 3, "5 Go" },
        { (999ULL << 30) + 1, 3, "0.976 To" },
        { 3ULL << 40, 3, "3 To" },
        { (999ULL << 40) + 1, 3, "0.976 Po" },
        { 18446744073709551615ULL, 3, "1.64e+04 Po" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeToString(c.bytes, c.digits), QLatin1String(c.text)) << c.bytes << " " << c.digits;
    EXPECT_EQ(SizeToString(1536), QLatin1String("1.5 Ko"));
    // The type of the second argument picks the overload: an int is a number of digits, an
    // unsigned long long is a second size.
    EXPECT_EQ(SizeToString(1536ULL, 1048576ULL), QLatin1String("1.5 Ko / 1 Mo"));
}

namespace {

class C_UnitTranslator : public QTranslator
{
public:
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "QObject") == 0 && qstrcmp(source, "Ko") == 0)
            return QStringLiteral("KB");
        // A null string tells Qt that there is no translation, and the source text is then used.
        return QString();
    }
    // QTranslator counts as empty until a file is loaded; this one has its text in code and must
    // say that it is not.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(StringUtils, SizeUnitsGoThroughTheTranslator)
{
    C_UnitTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(SizeToString(1536), QLatin1String("1.5 KB"));
    EXPECT_EQ(SizeToString(1048576), QLatin1String("1 Mo"));
    // Removed before the object goes out of scope. The check that follows also shows that the unit
    // is looked up at each call and not kept.
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(SizeToString(1536), QLatin1String("1.5 Ko"));
}

TEST(StringUtils, SizeToStringKeepsThePointWhateverTheLocale)
{
    const QLocale previous;
    // French writes 1,5, so a conversion that followed the default locale would show here.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(SizeToString(1536), QLatin1String("1.5 Ko"));
    QLocale::setDefault(previous);
}

TEST(StringUtils, SecToStringShowsTheTwoLargestUnits)
{
    // Smaller units are dropped, not rounded: 90061 s is 1 day, 1 hour, 1 minute and 1 second and
    // reads "1j 1h". The second unit is written even when it is zero.
    const struct {
        unsigned long long seconds;
        const char* text;
    } cases[] = {
        { 0, "0s" },
        { 59, "59s" },
        { 60, "1m 0s" },
        { 3599, "59m 59s" },
        { 3600, "1h 0m" },
        { 86399, "23h 59m" },
        { 86400, "1j 0h" },
        { 90061, "1j 1h" },
        { 864000, "10j 0h" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecToString(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(StringUtils, FieldMarkerIsTheSixLatin1Bytes)
{
    // Asserted first, because reading six characters from a shorter marker would go out of range.
    ASSERT_EQ(KVFieldMarker().size(), 6);
    const ushort codes[] = { 0xB5, 0x3F, 0xA3, 0xDE, 0xA4, 0x24 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(KVFieldMarker().at(i).unicode(), codes[i]);
    EXPECT_EQ(KVFieldMarker(), M);
}

TEST(StringUtils, SplitReadsEscapedSeparatorsAndMarkers)
{
    // In a run of separators, pairs are taken from the left as one literal character and an odd
    // one left over ends the field: "a|||b" is "a|" and "b". One marker is then removed from each
    // end of a field, so three in a row leave one. An empty text is one empty field, not an empty
    // list.
    const struct {
        QString text;
        char sep;
        QStringList fields;
    } cases[] = {
        { "", '|', { "" } },
        { "a", '|', { "a" } },
        { "a|", '|', { "a", "" } },
        { "|a", '|', { "", "a" } },
        { "a|b|c", '|', { "a", "b", "c" } },
        { "a||b", '|', { "a|b" } },
        { "a|||b", '|', { "a|", "b" } },
        { "a||||b", '|', { "a||b" } },
        { "||", '|', { "|" } },
        { "|", '|', { "", "" } },
        { M, '|', { "" } },
        { M + "|" + M, '|', { "", "" } },
        { M + "||x|y||" + M, '|', { "|x", "y|" } },
        { M + M, '|', { "" } },
        { M + M + M, '|', { M } },
        { "a\nb\n\nc", '\n', { "a", "b\nc" } },
        { "k=v", '=', { "k", "v" } },
        { "a,b,,c", ',', { "a", "b,c" } },
        { "/usr//x/y", '/', { "", "usr/x", "y" } },
        { "x\ty", '\t', { "x", "y" } },
        { "a:b", ':', { "a", "b" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Split(c.text, QLatin1Char(c.sep)), c.fields)
            << qPrintable(c.text) << " -> " << qPrintable(Show(Split(c.text, QLatin1Char(c.sep))));
}

TEST(StringUtils, JoinEscapesSeparatorsAndMarksEmptyFields)
{
    // An empty field becomes a marker, since "a||b" would read as the single field "a|b". A marker
    // also goes on the side where a field starts or ends with the separator: "a" and "|d" joined
    // without it give "a|||d", which splits into "a|" and "d".
    const struct {
        QStringList items;
        char sep;
        QString text;
    } cases[] = {
        { {}, '|', "" },
        { { "" }, '|', M },
        { { "", "" }, '|', M + "|" + M },
        { { "a" }, '|', "a" },
        { { "a", "b" }, '|', "a|b" },
        { { "a", "", "b|c", "|d" }, '|', "a|" + M + "|b||c|" + M + "||d" },
        { { "d|" }, '|', "d||" + M },
        { { "|" }, '|', M + "||" + M },
        { { "a=b", "c" }, '=', "a==b=c" },
        { { "line\nnext", "" }, '\n', "line\n\nnext\n" + M },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Join(c.items, QLatin1Char(c.sep)), c.text) << qPrintable(Show(c.items));
}

TEST(StringUtils, SplitGivesBackWhatJoinMade)
{
    const QList<QStringList> lists = {
        { "" },
        { "", "" },
        { "a", "", "b|c", "|d" },
        { "|", "||", "|||", "x|" },
        { "plain", "with space", "é and 中文" },
        { "a|b", "", "", "c" },
        { "end|", "|start", "|both|" },
    };
    const char seps[] = { '|', '\n', ',', '=', ':', '\t', '/' };
    for (char sep : seps) {
        // Taken by copy, because the fields are rewritten to contain the separator under test.
        for (QStringList list : lists) {
            for (QString& item : list)
                item.replace(QLatin1Char('|'), QLatin1Char(sep));
            EXPECT_EQ(Split(Join(list, QLatin1Char(sep)), QLatin1Char(sep)), list)
                << sep << " " << qPrintable(Show(list));
        }
    }
    // Every third field is null and comes back empty; QString compares the two as equal.
    QStringList large;
    for (int i = 0; i < 20000; ++i)
        large << (i % 3 ? QStringLiteral("f|%1|").arg(i) : QString());
    EXPECT_EQ(Split(Join(large, QLatin1Char('|')), QLatin1Char('|')), large);

    // The two documented losses.
    EXPECT_EQ(Split(Join({}, QLatin1Char('|')), QLatin1Char('|')), QStringList { "" });
    // A marker that belongs to the data cannot be told from one added by Join, so it is lost.
    EXPECT_EQ(Split(Join({ M + "x" }, QLatin1Char('|')), QLatin1Char('|')), QStringList { "x" });
}

TEST(StringUtils, StrEmptyNullFieldRemovesOneMarkerAtEachEnd)
{
    const struct {
        QString text;
        QString result;
    } cases[] = {
        { "", "" },
        { "abc", "abc" },
        { M, "" },
        { M + "a", "a" },
        { "a" + M, "a" },
        { M + "a" + M, "a" },
        { M + M + "a" + M + M, M + "a" + M },
        { "a" + M + "b", "a" + M + "b" },
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so it works on a copy of the constant row.
        QString text = c.text;
        StrEmptyNullField(text);
        EXPECT_EQ(text, c.result);
    }
}

TEST(StringUtils, SplitIndexedReadsLengthPrefixedValues)
{
    EXPECT_EQ(SplitIndexed(QStringLiteral("3|abc|2|de|"), QLatin1Char('|')), (QStringList { "abc", "de" }));
    // Each value is a length, a separator and that many characters, so a separator inside the
    // value needs no escape: 3 takes "a|c", 0 takes nothing, 1 takes "x".
    EXPECT_EQ(SplitIndexed(QStringLiteral("3|a|c|0||1|x"), QLatin1Char('|')), (QStringList { "a|c", "", "x" }));
    EXPECT_EQ(SplitIndexed(QStringLiteral("no separator"), QLatin1Char('|')), QStringList());
    EXPECT_EQ(SplitIndexed(QString(), QLatin1Char('|')), QStringList());
    // A length beyond the end takes what is left.
    EXPECT_EQ(SplitIndexed(QStringLiteral("9|ab"), QLatin1Char('|')), QStringList { "ab" });
}

TEST(StringUtils, TrimmingHelpers)
{
    const struct {
        const char* text;
        const char* result;
    } endLines[] = { { "abc\r\n\n\r", "abc" }, { "a\nb\n", "a\nb" }, { "\n\r", "" }, { "", "" }, { "x \n", "x " } };
    for (const auto& c : endLines) {
        QString text = QLatin1String(c.text);
        // The text is both changed in place and returned, so both are checked.
        EXPECT_EQ(SupprEndL(text), QLatin1String(c.result));
        EXPECT_EQ(text, QLatin1String(c.result));
    }

    // Only the space character is trimmed here; tabs and line ends stay, even at the ends.
    EXPECT_EQ(trimSpace(QStringLiteral("  a\t b  ")), QLatin1String("a\t b"));
    EXPECT_EQ(trimSpace(QStringLiteral("\ta \n")), QLatin1String("\ta \n"));
    EXPECT_EQ(trimSpace(QStringLiteral("   ")), QString());

    // The second argument is a whole suffix, removed as often as it repeats at the end; the start
    // of the text is left alone.
    EXPECT_EQ(trim(QStringLiteral("abcxyxy"), QStringLiteral("xy")), QLatin1String("abc"));
    EXPECT_EQ(trim(QStringLiteral("xyab"), QStringLiteral("xy")), QLatin1String("xyab"));
    EXPECT_EQ(trim(QStringLiteral("a//"), QStringLiteral("/")), QLatin1String("a"));
    EXPECT_EQ(trim(QStringLiteral("abc"), QString()), QLatin1String("abc"));

    EXPECT_EQ(StrReplace(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("::")), QLatin1String("a::b::c"));
    // An empty search text matches at every position, yet the result is the text unchanged.
    EXPECT_EQ(StrReplace(QStringLiteral("abc"), QString(), QStringLiteral("x")), QLatin1String("abc"));
}

TEST(StringUtils, HexTextsOfUtf8)
{
    EXPECT_EQ(KvStringToHexStringUTF8(QString::fromUtf8("é")), QLatin1String("C3A9"));
    EXPECT_EQ(KvStringToHexStringUTF8(QStringLiteral("Az0")), QLatin1String("417A30"));
    EXPECT_EQ(KvStringToHexStringUTF8(QString()), QString());

    // Only an even number of upper-case hex digits is accepted; one wrong character empties the
    // whole result instead of cutting it short.
    const struct {
        const char* hex;
        QString text;
    } cases[] = {
        { "C3A9", QString::fromUtf8("é") },
        { "c3a9", "" },
        { "ABC", "" },
        { "G0", "" },
        { "", "" },
        { "E4B8AD", QString::fromUtf8("中") },
        { "41 42", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvHexStringToStringUTF8(QLatin1String(c.hex)), c.text) << c.hex;

    const QString mixed = QString::fromUtf8("Chemin/été/中文 😀");
    EXPECT_EQ(KvHexStringToStringUTF8(KvStringToHexStringUTF8(mixed)), mixed);
}

TEST(StringUtils, UniqueIdEncodesTheCurrentMoment)
{
    const QDateTime before = QDateTime::currentDateTime();
    const QString id = GetUniqueID();
    ASSERT_EQ(id.size(), 16);
    EXPECT_EQ(id.at(0), QLatin1Char('#'));
    QString digits;
    for (int i = 1; i < id.size(); ++i) {
        const ushort u = id.at(i).unicode();
        ASSERT_TRUE(u >= 'P' && u <= 'Y') << qPrintable(id);
        // Each digit is stored 32 codes higher, '0' as 'P' and '9' as 'Y', so day 05 reads "PU".
        // Two digits for each of six parts and three for the milliseconds make 15, plus the
        // leading '#'.
        digits += QChar(u - 32);
    }
    // Qt reads a two-digit year as 19yy, hence the hundred years added.
    const QDateTime decoded = QDateTime::fromString(digits, QStringLiteral("ddMMyyhhmmsszzz")).addYears(100);
    ASSERT_TRUE(decoded.isValid()) << qPrintable(digits);
    EXPECT_LE(qAbs(decoded.msecsTo(before)), 5000);
}

TEST(StringUtils, DateFormats)
{
    const QDateTime date(QDate(2011, 9, 5), QTime(7, 5, 9), Qt::LocalTime);
    EXPECT_EQ(FormatDateListVault(date), QLatin1String("2011-09-05 07:05:09"));
    EXPECT_EQ(FormatDateShort(date), QLatin1String("05/09/11 07:05"));

    // A one-digit hour is accepted, but the order of the parts, a real month and the time are all
    // required.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        { "2011-09-05 07:05:09", true },
        { "2011-09-05 7:05:00", true },
        { "05/09/2011", false },
        { "", false },
        { "2011-13-05 07:05:09", false },
        { "2011-09-05", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToDate(QLatin1String(c.text)).isValid(), c.valid) << c.text;
    EXPECT_EQ(StringToDate(QStringLiteral("2011-09-05 7:05:00")),
        QDateTime(QDate(2011, 9, 5), QTime(7, 5, 0), Qt::LocalTime));
    EXPECT_EQ(StringToDate(FormatDateListVault(date)), date);

    const QDateTime current = StringToDate(now());
    ASSERT_TRUE(current.isValid());
    EXPECT_LE(qAbs(current.secsTo(QDateTime::currentDateTime())), 5);
    const QTime hour = QTime::fromString(nowHour(), QStringLiteral("hh:mm:ss"));
    ASSERT_TRUE(hour.isValid());
    EXPECT_EQ(GetDay(), QDate::currentDate().dayOfWeek());
}

TEST(StringUtils, GmtBiasIsUtcMinusLocalInMinutes)
{
    const QByteArray previous = qgetenv("TZ");
    // Kept apart from the value, so that a variable that was not set is removed at the end and not
    // left behind as an empty one.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    const struct {
        const char* zone;
        int bias;
    } zones[] = { { "UTC0", 0 }, { "CET-1", -60 }, { "EST5", 300 }, { "IST-5:30", -330 } };
    // In these zone texts the sign is already UTC minus local: "CET-1" lies one hour east and
    // gives -60. None has a summer rule, so the call without a date gives the same result all
    // year.
    for (const auto& z : zones) {
        qputenv("TZ", z.zone);
        // Makes the C library read the changed variable again.
        tzset();
        EXPECT_EQ(GmtBias(QDateTime(QDate(2011, 1, 15), QTime(12, 0), Qt::LocalTime)), z.bias) << z.zone;
        EXPECT_EQ(GmtBias(), z.bias) << z.zone;
    }
    if (hadTz)
        qputenv("TZ", previous);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(StringUtils, CronElapsedAddsThreeQuartersOfASecond)
{
    EXPECT_EQ(CronElapsed(CronStart()), QLatin1String("00:00:00"));
    // 2500 ms + 750 ms = 3250 ms, cut to 3 s. The other two cases stay on their second as long as
    // the call takes less than 250 ms.
    EXPECT_EQ(CronElapsed(QTime::currentTime().addMSecs(-2500)), QLatin1String("00:00:03"));
    EXPECT_EQ(CronElapsed(QTime::currentTime().addSecs(-3725)), QLatin1String("01:02:05"));
}

TEST(StringUtils, NewBuffersHoldTheBytesAndATerminator)
{
    const QString text = QString::fromUtf8("aé中");
    // The caller owns the buffer and must free it with delete[], which this pointer type does.
    std::unique_ptr<char[]> utf8(KvNewCharUTF8(text));
    EXPECT_STREQ(utf8.get(), "a\xC3\xA9\xE4\xB8\xAD");
    std::unique_ptr<char[]> latin1(_KvNewChar(text));
    // Latin-1 has one byte for the accented letter and none for the Chinese one, which becomes
    // '?'.
    EXPECT_STREQ(latin1.get(), "a\xE9?");
    std::unique_ptr<char[]> local(KvNewChar(text));
    EXPECT_EQ(QByteArray(local.get()), text.toLocal8Bit());
    std::unique_ptr<char[]> empty(KvNewCharUTF8(QString()));
    EXPECT_EQ(empty[0], '\0');
}

TEST(StringUtils, OpenUrlWithoutADesktopRefusesEveryAddressWithAnErrorLine)
{
    // Must hold before the call: with a desktop installed, the address could really be opened.
    ASSERT_EQ(GetDesktop(), nullptr);
    C_KVReportCapture capture;
    EXPECT_FALSE(OpenUrl(QStringLiteral("https://www.example.com/help")));
    EXPECT_TRUE(capture.Contains(QStringLiteral("OpenUrl() > no desktop installed")));
}

TEST(StringUtils, EveryRunOfSlashesFoldsInOnePass)
{
    // Replacing pairs once would turn four slashes into two; here a run of any length ends as one.
    const struct {
        const char* path;
        const char* folded;
    } cases[] = {
        { "", "" },
        { "/", "/" },
        { "//", "/" },
        { "/home//user///docs////", "/home/user/docs/" },
        { "#;//////////", "#;/" },
        { "a/b", "a/b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FoldSlashRuns(QString::fromLatin1(c.path)), QString::fromLatin1(c.folded)) << c.path;
}
