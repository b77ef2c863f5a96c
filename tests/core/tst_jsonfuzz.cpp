// Hostile inputs for the JSON engine: truncated, random, mutated and deeply nested texts must be
// refused or read, never crash, hang or exhaust the stack.
#include "core/C_KVJsonObject.h"
#include "core/C_KVJsonObjectParser.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Node = std::unique_ptr<C_KVJsonObject>;

// These tests rely on a refused text giving a node of type KVJSON_NULL and not a null pointer,
// which is why they use the result without checking it. They test for refusal by that type, so the
// texts they expect to parse have an array or object at the root.
Node Parse(const QString& text)
{
    return Node(C_KVJsonObject::FromJsonString(text));
}

// The length is passed along, so a zero byte inside the data does not end the input.
Node ParseBytes(const QByteArray& bytes)
{
    return Node(
        C_KVJsonObject::FromJsonBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()));
}

// Mixes a comment, escapes, an exponent, nesting and a raw line feed inside a string. The closing
// bracket is the last character, so each shorter prefix is incomplete; the truncation test depends
// on that.
const char* const kDocument
    = "/* entries */ [\n"
      "  {\"name\": \"A\", \"description\": \"d\\u00e9j\\u00e0\", \"value\": [1, -2.5e3, true]},\n"
      "  {\"name\": \"B\", \"description\": \"\", \"value\": {\"x\": null, \"y\": {\"z\": []}}},\n"
      "  {\"name\": \"C\", \"description\": \"tab\\there\", \"value\": \"line\nfeed\"}\n"
      "]";

// A parsed tree written, read and written again gives the same text (doubles settle after one pass).
void ExpectStableRoundTrip(C_KVJsonObject* node, const QString& source)
{
    // The first text is not compared with the second, because writing a double may round it. From
    // the second text on, nothing may change any more.
    const QString first = node->ToJsonString();
    Node again = Parse(first);
    ASSERT_NE(again->GetType(), KVJSON_NULL) << source.toStdString();
    const QString second = again->ToJsonString();
    Node third = Parse(second);
    EXPECT_EQ(third->ToJsonString(), second) << source.toStdString();
}

// A random tree built through the node operations.
C_KVJsonObject* RandomTree(QRandomGenerator& random, int depth)
{
    // Kinds 0 to 4 are leaves, 5 and 6 are containers. Beyond depth 4 only leaves can be drawn, so
    // the recursion ends at depth 5 at the latest.
    const int kind = static_cast<int>(random.bounded(depth > 4 ? 5 : 7));
    switch (kind) {
    case 0:
        return new C_KVJsonObject();
    case 1:
        return new C_KVJsonObject(random.bounded(2) == 1);
    case 2:
        // Reading all 64 random bits as a signed number covers negative values and both ends of
        // the range.
        return new C_KVJsonObject(static_cast<long long>(random.generate64()));
    case 3:
        // Eighths are exact in binary but can need more digits than the writer gives: 99999 / 8 is
        // 12499.875.
        return new C_KVJsonObject(static_cast<double>(random.bounded(100000)) / 8.0);
    case 4: {
        QString text;
        const int length = static_cast<int>(random.bounded(8));
        // Covers control characters, the quote, the backslash and letters beyond ASCII. Zero is
        // left out, and the upper bound is exclusive.
        for (int i = 0; i < length; ++i)
            text += QChar(static_cast<ushort>(random.bounded(1, 0x2FF)));
        return new C_KVJsonObject(text);
    }
    case 5: {
        C_KVJsonObject* array = C_KVJsonObject::NewArray();
        const int count = static_cast<int>(random.bounded(4));
        for (int i = 0; i < count; ++i)
            array->AppendToArray(RandomTree(random, depth + 1));
        return array;
    }
    default: {
        C_KVJsonObject* object = C_KVJsonObject::NewObject();
        const int count = static_cast<int>(random.bounded(4));
        // Names are single characters, so two rounds can draw the same one; the count is the
        // number of additions, not necessarily of distinct names.
        for (int i = 0; i < count; ++i)
            object->AddToObject(
                QString(QChar(static_cast<ushort>(random.bounded(1, 0x7F)))), RandomTree(random, depth + 1));
        return object;
    }
    }
}

