/*
 * Exercises one JSON node class from construction to written text. Nodes are built by constructor,
 * by factory or by parsing, then read back through typed getters that answer with an empty value
 * when the kind does not match. Containers take ownership of the raw node pointers handed to them,
 * so the tests keep a root in a smart pointer or on the stack and let it free its children. The
 * later tests fix the exact output: layout, escapes, number format, and the UTF-8 buffer that has
 * to follow changes to the node.
 */
#include "core/C_KVJsonObject.h"

#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Node = std::unique_ptr<C_KVJsonObject>;

// Takes ownership of the raw pointer the factory returns. Callers use the node without a null
// check, so they rely on getting a node for the texts they pass.
Node Parse(const QString& text)
{
    return Node(C_KVJsonObject::FromJsonString(text));
}
} // namespace

// A getter of another kind returns false, 0, 0.0 or an empty string instead of converting: the
// node made from 2.5 gives 0 from GetInteger, not 2.
TEST(JsonObject, EachConstructorMakesItsKindAndGettersNeverConvert)
{
    // The kind constructor makes arrays and objects; asked for KVJSON_STRING or KVJSON_INTEGER it
    // gives a null node. The rows hold raw owning pointers until the loop picks them up.
    const struct {
        C_KVJsonObject* node;
        e_KVJsonObjNodeType type;
        bool boolean;
        long long integer;
        double real;
        const char* text;
    } cases[] = {
        { new C_KVJsonObject(), KVJSON_NULL, false, 0, 0.0, "" },
        { new C_KVJsonObject(true), KVJSON_BOOL, true, 0, 0.0, "" },
        { new C_KVJsonObject(false), KVJSON_BOOL, false, 0, 0.0, "" },
        { new C_KVJsonObject(-5LL), KVJSON_INTEGER, false, -5, 0.0, "" },
        { new C_KVJsonObject(7L), KVJSON_INTEGER, false, 7, 0.0, "" },
        { new C_KVJsonObject(static_cast<short>(-3)), KVJSON_INTEGER, false, -3, 0.0, "" },
        { new C_KVJsonObject(static_cast<unsigned short>(65535)), KVJSON_INTEGER, false, 65535, 0.0, "" },
        { new C_KVJsonObject(4294967295UL), KVJSON_INTEGER, false, 4294967295LL, 0.0, "" },
        // An unsigned 64-bit value keeps its bits.
        { new C_KVJsonObject(18446744073709551615ULL), KVJSON_INTEGER, false, -1, 0.0, "" },
        { new C_KVJsonObject(2.5), KVJSON_DOUBLE, false, 0, 2.5, "" },
        { new C_KVJsonObject(QStringLiteral("texte")), KVJSON_STRING, false, 0, 0.0, "texte" },
        { new C_KVJsonObject("latin"), KVJSON_STRING, false, 0, 0.0, "latin" },
        { new C_KVJsonObject(KVJSON_ARRAY), KVJSON_ARRAY, false, 0, 0.0, "" },
        { new C_KVJsonObject(KVJSON_OBJECT), KVJSON_OBJECT, false, 0, 0.0, "" },
        { new C_KVJsonObject(KVJSON_STRING), KVJSON_NULL, false, 0, 0.0, "" },
        { new C_KVJsonObject(KVJSON_INTEGER), KVJSON_NULL, false, 0, 0.0, "" },
        { C_KVJsonObject::NewArray(), KVJSON_ARRAY, false, 0, 0.0, "" },
        { C_KVJsonObject::NewObject(), KVJSON_OBJECT, false, 0, 0.0, "" },
    };
    for (const auto& c : cases) {
        // Owns the row's node for this pass. The checks below are EXPECT, not ASSERT, because
        // leaving the loop early would leak the nodes of the remaining rows.
        Node node(c.node);
        SCOPED_TRACE(node->ToJsonString().toStdString());
        EXPECT_EQ(node->GetType(), c.type);
        EXPECT_EQ(node->GetBool(), c.boolean);
        EXPECT_EQ(node->GetInteger(), c.integer);
        EXPECT_EQ(node->GetDouble(), c.real);
        EXPECT_EQ(node->GetString(), QString::fromLatin1(c.text));
        // Container calls are made on scalars and empty containers alike, so they must answer 0,
        // nullptr or an empty list for every kind.
        EXPECT_EQ(node->GetArraySize(), 0);
        EXPECT_EQ(node->GetArrayAt(0), nullptr);
        EXPECT_TRUE(node->GetObjectKeys().isEmpty());
        EXPECT_EQ(node->GetObjectValue("x"), nullptr);
        EXPECT_EQ(node->GetLastError(), 0);
        EXPECT_TRUE(node->GetLastErrorString().isEmpty());
    }
}

