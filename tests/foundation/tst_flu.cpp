/*
 * Exercises the FLU text codec from both ends: entries are written to text, text and reply bytes
 * are parsed back, and service codes are mapped to result codes. The round-trip tests fill a
 * C_KVFLU, write it with GetFLUString and read the text into a fresh object for comparison. The
 * written form is an optional header, then #key= followed by length|value| pairs for each entry,
 * closed by #;. Lengths count UTF-8 bytes, which is what lets a value contain the separators
 * themselves. The default version is shared by the whole process, so a test that changes it has to
 * put it back.
 */
#include "foundation/C_KVFLU.h"
#include "foundation/KVNetResult.h"
#include "tests/support/KVReportCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

// Googletest finds this through argument-dependent lookup on QString, so it has to stay outside
// the anonymous namespace below. The quotes make empty strings and trailing spaces visible in
// failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {
// The 4 header characters of the format identity for a version.
QString Identity(int version)
{
    // The version is one character whose code is the number, not its digits: version 4 gives
    // QChar(4), not the character '4'.
    return QString(QChar('K')) + QChar('V') + QChar(5) + QChar(version);
}

// Tests hold these in a QList rather than a map, because entry order and repeated keys are both
// part of what is checked.
struct Entry {
    QString key;
    QStringList values;
};

// Adds the entries in list order and filters nothing, so empty values and invalid keys reach
// C_KVFLU as given. A specific version of 0 leaves the default version in force.
C_KVFLU Make(const QString& command, const QList<Entry>& entries, int specific = 0)
{
    C_KVFLU flu;
    flu.SetCommand(command);
    flu.SetSpecificVersion(specific);
    for (const Entry& e : entries)
        flu.AddParam(e.key, e.values);
    return flu;
}

// Restores the process-wide default version after a test changes it.
class DefaultVersion
{
public:
    // The old value is saved in the initializer list, which runs before the body overwrites it.
    // The object must stay alive until the text has been written.
    explicit DefaultVersion(int version)
        : m_saved(C_KVFLU::m_version.load())
    {
        C_KVFLU::m_version = version;
    }
    ~DefaultVersion() { C_KVFLU::m_version = m_saved; }

private:
    int m_saved;
};
} // namespace

TEST(FLU, WritesTheTextByteForByte)
{
    const QString e = QString::fromUtf8("é");
    // An empty value is dropped, and an entry left with no values disappears. For name with x, ""
    // and é, the result is #name=1|x|2|é|: the middle value leaves no trace and é counts as 2
    // bytes. The header appears only when there is a command.
    const struct {
        const char* name;
        QString command;
        QList<Entry> entries;
        QString expected;
    } cases[] = {
        { "nothing", "", {}, "#;" },
        { "only empty values", "", { { "a", { "" } }, { "b", {} }, { "c", { "", "" } } }, "#;" },
        { "command and values", "LIST", { { "path", { "/a" } }, { "name", { "x", "", e } } },
            Identity(4) + "command=LIST#path=2|/a|#name=1|x|2|" + e + "|#;" },
        { "no command, no header", "", { { "id", { "1" } } }, "#id=1|1|#;" },
        { "empty entry skipped between others", "", { { "a", { "1" } }, { "b", { "" } }, { "c", { "22" } } },
            "#a=1|1|#c=2|22|#;" },
        { "repeated key kept", "", { { "k", { "a" } }, { "k", { "b" } } }, "#k=1|a|#k=1|b|#;" },
        { "separators inside values", "", { { "v", { "|#;=", "" } } }, "#v=4||#;=|#;" },
        { "lengths count UTF-8 bytes", "",
            { { "v", { QString::fromUtf8("aéb"), QString::fromUtf8("😀"), QString::fromUtf8("€") } } },
            QString::fromUtf8("#v=4|aéb|4|😀|3|€|#;") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.command, c.entries).GetFLUString(), c.expected) << c.name;
}

TEST(FLU, HeaderVersionIsAtLeastFourAndSpecificOverridesDefault)
{
    // The specific version wins whenever it is not 0, and the result is then raised to at least 4.
    // So 7 with 8 writes 8, while 9 with -1 writes 4: the negative number still replaces the
    // default before the minimum applies.
    const struct {
        int defaultVersion;
        int specific;
        int written;
    } cases[] = {
        { 0, 0, 4 },
        { 3, 0, 4 },
        { 7, 0, 7 },
        { 0, 3, 4 },
        { 0, 7, 7 },
        { 7, 8, 8 },
        { 9, -1, 4 },
    };
    for (const auto& c : cases) {
        DefaultVersion version(c.defaultVersion);
        const QString text = Make("GET", {}, c.specific).GetFLUString();
        EXPECT_EQ(text, Identity(c.written) + "command=GET#;") << c.defaultVersion << " " << c.specific;
    }
}

