/*
 * Feeds texts to the JSON parser and checks either the tree it builds or the error it reports.
 * Some tests drive the parser object directly, to see error codes, line numbers and who owns the
 * result. The others go through the node class's factories, where a failed parse shows up as a
 * node of the null kind instead of a missing one. The rules fixed here are looser than standard
 * JSON in places, for example on comments, leading zeros and text after the root.
 */
#include "core/C_KVJsonObject.h"
#include "core/C_KVJsonObjectParser.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
using Node = std::unique_ptr<C_KVJsonObject>;

// Gives a node even when the text is bad: a failure is a node of kind KVJSON_NULL, so callers
// check the kind, not the pointer.
Node Parse(const QString& text)
{
    return Node(C_KVJsonObject::FromJsonString(text));
}

// The single element of a one-element array text.
Node Element(const QString& text)
{
    Node array = Parse(text);
    // Returns null for anything but a one-element array, a failed parse included, so callers
    // assert on the pointer before using it.
    if (array->GetType() != KVJSON_ARRAY || array->GetArraySize() != 1)
        return nullptr;
    // The element belongs to the array, which is freed on return, so the caller gets a deep copy.
    return Node(new C_KVJsonObject(array->GetArrayAt(0)));
}
} // namespace

TEST(JsonParser, TextsThatParseOrFailWithTheirError)
{
    const struct {
        const char* text;
        int error; // 0: parses
    } cases[] = {
        // The end mark is a separator: an empty text fails on it like any text without a container.
        { "", 1 },
        { "#", 1 },
        { "   \n ", 1 },
        { "12", 1 },
        { "\"s\"", 1 },
        { "true", 1 },
        { "null", 1 },
        { "[]", 0 },
        { "{}", 0 },
        { "  /* lead */ [1]", 0 },
        { "[1, /* note */ 2]", 0 },
        { "[1, // note\n 2]", 3 },
        { "[1 /* never closed ]", 2 },
        { "[1, 2,]", 1 },
        { "{\"a\": 1,}", 7 },
        { "[1 2]", 4 },
        { "{\"a\": 1 \"b\": 2}", 5 },
        { "{\"a\" 1}", 6 },
        { "{a: 1}", 7 },
        { "{1: 1}", 7 },
        { "[undefined]", 11 },
        { "[True]", 11 },
        { "[-]", 9 },
        { "[1e]", 9 },
        { "[1.2.3]", 3 },
        { "[1e999]", 9 },
        { "[:]", 1 },
        { "[}", 1 },
        { "[1]", 0 },
        { "[1] ]", 0 },
        { "[1] 7", 0 },
        { "[1] trailing", 0 },
        { "[1] @", 3 },
        { "[1] \"unclosed", 2 },
        { "[1] /* unclosed", 2 },
        { "[1", 4 },
        { "[\"abc", 2 },
        { "[\"\\u00g1\"]", 10 },
        { "[\"\\u00", 10 },
        { "[\"a\\", 2 },
        { "[1]#", 0 },
        { "[#]", 1 },
        { "[/]", 3 },
        { "[/*/]", 2 },
        { "[/**/1]", 0 },
        { "{\"a\":{\"b\":[{}]}}", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new parser for each row, so no error or result carries over from the row before.
        C_KVJsonObjectParser parser;
        const bool parsed = parser.Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed, c.error == 0);
        EXPECT_EQ(parser.GetLastError(), c.error);
        // The caller owns what TakeResult returns, and the smart pointer frees it. After a failure
        // there is nothing to take.
        std::unique_ptr<C_KVJsonObject> result(parser.TakeResult());
        EXPECT_EQ(result != nullptr, parsed);
        // Runs the same text through the node factory, which must agree with the parser on success
        // although it reports failure by kind.
        Node node = Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(node->GetType() != KVJSON_NULL, parsed);
    }
}