TEST(JsonObject, CStringIsReadAsLatin1)
{
    // The byte E9 is é in Latin-1 but an incomplete sequence in UTF-8, so this fails if the
    // constructor decodes its argument as UTF-8.
    C_KVJsonObject node("caf\xe9");
    EXPECT_EQ(node.GetString(), QString::fromUtf8("café"));
}

TEST(JsonObject, DeepCopyIsIndependentOfItsSource)
{
    Node source(C_KVJsonObject::NewObject());
    Node inner(C_KVJsonObject::NewArray());
    inner->AppendToArray(1LL);
    inner->AppendToArray("deux");
    // release() gives the array to the object, which frees it from now on; inner is null
    // afterwards.
    source->AddToObject("list", inner.release());
    source->AddToObject("flag", true);

    Node copy(new C_KVJsonObject(source.get()));
    // Both edits come after the copy. The source list grows to three elements and its flag goes,
    // while the copy must still show two elements and the flag.
    source->GetObjectValue("list")->AppendToArray(3.5);
    source->RemoveFromObject("flag");

    ASSERT_EQ(copy->GetType(), KVJSON_OBJECT);
    EXPECT_EQ(copy->GetObjectKeys(), QStringList({ "flag", "list" }));
    EXPECT_TRUE(copy->GetObjectValue("flag")->GetBool());
    ASSERT_EQ(copy->GetObjectValue("list")->GetArraySize(), 2);
    EXPECT_EQ(copy->GetObjectValue("list")->GetArrayAt(1)->GetString(), "deux");
    EXPECT_NE(copy->GetObjectValue("list"), source->GetObjectValue("list"));

    // The cast selects the constructor that copies a node. A null source gives a node of the null
    // kind.
    Node fromNull(new C_KVJsonObject(static_cast<const C_KVJsonObject*>(nullptr)));
    EXPECT_EQ(fromNull->GetType(), KVJSON_NULL);
}

TEST(JsonObject, ObjectMembersAreReplacedRemovedAndOrderedByName)
{
    C_KVJsonObject object(KVJSON_OBJECT);
    object.AddToObject("b", 1LL);
    object.AddToObject("a", QStringLiteral("x"));
    object.AddToObject("B", 2.0);
    object.AddToObject(QString::fromUtf8("é"), false);
    // Adding under an existing name replaces the value: "b" goes from 1 to 9 and the object keeps
    // four names.
    object.AddToObject("b", new C_KVJsonObject(9LL));
    // UTF-16 code units, case-sensitive: upper case before lower case, accents after ASCII.
    EXPECT_EQ(object.GetObjectKeys(), QStringList({ "B", "a", "b", QString::fromUtf8("é") }));
    EXPECT_EQ(object.GetObjectValue("b")->GetInteger(), 9);

    // Puts a member back under its own name. If the replacement freed the old value before storing
    // the new one, both being the same node, the object would hold a dangling pointer.
    C_KVJsonObject* member = object.GetObjectValue("a");
    object.AddToObject("a", member);
    EXPECT_EQ(object.GetObjectValue("a")->GetString(), "x");

    // The first removal leaves three of the four names; the second finds nothing and reports
    // false.
    EXPECT_TRUE(object.RemoveFromObject("B"));
    EXPECT_FALSE(object.RemoveFromObject("B"));
    EXPECT_EQ(object.GetObjectKeys().size(), 3);
    // Calls meant for another kind report false on an object.
    EXPECT_FALSE(object.EmptyArray());
    EXPECT_FALSE(object.SetInteger(4));
}