TEST(FLU, AppendedEntriesAreWrittenAsTheRecordWritesThem)
{
    // An unpaired surrogate has no valid UTF-8 form, so both writers must agree on its replacement
    // and on the byte length that goes with it. The empty string checks that AppendParam skips a
    // value just as the record does.
    const QString lone = QString(QChar(0xD800));
    const QStringList values = { "", "a", "0", "some value|#;=", QString::fromUtf8("été 家"), lone + "x", "x" + lone,
        QString(1000, QChar('w')) };
    QString appended;
    C_KVFLU flu;
    for (const QString& value : values) {
        C_KVFLU::AppendParam(appended, "key", value);
        flu.AddParam("key", value);
    }
    // These values cover zero, the step from one digit to two, and the largest 64-bit number,
    // whose 20 digits give the prefix 20|.
    const unsigned long long numbers[] = { 0, 9, 10, 1234567890, 18446744073709551615ull };
    for (unsigned long long number : numbers) {
        C_KVFLU::AppendParam(appended, "n", number);
        flu.AddParam("n", QString::number(number));
    }
    // AppendParam writes no terminator, so the #; has to be added once, after the last entry.
    C_KVFLU::AppendEnd(appended);
    EXPECT_EQ(appended, flu.GetFLUString());
    // A literal tail is checked too, since the comparison above would still pass if both writers
    // made the same mistake.
    EXPECT_TRUE(appended.endsWith("#n=10|1234567890|#n=20|18446744073709551615|#;"));
}

// A key is refused when it is empty, contains '=' or starts with ';'. The first '=' ends a key
// when reading, and #;c would look like the end mark. Refused entries are skipped one by one, so
// the valid one after them is still written.
TEST(FLU, InvalidKeysAreReportedAndNotWritten)
{
    // Must exist before GetFLUString runs, because invalid keys are reported while writing, not
    // when they are added.
    C_KVReportCapture capture;
    const QString text
        = Make("", { { "", { "lost" } }, { "a=b", { "x" } }, { ";c", { "y" } }, { "ok", { "z" } } }).GetFLUString();
    EXPECT_EQ(text, "#ok=1|z|#;");
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].text, "   -Error-C_KVFLU::GetFLUString() > invalid key ");
    EXPECT_EQ(lines[0].level, KVREPORT_ERROR);
    EXPECT_EQ(lines[0].tag, 2048UL);
    EXPECT_EQ(lines[1].text, "   -Error-C_KVFLU::GetFLUString() > invalid key a=b");

    C_KVFLU back;
    EXPECT_EQ(back.SetFLUString(text), KVNET_OK);
    EXPECT_EQ(back.GetNbParam(), 1);
}