// For example "[", "]", depth 3 and core "0" give "[[[0]]]". The pieces may hold several
// characters, and then each repetition can add more than one level.
QString Nested(const QString& open, const QString& close, int depth, const QString& core = QString())
{
    return open.repeated(depth) + core + close.repeated(depth);
}
} // namespace

TEST(JsonFuzz, EveryTruncationOfADocumentIsRefused)
{
    const QString document = QString::fromUtf8(kDocument);
    Node whole = Parse(document);
    ASSERT_EQ(whole->GetType(), KVJSON_ARRAY);
    ASSERT_EQ(whole->GetArraySize(), 3);
    // Starts with the empty text and stops one short of the full length, which has just been shown
    // to parse.
    for (int length = 0; length < document.size(); ++length) {
        Node part = Parse(document.left(length));
        EXPECT_EQ(part->GetType(), KVJSON_NULL) << length;
    }
    const QByteArray bytes = document.toUtf8();
    // Repeats the cuts through the entry point for bytes, which takes a length of its own.
    for (int length = 0; length < bytes.size(); ++length)
        EXPECT_EQ(ParseBytes(bytes.left(length))->GetType(), KVJSON_NULL) << length;
}

TEST(JsonFuzz, RandomTextsNeverBreakTheParser)
{
    // Characters of the dialect, weighted so that some texts parse.
    const QString alphabet = QString::fromUtf8("[[[]]]{{}}::,,,\"\"\"\\\\/*#  \n\t0123456789-.eE+truefalsnl@é\x01");
    // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
    QRandomGenerator random(7);
    int parsed = 0;
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Begins with an opening bracket, so that fewer texts fail on their very first character.
        text += random.bounded(2) ? QLatin1Char('[') : QLatin1Char('{');
        const int length = static_cast<int>(random.bounded(40));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(static_cast<int>(random.bounded(alphabet.size())));
        // Uses the parser directly because the error code and text have to be seen: success must
        // leave code 0, and refusal must set both.
        C_KVJsonObjectParser parser;
        if (parser.Parse(text)) {
            ++parsed;
            // The result is taken over into an owning pointer, which frees the tree at the end of
            // the round.
            Node node(parser.TakeResult());
            ASSERT_TRUE(node);
            EXPECT_EQ(parser.GetLastError(), 0);
            ExpectStableRoundTrip(node.get(), text);
        } else {
            EXPECT_NE(parser.GetLastError(), 0) << text.toStdString();
            EXPECT_FALSE(parser.GetLastErrorString().isEmpty());
        }
    }
    // Had no text parsed, the round trip above would never have run and the test would have proved
    // nothing about it.
    EXPECT_GT(parsed, 0);
}

TEST(JsonFuzz, MutatedAndRandomBytesNeverBreakTheParser)
{
    const QByteArray document = QByteArray(kDocument);
    QRandomGenerator random(11);
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes = document;
        // One to five edits, since the upper bound is exclusive. Each edit works on the result of
        // the one before.
        const int edits = static_cast<int>(random.bounded(1, 6));
        for (int i = 0; i < edits; ++i) {
            const int at = static_cast<int>(random.bounded(bytes.size()));
            switch (random.bounded(3)) {
            case 0:
                bytes[at] = static_cast<char>(random.bounded(256));
                break;
            case 1:
                bytes.remove(at, static_cast<int>(random.bounded(1, 8)));
                break;
            default:
                bytes.insert(at, static_cast<char>(random.bounded(256)));
                break;
            }
            // An edit can remove everything, and the next random position needs a size above zero.
            if (bytes.isEmpty())
                bytes = "[";
        }
        Node node = ParseBytes(bytes);
        // A changed document may still be valid, for instance when the edit falls inside a string
        // or the comment. Either outcome is accepted, but an accepted tree must survive the round
        // trip.
        if (node->GetType() != KVJSON_NULL)
            ExpectStableRoundTrip(node.get(), QString::fromUtf8(bytes));
    }
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes(static_cast<int>(random.bounded(1, 64)), '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random.bounded(256));
        // The outcome is ignored; the check is that the call returns at all.
        ParseBytes(bytes);
    }
}