TEST(JsonParser, ErrorTextsCarryTheLine)
{
    C_KVJsonObjectParser parser;
    EXPECT_FALSE(parser.Parse("[\n1,\n\n 2 @]"));
    EXPECT_EQ(parser.GetLastErrorString(), "Bad separator line 4");
    // Line feeds inside strings count, those inside comments do not.
    EXPECT_FALSE(parser.Parse("[\"a\nb\", /* x\ny */\n{\"k\" 1}]"));
    EXPECT_EQ(parser.GetLastErrorString(), "Missing ':' in object line 3");
    EXPECT_TRUE(parser.Parse("[1]"));
    EXPECT_EQ(parser.GetLastErrorString(), "");
    // The successful parse left a tree in the parser; taking it makes this test responsible for
    // freeing it.
    delete parser.TakeResult();

    // ErrorText gives the bare message without a line number. Code 12 has no message of its own
    // and falls back to the same text as code 10.
    const struct {
        int code;
        const char* text;
    } texts[] = {
        { 0, "" },
        { 1, "Syntax error" },
        { 2, "Unexpected end" },
        { 3, "Bad separator" },
        { 4, "Missing closing bracket or separator" },
        { 5, "Missing closing brace or separator" },
        { 6, "Missing ':' in object" },
        { 7, "String expected" },
        { 8, "Number expected" },
        { 9, "Bad number" },
        { 10, "Undefined error" },
        { 11, "bad type in object" },
        { 100, "Unknown fatal error" },
        { 1000, "Corrupted json object" },
        { 12, "Undefined error" },
    };
    for (const auto& t : texts)
        EXPECT_EQ(C_KVJsonObjectParser::ErrorText(t.code), QString::fromLatin1(t.text)) << t.code;
}

// The spelling decides the kind. A fraction or an exponent makes a double even for whole values
// such as 1.0 and 1e3. Plain digits make an integer, read as decimal despite a leading zero, so
// 012 is 12. Digits beyond the signed 64-bit range become a double instead of failing: twenty
// nines read as 1e20.
TEST(JsonParser, Numbers)
{
    const struct {
        const char* text;
        e_KVJsonObjNodeType type;
        long long integer;
        double real;
    } cases[] = {
        { "[12]", KVJSON_INTEGER, 12, 0 },
        { "[012]", KVJSON_INTEGER, 12, 0 },
        { "[-0]", KVJSON_INTEGER, 0, 0 },
        { "[-9223372036854775808]", KVJSON_INTEGER, -9223372036854775807LL - 1, 0 },
        { "[9223372036854775807]", KVJSON_INTEGER, 9223372036854775807LL, 0 },
        { "[-1.5]", KVJSON_DOUBLE, 0, -1.5 },
        { "[1e3]", KVJSON_DOUBLE, 0, 1000.0 },
        { "[1E+3]", KVJSON_DOUBLE, 0, 1000.0 },
        { "[25e-1]", KVJSON_DOUBLE, 0, 2.5 },
        { "[1.0]", KVJSON_DOUBLE, 0, 1.0 },
        { "[99999999999999999999]", KVJSON_DOUBLE, 0, 1e20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Node value = Element(c.text);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->GetType(), c.type);
        // Both getters are checked in every row: the one that does not match the kind must give 0.
        EXPECT_EQ(value->GetInteger(), c.integer);
        EXPECT_DOUBLE_EQ(value->GetDouble(), c.real);
    }
}

TEST(JsonParser, StringsAndLiterals)
{
    const struct {
        const char* text;
        QString value;
    } cases[] = {
        { "[\"a\nb\tc\"]", "a\nb\tc" },
        { "[\"\\u00e9\\u00C9\"]", QString::fromUtf8("éÉ") },
        { "[\"\\q\\\"\\\\\\/\"]", "q\"\\/" },
        { "[\"\\b\\f\\n\\r\\t\"]", "\b\f\n\r\t" },
        { "[\"\\ud83d\\ude00\"]", QString::fromUtf8("😀") },
        { "[\"\"]", "" },
        { "[\"é 😀\"]", QString::fromUtf8("é 😀") },
        { "[\"# end mark inside\"]", "# end mark inside" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Node value = Element(QString::fromUtf8(c.text));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->GetType(), KVJSON_STRING);
        EXPECT_EQ(value->GetString(), c.value);
    }
    // The null literal is a real element and counts towards the size of three.
    Node literals = Parse("[true, false, null]");
    ASSERT_EQ(literals->GetArraySize(), 3);
    EXPECT_TRUE(literals->GetArrayAt(0)->GetBool());
    EXPECT_EQ(literals->GetArrayAt(1)->GetType(), KVJSON_BOOL);
    EXPECT_FALSE(literals->GetArrayAt(1)->GetBool());
    EXPECT_EQ(literals->GetArrayAt(2)->GetType(), KVJSON_NULL);
}