TEST(FLU, ReadsBackWhatItWrites)
{
    // Values such as "#;" and "1|x|" imitate the format's own syntax, so they come back intact
    // only if the reader trusts the byte length and does not search for separators. The two values
    // with lone surrogates must stay last, because the comparison loop below stops two short of
    // the end.
    const QStringList tricky = { "|", "#", ";", "#;", "1|x|", QString::fromUtf8("aéb"), QString::fromUtf8("日本語 😀"),
        "line\nbreak", QString(QChar(0)) + "nul", "=", QString(QChar(0xFEFF)) + "bom", QString(2, QChar(0xFEFF)),
        QString(QChar(0xD800)), QString(QChar(0xDC00)) + "x" };
    C_KVFLU out = Make(
        "PUT", { { "first", tricky }, { "dup", { "one" } }, { "dup", { "two", "three" } }, { "last", { "end" } } });
    const QString text = out.GetFLUString();

    C_KVFLU in;
    ASSERT_EQ(in.SetFLUString(text), KVNET_OK);
    EXPECT_EQ(in.GetCommand(), "PUT");
    ASSERT_EQ(in.GetNbParam(), 4);

    QStringList values;
    in.GetParam("first", values);
    ASSERT_EQ(values.size(), tricky.size());
    // The lone surrogates cannot survive UTF-8; what matters is that they keep every other value aligned.
    for (int i = 0; i < tricky.size() - 2; ++i)
        EXPECT_EQ(values[i], tricky[i]) << i;
    EXPECT_TRUE(values.last().endsWith("x"));

    // Lookup by key returns the first match only. The second dup entry is reachable by index
    // alone: first is 0, the two dups are 1 and 2, last is 3.
    EXPECT_EQ(in.GetParam("dup"), "one");
    in.GetParam("dup", values);
    EXPECT_EQ(values, QStringList { "one" });
    QString key;
    in.GetParam(2, key, values);
    EXPECT_EQ(key, "dup");
    EXPECT_EQ(values, (QStringList { "two", "three" }));
    EXPECT_EQ(in.GetParam("last"), "end");
    // After a successful or refused parse, GetFLUString returns the text that was parsed instead
    // of encoding the entries again, so this holds even for the lone surrogates.
    EXPECT_EQ(in.GetFLUString(), text);

    // A key, a value or a command that begins with U+FEFF keeps it: it is no byte-order mark.
    const QString bom(QChar(0xFEFF));
    C_KVFLU marked = Make(bom + "CMD", { { bom + "key", { bom } } });
    C_KVFLU back;
    ASSERT_EQ(back.SetFLUString(marked.GetFLUString()), KVNET_OK);
    EXPECT_EQ(back.GetCommand(), bom + "CMD");
    EXPECT_EQ(back.GetParam(bom + "key"), bom);
}

TEST(FLU, LookupsOfMissingEntries)
{
    // The entry named empty is stored although it has no values, so the valid indexes here are 0
    // and 1.
    C_KVFLU flu = Make("", { { "empty", {} }, { "a", { "1" } } });
    EXPECT_EQ(flu.GetParam("empty"), "");
    EXPECT_EQ(flu.GetParam("missing"), "");
    EXPECT_EQ(flu.GetParam("A"), "");

    // Starts with old content to show that a failed lookup clears the output list. A failed lookup
    // by index clears the list as well but leaves the key untouched.
    QStringList values { "stale" };
    flu.GetParam("missing", values);
    EXPECT_TRUE(values.isEmpty());

    QString key = "unchanged";
    values = QStringList { "stale" };
    flu.GetParam(2, key, values);
    EXPECT_EQ(key, "unchanged");
    EXPECT_TRUE(values.isEmpty());
    flu.GetParam(-1, key, values);
    EXPECT_EQ(key, "unchanged");
}

TEST(FLU, ParsesAndRefusesTexts)
{
    const QString header = Identity(4) + "command=LIST";
    // Result 14 is KVNET_BAD_REPLY and 0 is KVNET_OK. A refused text still leaves its command and
    // the entries read so far in the object. Text that merely stops early, as in #a=10|x where 10
    // bytes are promised and one is left, is refused silently; a report is made when a key is
    // expected but no '=' is found. The two #a=z cases differ only in what follows: a bad length
    // reads as 0 and puts the reader out of step, which passes if another '=' turns up later.
    const struct {
        const char* name;
        QString text;
        e_KVNetResult result;
        QString command;
        int entries;
        bool logged;
    } cases[] = {
        { "empty text", "", 14, "", 0, false },
        { "no entry after the header", "#;", 14, "", 0, true },
        { "header then no entry", header + "#;", 14, "LIST", 0, true },
        { "no separator at all", "garbage", 14, "", 0, true },
        { "last entry without end mark", "#a=1|x|#", 14, "", 1, false },
        { "whole record", header + "#a=1|x|#b=2|yz|#;", 0, "LIST", 2, false },
        { "header without command= is the command", "META#a=1|x|#;", 0, "META", 1, false },
        { "command after the first command=", "xcommand=A command=B#a=1|x|#;", 0, "A command=B", 1, false },
        { "entry without =", "#a=1|x|#bad", 14, "", 1, true },
        { "value runs past the end", "#a=10|x", 14, "", 1, false },
        { "length that is not a number reads 0", "#a=z|x|#b=1|y|#;", 0, "", 2, false },
        { "misaligned value leaves no key", "#a=z|x|#;", 14, "", 1, true },
        { "key without values", "#a=#;", 14, "", 1, true },
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps one case's report from satisfying the check of the
        // next.
        C_KVReportCapture capture;
        C_KVFLU flu;
        EXPECT_EQ(flu.SetFLUString(c.text), c.result) << c.name;
        EXPECT_EQ(flu.GetCommand(), c.command) << c.name;
        EXPECT_EQ(flu.GetNbParam(), c.entries) << c.name;
        EXPECT_EQ(capture.Contains(" bad FLU"), c.logged) << c.name;
        // The text is kept even when it was refused. The empty text is left out of this check.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(flu.GetFLUString(), c.text) << c.name;
        }
    }
}