TEST(JsonFuzz, DeepNestingIsRefusedBeyondTheLimit)
{
    // The limit itself is still accepted and one level more is refused, for arrays, objects and
    // both in turn.
    const int limit = C_KVJsonObjectParser::kMaxDepth;
    EXPECT_EQ(Parse(Nested("[", "]", limit))->GetType(), KVJSON_ARRAY);
    EXPECT_EQ(Parse(Nested("[", "]", limit + 1))->GetType(), KVJSON_NULL);
    // One level is left for the inner array: limit - 1 objects plus "[0]" make exactly the limit.
    EXPECT_EQ(Parse(Nested("{\"k\":", "}", limit - 1, "[0]"))->GetType(), KVJSON_OBJECT);
    // Each repetition opens an object and an array, so half the limit reaches the limit exactly.
    // The next line adds one array and goes over it. Both lines count on an even limit.
    EXPECT_EQ(Parse(Nested("{\"k\":[", "]}", limit / 2, "0"))->GetType(), KVJSON_OBJECT);
    EXPECT_EQ(Parse(Nested("{\"k\":[", "]}", limit / 2, "[0]"))->GetType(), KVJSON_NULL);

    // Far deeper than any stack allows, open only and closed: refused at once.
    QElapsedTimer timer;
    timer.start();
    for (const QString& text :
        { QString(1000000, QLatin1Char('[')), Nested("[", "]", 200000), QString("{\"a\":").repeated(200000) }) {
        C_KVJsonObjectParser parser;
        EXPECT_FALSE(parser.Parse(text));
        EXPECT_EQ(parser.GetLastError(), C_KVJsonObjectParser::ERROR_FATAL);
    }
    // Bounds the time for all three texts together at ten seconds.
    EXPECT_LT(timer.elapsed(), 10000);

    // A tree at the limit is copied, written and destroyed like any other.
    Node deep = Parse(Nested("[", "]", limit));
    // Copying, writing and destroying a tree must also cope with the greatest depth that the
    // parser lets through.
    Node copy(new C_KVJsonObject(deep.get()));
    EXPECT_EQ(copy->ToJsonString(), Nested("[", "]", limit));
}

TEST(JsonFuzz, PendingValuesAreBoundedByTheNodeStack)
{
    const int slots = C_KVJsonObjectParser::kStackSize;
    // Gives an array of count ones: flat(3) is "[1,1,1]". The count must be at least 1.
    auto flat = [](int count) { return "[" + QString("1,").repeated(count - 1) + "1]"; };
    Node full = Parse(flat(slots));
    ASSERT_EQ(full->GetType(), KVJSON_ARRAY);
    EXPECT_EQ(full->GetArraySize(), slots);
    EXPECT_EQ(Parse(flat(slots + 1))->GetType(), KVJSON_NULL);

    // Values pending at outer levels count too.
    const QString outer = "[" + QString("1,").repeated(slots - 2) + "[1, 2, 3]]";
    EXPECT_EQ(Parse(outer)->GetType(), KVJSON_NULL);
    const QString fits = "[" + QString("1,").repeated(slots - 2) + "[1, 2]]";
    EXPECT_EQ(Parse(fits)->GetType(), KVJSON_ARRAY);
}

TEST(JsonFuzz, RandomTreesSurviveWriteAndRead)
{
    QRandomGenerator random(3);
    for (int round = 0; round < 500; ++round) {
        // The root is an array or an object, so a null type after reading can only mean that the
        // written text was refused.
        Node tree(random.bounded(2) ? C_KVJsonObject::NewArray() : C_KVJsonObject::NewObject());
        const int count = static_cast<int>(random.bounded(1, 5));
        for (int i = 0; i < count; ++i) {
            if (tree->GetType() == KVJSON_ARRAY)
                tree->AppendToArray(RandomTree(random, 1));
            else
                tree->AddToObject(QString::number(i), RandomTree(random, 1));
        }
        // Serves as the reference for both checks: the tree read back and the copy of the original
        // must each write this same text.
        const QString text = tree->ToJsonString();
        Node back = Parse(text);
        ASSERT_NE(back->GetType(), KVJSON_NULL) << text.toStdString();
        // Doubles written with 6 digits may read back as integers; the text is what must agree.
        EXPECT_EQ(back->ToJsonString(), text);
        Node copy(new C_KVJsonObject(tree.get()));
        EXPECT_EQ(copy->ToJsonString(), text);
    }
}