// The parser keeps the first value of a repeated name, the opposite of AddToObject, which replaces
// it. Code that fills an object while parsing therefore cannot simply add each member as it comes.
TEST(JsonParser, RepeatedMemberKeepsItsFirstValue)
{
    Node object = Parse("{\"b\": 1, \"a\": 2, \"b\": 3}");
    ASSERT_EQ(object->GetType(), KVJSON_OBJECT);
    EXPECT_EQ(object->GetObjectKeys(), QStringList({ "a", "b" }));
    EXPECT_EQ(object->GetObjectValue("b")->GetInteger(), 1);
    EXPECT_EQ(object->ToJsonString(), "\n{\n\"a\" : 2,\n\"b\" : 1\n}");

    // The later value is dropped whole, not merged, even when it is a container of another kind.
    Node nested = Parse("{\"k\": {\"x\": 1}, \"k\": [2]}");
    EXPECT_EQ(nested->GetObjectValue("k")->GetType(), KVJSON_OBJECT);
}

// The content survives writing and reading, but not always kind or precision. 100.0 is written as
// 100 and comes back as an integer; 3.14159265 is cut to six digits and comes back as 3.14159.
TEST(JsonParser, WrittenTextReadsBack)
{
    C_KVJsonObject array(KVJSON_ARRAY);
    array.AppendToArray(100.0);
    array.AppendToArray(3.14159265);
    array.AppendToArray(QString(QChar(0x01)) + "x");
    EXPECT_EQ(array.ToJsonString(), "[100, 3.14159, \"\\u0001x\"]");
    Node back = Parse(array.ToJsonString());
    ASSERT_EQ(back->GetArraySize(), 3);
    EXPECT_EQ(back->GetArrayAt(0)->GetType(), KVJSON_INTEGER);
    EXPECT_EQ(back->GetArrayAt(0)->GetInteger(), 100);
    EXPECT_DOUBLE_EQ(back->GetArrayAt(1)->GetDouble(), 3.14159);
    EXPECT_EQ(back->GetArrayAt(2)->GetString(), QString(QChar(0x01)) + "x");

    Node empty = Parse("{}");
    EXPECT_EQ(empty->ToJsonString(), "\n{}");
    // An empty object is written with a leading line feed, which the parser has to skip as white
    // space.
    Node again = Parse(empty->ToJsonString());
    EXPECT_EQ(again->GetType(), KVJSON_OBJECT);
}

TEST(JsonParser, BufferIsUtf8WithAnOptionalByteOrderMark)
{
    const QByteArray text = QString::fromUtf8("[\"é\"]").toUtf8();
    // These three bytes are the UTF-8 byte order mark. Both forms must give the same single
    // string, so the mark is neither an error nor part of the text.
    const QByteArray marked = QByteArray("\xEF\xBB\xBF") + text;
    for (const QByteArray& bytes : { text, marked }) {
        Node node(
            C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()));
        ASSERT_EQ(node->GetArraySize(), 1);
        EXPECT_EQ(node->GetArrayAt(0)->GetString(), QString::fromUtf8("é"));
    }
    // Only the length given is read.
    const QByteArray longer = "[1][";
    // A length of 3 covers "[1]" and leaves out the bracket that follows it in memory.
    Node part(C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(longer.constData()), 3));
    EXPECT_EQ(part->GetArraySize(), 1);
    // A null pointer gives a null node whatever length comes with it, so the pointer has to be
    // checked before any byte is read.
    Node none(C_KVJsonObject::FromJsonBuffer(nullptr, 10));
    EXPECT_EQ(none->GetType(), KVJSON_NULL);
    // A length of zero is treated like an empty text and fails, although the pointer is valid.
    Node zero(C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(text.constData()), 0));
    EXPECT_EQ(zero->GetType(), KVJSON_NULL);
}

TEST(JsonParser, OneParserServesSeveralTexts)
{
    C_KVJsonObjectParser parser;
    // The text breaks off after the parser has begun an array; the next check requires that the
    // unfinished tree cannot be taken.
    EXPECT_FALSE(parser.Parse("[1,"));
    EXPECT_EQ(parser.TakeResult(), nullptr);
    EXPECT_TRUE(parser.Parse("[1]"));
    // The error of the failed text must be cleared by the next good one.
    EXPECT_EQ(parser.GetLastError(), 0);
    // A result not taken is freed by the next parse or by the parser.
    EXPECT_TRUE(parser.Parse("[2]"));
    Node result(parser.TakeResult());
    ASSERT_TRUE(result);
    // The array from "[1]" was never taken, so a value of 2 shows that the newer tree took its
    // place.
    EXPECT_EQ(result->GetArrayAt(0)->GetInteger(), 2);
    // The array taken above now belongs to result, so this parse must not free it. The new object
    // stays with the parser until its destructor runs.
    EXPECT_TRUE(parser.Parse("{}"));
}