TEST(JsonObject, ArraysKeepOrderAndOnlyArraysTakeElements)
{
    C_KVJsonObject array(KVJSON_ARRAY);
    array.AppendToArray(1);
    array.AppendToArray(2U);
    array.AppendToArray("three");
    // Prepending shifts the others up by one, so the array reads 0, 1, 2, "three" and element i +
    // 1 holds i + 1 in the loop below.
    array.PrependToArray(new C_KVJsonObject(0LL));
    ASSERT_EQ(array.GetArraySize(), 4);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(array.GetArrayAt(i + 1)->GetInteger(), i + 1);
    EXPECT_EQ(array.GetArrayAt(0)->GetInteger(), 0);
    // Valid indexes run from 0 to size - 1; -1 and 4, the size itself, both give nullptr.
    EXPECT_EQ(array.GetArrayAt(-1), nullptr);
    EXPECT_EQ(array.GetArrayAt(4), nullptr);
    EXPECT_FALSE(array.RemoveFromObject("x"));
    EXPECT_TRUE(array.EmptyArray());
    EXPECT_EQ(array.GetArraySize(), 0);

    // The wrong kind changes nothing; a handed-over node is destroyed (the sanitizer build sees a leak).
    C_KVJsonObject integer(5LL);
    integer.AppendToArray(new C_KVJsonObject("lost"));
    integer.AddToObject("k", new C_KVJsonObject("lost"));
    integer.PrependToArray(new C_KVJsonObject("lost"));
    integer.AppendToArray(1.5);
    // Three nodes and one plain value were offered to an integer, and its text is still the bare
    // number.
    EXPECT_EQ(integer.ToJsonString(), "5");
    EXPECT_TRUE(integer.SetInteger(-8));
    EXPECT_EQ(integer.GetInteger(), -8);
}

// Arrays stay on one line with ", " between elements, while an object starts on a new line. Nested
// arrays and objects both add a depth level. An object at depth d has d - 1 tabs before its braces
// and d before its members; at the root both have none. In the last row the object in the list is
// at depth 2, so one tab for braces and two for members, and the object under "z" gets two and
// three.
TEST(JsonObject, WriterLayoutOfContainers)
{
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        { "{}", "\n{}" },
        { "[]", "[]" },
        { "[1, [2, []], \"x\"]", "[1, [2, []], \"x\"]" },
        { "{\"a\": 1}", "\n{\n\"a\" : 1\n}" },
        { "{\"b\": true, \"a\": null}", "\n{\n\"a\" : null,\n\"b\" : true\n}" },
        // An object member written at depth 1: its braces get no tab, its members one.
        { "{\"o\": {\"k\": 1, \"l\": {}}}", "\n{\n\"o\" : \n{\n\t\"k\" : 1,\n\t\"l\" : \n\t{}\n}\n}" },
        // Objects inside an array each start on a new line.
        { "[{\"a\": 1}, {\"b\": 2}]", "[\n{\n\t\"a\" : 1\n}, \n{\n\t\"b\" : 2\n}]" },
        { "{\"l\": [{\"z\": {\"y\": 0}}]}",
            "\n{\n\"l\" : [\n\t{\n\t\t\"z\" : \n\t\t{\n\t\t\t\"y\" : 0\n\t\t}\n\t}]\n}" },
    };
    for (const auto& c : cases) {
        Node node = Parse(c.text);
        EXPECT_EQ(node->ToJsonString(), QString::fromUtf8(c.written)) << c.text;
    }
}

TEST(JsonObject, WriterEscapesStrings)
{
    C_KVJsonObject array(KVJSON_ARRAY);
    array.AppendToArray(QString::fromUtf8("q\" b\\ s/ é \b\f\n\r\t"));
    array.AppendToArray(QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f));
    C_KVJsonObject* object = C_KVJsonObject::NewObject();
    // Member names go through the same escaping as string values.
    object->AddToObject("na\"me\n", 1);
    array.AppendToArray(object);
    EXPECT_EQ(array.ToJsonString(),
        QString::fromUtf8("[\"q\\\" b\\\\ s/ é \\b\\f\\n\\r\\t\", \"\\u0001\\u001f") + QChar(0x7f)
            + "\", \n{\n\t\"na\\\"me\\n\" : 1\n}]");
}