// The report shows the text up to the first '#' and masks the rest, so keys and values stay out of
// the log. Text without any '#' has nothing to mask and is logged whole.
TEST(FLU, BadTextIsLoggedWithoutItsValues)
{
    C_KVReportCapture capture;
    C_KVFLU flu;
    EXPECT_EQ(flu.SetFLUString("LOGIN#password=6|s3cret|#ticket"), KVNET_BAD_REPLY);
    const auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].text, "   -Error-C_KVFLU::SetFLUString() LOGIN#**** bad FLU");
    EXPECT_EQ(lines[0].level, KVREPORT_ERROR);
    EXPECT_EQ(lines[0].tag, 2048UL);

    capture.Clear();
    EXPECT_EQ(flu.SetFLUString("not an FLU text"), KVNET_BAD_REPLY);
    EXPECT_EQ(capture.Texts(), QStringList { "   -Error-C_KVFLU::SetFLUString() not an FLU text bad FLU" });
}

TEST(FLU, ParsingAddsToEarlierEntries)
{
    C_KVFLU flu;
    flu.AddParam("own", "0");
    // Entries a and b are added before #broken fails, and they are not rolled back. With own
    // before them and the second a after them, the count is 4, and looking up a finds the older
    // value 1.
    EXPECT_EQ(flu.SetFLUString("#a=1|1|#b=1|2|#broken"), KVNET_BAD_REPLY);
    EXPECT_EQ(flu.SetFLUString("#a=1|3|#;"), KVNET_OK);
    EXPECT_EQ(flu.GetNbParam(), 4);
    EXPECT_EQ(flu.GetParam("a"), "1");
    // The entry is stored, but GetFLUString keeps returning the last parsed text, so neither this
    // one nor the earlier entries show up in it.
    flu.AddParam("later", "x");
    EXPECT_EQ(flu.GetFLUString(), "#a=1|3|#;");
}

TEST(FLU, ReadsAReplyRecordByRecord)
{
    // Two records stand back to back. Each successful SetResultString removes one from the front
    // of the array, so the same variable feeds the next call. In a reply the name follows type=,
    // and anything before that, such as KV here, is ignored.
    QByteArray reply = QString::fromUtf8("type=META#count=1|2|#;KVtype=READ#name=2|é|#path=1|/|#;").toUtf8();
    C_KVFLU meta;
    ASSERT_TRUE(meta.SetResultString(reply));
    EXPECT_EQ(meta.GetCommand(), "META");
    EXPECT_EQ(meta.GetParam("count"), "2");
    // Unlike SetFLUString, reading a reply does not keep the source text: the record is encoded
    // afresh, with the identity and command= in place of type=.
    EXPECT_EQ(meta.GetFLUString(), Identity(4) + "command=META#count=1|2|#;");

    C_KVFLU read;
    ASSERT_TRUE(read.SetResultString(reply));
    EXPECT_EQ(read.GetCommand(), "READ");
    EXPECT_EQ(read.GetParam("name"), QString::fromUtf8("é"));
    EXPECT_TRUE(reply.isEmpty());

    C_KVFLU none;
    EXPECT_FALSE(none.SetResultString(reply));
}

// Without any '#' the bytes are left alone. Once a header has been read, its command stays set and
// the bytes are consumed up to the point of failure: ERROR#a=1|x|#zz leaves zz. None of these
// failures is reported, in contrast to SetFLUString.
TEST(FLU, ReplyRecordFailures)
{
    C_KVReportCapture capture;
    const struct {
        const char* name;
        QByteArray bytes;
        QByteArray left;
        QString command;
    } cases[] = {
        { "no #", "type=META", "type=META", "" },
        { "no =", "ERROR#a=1|x|#zz", "zz", "ERROR" },
        { "runs out", "type=READ#a=1|x|#", "", "READ" },
        { "value runs out", "type=READ#a=9|x", "", "READ" },
        { "name is the whole header without type=", "META#a=1|x|#", "", "META" },
    };
    for (const auto& c : cases) {
        // Works on a copy because SetResultString modifies its argument and the table is const.
        QByteArray bytes = c.bytes;
        C_KVFLU flu;
        EXPECT_FALSE(flu.SetResultString(bytes)) << c.name;
        EXPECT_EQ(bytes, c.left) << c.name;
        EXPECT_EQ(flu.GetCommand(), c.command) << c.name;
    }
    EXPECT_TRUE(capture.Lines().isEmpty());
}