// Doubles are written with six significant digits and no trailing zeros. 123456 still fits, while
// 1234567 needs seven digits and becomes 1.23457e+06. Small values switch to an exponent below
// 0.0001.
TEST(JsonObject, WriterNumbers)
{
    const struct {
        double value;
        const char* written;
    } doubles[] = {
        { 0.5, "0.5" },
        { 3.14159265, "3.14159" },
        { 1e6, "1e+06" },
        { 100.0, "100" },
        { -2.5e-7, "-2.5e-07" },
        { 123456.0, "123456" },
        { 1234567.0, "1.23457e+06" },
        { 0.0001, "0.0001" },
        { 0.00001, "1e-05" },
        { 1e100, "1e+100" },
    };
    for (const auto& c : doubles) {
        C_KVJsonObject node(c.value);
        EXPECT_EQ(node.ToJsonString(), c.written) << c.value;
    }
    // The lowest 64-bit value has no direct literal, since 9223372036854775808 does not fit in
    // long long before the minus is applied.
    C_KVJsonObject negative(-9223372036854775807LL - 1);
    EXPECT_EQ(negative.ToJsonString(), "-9223372036854775808");
}

TEST(JsonObject, DoublesMatchTheCLibraryG)
{
    // Only comparable while the C library formats with a decimal point.
    char probe[16];
    // snprintf follows the process locale, which may use a decimal comma, so the comparison is
    // skipped in that case.
    std::snprintf(probe, sizeof(probe), "%g", 0.5);
    if (QByteArray(probe) != "0.5")
        GTEST_SKIP() << "process locale does not use a decimal point";
    // The fixed seed gives the same 5000 values on every run, so a failure can be repeated.
    QRandomGenerator random(20240611);
    for (int i = 0; i < 5000; ++i) {
        const double mantissa = random.generateDouble() * 2.0 - 1.0;
        // The upper bound of bounded() is exclusive, so exponents run from -80 to 79. With a
        // mantissa between -1 and 1, this covers both signs and both the plain and the exponent
        // notation.
        const double value = std::ldexp(mantissa, static_cast<int>(random.bounded(-80, 80)));
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%g", value);
        C_KVJsonObject node(value);
        ASSERT_EQ(node.ToJsonString(), QString::fromLatin1(expected)) << value;
    }
}

TEST(JsonObject, JsonBufferIsTheUtf8TextKeptUntilTheNodeChanges)
{
    C_KVJsonObject object(KVJSON_OBJECT);
    object.AddToObject("k", QString::fromUtf8("é"));
    const QByteArray expected = QString::fromUtf8("\n{\n\"k\" : \"é\"\n}").toUtf8();
    // The two arguments may be evaluated in either order, so the size has to be right whether or
    // not the buffer was asked for first. The é takes two bytes, making 15 bytes for 14
    // characters.
    EXPECT_EQ(QByteArray(object.GetJsonBuffer(), object.GetJsonBufferSize()), expected);
    EXPECT_EQ(object.GetJsonBufferSize(), expected.size());

    object.AddToObject("l", 2);
    // Built without a length, QByteArray stops at the first zero byte, so this also needs the
    // buffer to be zero-terminated. The member added after the first read must appear in it.
    EXPECT_EQ(QByteArray(object.GetJsonBuffer()), object.ToJsonString().toUtf8());
    object.RemoveFromObject("k");
    EXPECT_EQ(QByteArray(object.GetJsonBuffer()), QByteArray("\n{\n\"l\" : 2\n}"));

    C_KVJsonObject integer(1LL);
    EXPECT_EQ(QByteArray(integer.GetJsonBuffer()), "1");
    // Changing a scalar in place must renew the buffer too, just as adding or removing members
    // does.
    integer.SetInteger(22);
    EXPECT_EQ(QByteArray(integer.GetJsonBuffer()), "22");
}