TEST(FLU, ReplyReadFromAPositionMatchesTheConsumingForm)
{
    QByteArray reply;
    // The inner number is the digit count used as length: 7 gives n=1|7| and 42 gives n=2|42|.
    for (int i = 0; i < 50; ++i)
        reply
            += "type=READ#n=" + QByteArray::number(QByteArray::number(i).size()) + "|" + QByteArray::number(i) + "|#;";
    QByteArray consumed = reply;
    int pos = 0;
    int records = 0;
    while (pos < reply.size()) {
        C_KVFLU byPosition;
        C_KVFLU byRemoval;
        // This overload leaves the array unchanged and moves pos past the record, so what lies
        // after pos must equal what the consuming form has left.
        ASSERT_TRUE(byPosition.SetResultString(reply, pos));
        ASSERT_TRUE(byRemoval.SetResultString(consumed));
        EXPECT_EQ(byPosition.GetParam("n"), QString::number(records));
        EXPECT_EQ(byRemoval.GetParam("n"), QString::number(records));
        EXPECT_EQ(reply.mid(pos), consumed);
        ++records;
    }
    EXPECT_EQ(records, 50);

    C_KVFLU outside;
    // A position beyond the end or below zero must be refused rather than used as an index.
    int bad = reply.size() + 1;
    EXPECT_FALSE(outside.SetResultString(reply, bad));
    bad = -1;
    EXPECT_FALSE(outside.SetResultString(reply, bad));
}

TEST(FLU, TruncatedAndRandomTextsNeverCrashOrLoop)
{
    C_KVReportCapture capture;
    const QString valid
        = Make("LIST", { { "path", { "/a/b", QString::fromUtf8("é|#;") } }, { "n", { "12", "", "x" } } })
              .GetFLUString();
    const QByteArray validBytes = valid.toUtf8();

    // Every proper prefix must be refused, including the empty one. One value contains #; itself,
    // so a cut right after it looks finished, yet it is refused because the declared length has
    // not been satisfied.
    for (int cut = 0; cut <= valid.size(); ++cut) {
        C_KVFLU flu;
        const e_KVNetResult result = flu.SetFLUString(valid.left(cut));
        EXPECT_EQ(result, cut == valid.size() ? KVNET_OK : KVNET_BAD_REPLY) << cut;
    }

    // The fixed seed makes a failing round repeat when the same build runs again.
    std::mt19937 random(20240611);
    const char alphabet[] = "#=|;0123456789aK\x05\xc3\xa9";
    auto randomBytes = [&](int length) {
        QByteArray bytes;
        // The size minus one leaves out the terminating null of the literal. The bytes 0xc3 and
        // 0xa9 are drawn separately, so much of the input is not valid UTF-8.
        for (int i = 0; i < length; ++i)
            bytes += alphabet[random() % (sizeof(alphabet) - 1)];
        return bytes;
    };

    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // Rounds rotate through three kinds of input: pure noise of up to 63 bytes, a valid text
        // with up to three bytes overwritten, and a shortened valid text with up to 15 random
        // bytes attached.
        switch (round % 3) {
        case 0:
            bytes = randomBytes(random() % 64);
            break;
        case 1:
            bytes = validBytes;
            for (int n = 0; n < 3; ++n)
                bytes[int(random() % bytes.size())] = alphabet[random() % (sizeof(alphabet) - 1)];
            break;
        default:
            bytes = validBytes.left(random() % validBytes.size()) + randomBytes(random() % 16);
            break;
        }

        C_KVFLU flu;
        const e_KVNetResult result = flu.SetFLUString(QString::fromUtf8(bytes));
        ASSERT_TRUE(result == KVNET_OK || result == KVNET_BAD_REPLY);

        // Doubling the bytes gives the loop a chance to read a second record after the first.
        QByteArray reply = bytes + bytes;
        int records = 0;
        while (!reply.isEmpty()) {
            const int before = reply.size();
            C_KVFLU record;
            // A failure may consume nothing, so going on after one could loop forever. Each
            // success has to shrink the array, which is what makes the loop end.
            if (!record.SetResultString(reply))
                break;
            ASSERT_LT(reply.size(), before) << "a record was read without consuming anything";
            ASSERT_LE(++records, before);
        }
    }

    // Long runs that would make a reader that rescans the rest of the text for each entry crawl.
    for (const QByteArray& unit :
        { QByteArray("a="), QByteArray("#a="), QByteArray("1|"), QByteArray("#a=99999999999999999999|") }) {
        // No unit contains #;, so both readers must refuse every run. The last one also declares a
        // length too large for a signed 64-bit integer.
        const QByteArray bytes = "#" + unit.repeated(100000);
        C_KVFLU flu;
        EXPECT_EQ(flu.SetFLUString(QString::fromUtf8(bytes)), KVNET_BAD_REPLY) << unit.constData();
        QByteArray reply = "type=READ" + bytes;
        C_KVFLU record;
        EXPECT_FALSE(record.SetResultString(reply));
    }

    // Random UTF-16, lone surrogates included, through the text form.
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = random() % 48;
        // A quarter of the characters on average are arbitrary 16-bit units. The others come from
        // the first 12 characters of the alphabet, which are the four separators and the digits 0
        // to 7.
        for (int i = 0; i < length; ++i)
            text += QChar(ushort(random() % 4 == 0 ? random() % 0x10000 : alphabet[random() % 12]));
        C_KVFLU flu;
        const e_KVNetResult result = flu.SetFLUString(text);
        ASSERT_TRUE(result == KVNET_OK || result == KVNET_BAD_REPLY);
    }
}

TEST(FLU, RandomRecordsSurviveTheRoundTrip)
{
    std::mt19937 random(77);
    // The space is appended separately because split uses it up as the delimiter.
    const QStringList pool = QString::fromUtf8("a b | # ; = 0 1 2 3 é 😀 日 \n").split(' ') << " ";
    auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += pool.at(int(random() % pool.size()));
        return text;
    };
    for (int round = 0; round < 500; ++round) {
        C_KVFLU out;
        QList<Entry> entries;
        const int count = 1 + random() % 6;
        for (int i = 0; i < count; ++i) {
            // The k prefix keeps the key from being empty or starting with ';', and '=' is removed
            // because it would end the key early. '#', '|' and ';' may remain inside it.
            Entry e { "k" + QString::number(i) + randomText(random() % 4).remove('='), {} };
            const int values = 1 + random() % 4;
            // The v prefix keeps each value from being empty. An empty one would be dropped on
            // writing, and the lists compared below would differ.
            for (int v = 0; v < values; ++v)
                e.values << "v" + randomText(random() % 10);
            entries << e;
            out.AddParam(e.key, e.values);
        }
        C_KVFLU in;
        ASSERT_EQ(in.SetFLUString(out.GetFLUString()), KVNET_OK) << out.GetFLUString().toStdString();
        ASSERT_EQ(in.GetNbParam(), count);
        for (int i = 0; i < count; ++i) {
            QString key;
            QStringList values;
            in.GetParam(i, key, values);
            EXPECT_EQ(key, entries[i].key);
            EXPECT_EQ(values, entries[i].values);
        }
    }
}

// Codes from 1 to 1524 are raised by 16, so 29 becomes 45 and 1524 becomes 1540. Zero, negative
// numbers and 1525 pass through unchanged.
TEST(NetResult, ServiceCodesAreShiftedWithinTheirRange)
{
    const struct {
        int service;
        e_KVNetResult code;
    } cases[] = { { 29, 45 }, { 30, 46 }, { 1, 17 }, { 1524, 1540 }, { 1525, 1525 }, { 0, 0 }, { -3, -3 } };
    for (const auto& c : cases)
        EXPECT_EQ(KVNetFromServiceCode(c.service), c.code) << c.service;
    // The session and login checks take the shifted code, so a raw service number has to go
    // through KVNetFromServiceCode first: service 29 is tested as 45.
    EXPECT_TRUE(KVNetIsSessionLost(KVNetFromServiceCode(29)));
    EXPECT_TRUE(KVNetIsSessionLost(KVNetFromServiceCode(56)));
    EXPECT_TRUE(KVNetIsSessionLost(KVNetFromServiceCode(1301)));
    EXPECT_FALSE(KVNetIsSessionLost(KVNetFromServiceCode(30)));
    EXPECT_TRUE(KVNetIsLoginError(KVNetFromServiceCode(709)));
    EXPECT_FALSE(KVNetIsLoginError(KVNET_BAD_REPLY));
}
