/*
 * Pins down a Huffman coder bit by bit and feeds its decoder damaged streams. A stream fills each
 * byte from its low bit: a 30-bit length, the tree, then the codes. In the tree a 0 bit is an
 * inner node and a 1 bit is a leaf, followed by its 8-bit value; in the codes a 0 goes left.
 * Encode and Decode copy the coder's buffer and free it, while the tests of refused input call the
 * coder directly to see what it leaves in its outputs.
 */
#include "data/KVHuffman.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

namespace {

// A refusal comes back as an empty array. A real stream has at least 5 bytes, for 30 length bits
// and a 9-bit leaf.
QByteArray Encode(const QByteArray& input)
{
    unsigned char* out = nullptr;
    int outLength = 0;
    if (!Huf_Encode(reinterpret_cast<const unsigned char*>(input.constData()), input.size(), &out, &outLength))
        return QByteArray();
    const QByteArray coded(reinterpret_cast<const char*>(out), outLength);
    delete[] out;
    return coded;
}

bool Decode(const QByteArray& coded, QByteArray& decoded)
{
    unsigned char* out = nullptr;
    int outLength = 0;
    if (!Huf_Decode(reinterpret_cast<const unsigned char*>(coded.constData()), coded.size(), &out, &outLength))
        return false;
    decoded = QByteArray(reinterpret_cast<const char*>(out), outLength);
    delete[] out;
    return true;
}

struct StreamCase {
    const char* name;
    QByteArray input;
    QByteArray coded;
};

// GoogleTest finds this through the argument's type and prints the name instead of the raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class HuffmanStreamTest : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(HuffmanStreamTest, CodesToTheExactBitsAndBack)
{
    const StreamCase& c = GetParam();
    EXPECT_EQ(Encode(c.input).toHex(' ').toStdString(), c.coded.toHex(' ').toStdString());
    QByteArray decoded;
    ASSERT_TRUE(Decode(c.coded, decoded));
    EXPECT_EQ(decoded, c.input);
}

// For aab the length 3 takes 30 bits. The tree is 0, then 1 and 0x61, then 1 and 0x62, which is 19
// bits. The codes 0, 0, 1 make 52 bits in all, so 7 bytes, the last being 0x08.
INSTANTIATE_TEST_SUITE_P(Streams, HuffmanStreamTest,
    ::testing::Values(StreamCase { "TwoValues", "aab", QByteArray::fromHex("03000080 61C508") },
        StreamCase { "OneValueCostsNoCodeBits", "aaaa", QByteArray::fromHex("040000C0 30") },
        StreamCase { "EqualCountsPutTheHigherByteLeft", "ab", QByteArray::fromHex("02000080 62C302") },
        // 30 + 19 + 7 bits end on a byte boundary: a whole 0x00 byte still closes the stream.
        StreamCase { "ByteBoundaryGetsAZeroByte", "aaaaaab", QByteArray::fromHex("07000080 61C58000") }),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(HuffmanTest, CodedLengthFollowsTheBitCount)
{
    // a x3 takes 1 bit each, b x2 and c x1 take 2: 9 code bits; 2 inner nodes and 3 leaves make 29
    // tree bits.
    const QByteArray coded = Encode("aaabbc");
    // 68 bits fill 8 bytes and half of a ninth. The added 1 is that last byte, or the zero byte
    // when the bits end on a boundary.
    EXPECT_EQ(coded.size(), (30 + 29 + 9) / 8 + 1);
}

TEST(HuffmanTest, RoundTripsEveryKindOfInput)
{
    std::mt19937 random(15);
    std::vector<QByteArray> inputs;
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));
    inputs.push_back(allBytes);
    inputs.push_back(QByteArray(1, '\0'));
    inputs.push_back(QByteArray(1, '\xFF'));
    inputs.push_back(QByteArray(5000, 'z'));
    inputs.push_back(QStringLiteral("type=0|ver=1|chemin/été/ü").toUtf8());
    for (int n = 0; n < 200; ++n) {
        QByteArray bytes;
        const int length = 1 + static_cast<int>(random() % 3000);
        // Values stay below spread, so a spread of 1 gives a lone leaf and larger ones give wider
        // trees.
        const int spread = 1 + static_cast<int>(random() % 256);
        for (int i = 0; i < length; ++i)
            bytes.append(static_cast<char>(random() % spread));
        inputs.push_back(bytes);
    }
    for (const QByteArray& input : inputs) {
        QByteArray decoded;
        ASSERT_TRUE(Decode(Encode(input), decoded));
        ASSERT_EQ(decoded, input);
    }
}

TEST(HuffmanTest, RoundTripsCodesLongerThanAThirtyTwoBitWordHolds)
{
    // Fibonacci counts give the deepest tree: 28 values reach a depth of 27 bits.
    QByteArray input;
    // The counts run 1, 1, 2, 3 up to 317811. A 27-bit code that starts at bit 7 of a byte spans
    // 34 bits from the start of that byte, more than a 32-bit word.
    long long a = 1, b = 1;
    for (int value = 0; value < 28; ++value) {
        input.append(QByteArray(static_cast<int>(a), static_cast<char>('A' + value)));
        const long long next = a + b;
        a = b;
        b = next;
    }
    QByteArray decoded;
    ASSERT_TRUE(Decode(Encode(input), decoded));
    EXPECT_EQ(decoded, input);
}

TEST(HuffmanTest, RefusesWhatCannotBeCoded)
{
    // The non-null start value proves that a refusal sets the pointer to null.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    int outLength = 0;
    const unsigned char byte = 'a';
    EXPECT_FALSE(Huf_Encode(&byte, 0, &out, &outLength));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(Huf_Encode(nullptr, 1, &out, &outLength));
}

TEST(HuffmanTest, DecodingNothingFailsWithoutTouchingTheOutput)
{
    // Unlike the encoder, the decoder leaves the pointer as it was on failure and clears the
    // length.
    unsigned char sentinel = 0;
    unsigned char* out = &sentinel;
    int outLength = 7;
    EXPECT_FALSE(Huf_Decode(nullptr, 5, &out, &outLength));
    EXPECT_EQ(outLength, 0);
    EXPECT_EQ(out, &sentinel);
    const unsigned char byte = 0x03;
    outLength = 7;
    EXPECT_FALSE(Huf_Decode(&byte, 0, &out, &outLength));
    EXPECT_EQ(outLength, 0);
    EXPECT_EQ(out, &sentinel);
}

TEST(HuffmanTest, EndlessTreeFailsAtItsNodeLimit)
{
    // Length 5, then nothing but 0 bits: a chain of inner nodes that never ends.
    QByteArray stream = QByteArray::fromHex("05000000");
    stream.append(QByteArray(100, '\0'));
    unsigned char sentinel = 0;
    unsigned char* out = &sentinel;
    int outLength = 0;
    EXPECT_FALSE(
        Huf_Decode(reinterpret_cast<const unsigned char*>(stream.constData()), stream.size(), &out, &outLength));
    // The length is read ahead of the tree, so it is reported although decoding fails.
    EXPECT_EQ(outLength, 5);
    EXPECT_EQ(out, &sentinel);

    st_hufReader reader { reinterpret_cast<const unsigned char*>(stream.constData()), stream.size(), 4, 0, 0 };
    int nodes = 0;
    EXPECT_EQ(Huf_GetArbre(&reader, &nodes), nullptr);
    // The node that passes the limit is counted before the build gives up.
    EXPECT_EQ(nodes, KVHUF_MAX_NODES + 1);
}

TEST(HuffmanTest, LengthFieldIsBoundByWhatTheCodedBytesHold)
{
    // The tree of "aab" (two leaves, 'a' on the 0 branch) in 6 bytes, its codes cut off, holds at most
    // 48 symbols; a lone leaf codes any run in no bits.
    struct Case {
        const char* name;
        QByteArray coded;
        bool accepted;
        int length;
    };
    // The top two bits of the fourth byte belong to the tree. 0x30 is 48, or six bytes of eight
    // symbols, and 0x31 is one more. E8 03 reads as 1000, and 00 00 00 C1 leaves 0x01000000, or
    // 16777216, the cap for a lone leaf.
    for (const Case& c : { Case { "EightSymbolsAByte", QByteArray::fromHex("30000080 61C5"), true, 48 },
             Case { "OneSymbolMore", QByteArray::fromHex("31000080 61C5"), false, 49 },
             Case { "LargestLengthField", QByteArray::fromHex("FFFFFFBF 61C5"), false, KVHUF_MAX_LENGTH },
             Case { "LoneLeafRunsPastTheBound", QByteArray::fromHex("E80300C0 30"), true, 1000 },
             Case { "LoneLeafAtItsCap", QByteArray::fromHex("000000C1 30"), true, KVHUF_MAX_LONE_RUN },
             Case { "LoneLeafPastItsCap", QByteArray::fromHex("010000C1 30"), false, KVHUF_MAX_LONE_RUN + 1 } }) {
        SCOPED_TRACE(c.name);
        unsigned char sentinel = 0;
        unsigned char* out = &sentinel;
        int outLength = 0;
        const bool decoded
            = Huf_Decode(reinterpret_cast<const unsigned char*>(c.coded.constData()), c.coded.size(), &out, &outLength);
        ASSERT_EQ(decoded, c.accepted);
        EXPECT_EQ(outLength, c.length);
        if (!decoded) {
            EXPECT_EQ(out, &sentinel);
            continue;
        }
        const QByteArray bytes(reinterpret_cast<const char*>(out), outLength);
        delete[] out;
        EXPECT_EQ(bytes, QByteArray(c.length, 'a'));
    }
}

TEST(HuffmanTest, TruncatedStreamDecodesAsZeroBits)
{
    // "aab" without its last byte: the missing codes read as 0, that is as 'a'.
    QByteArray decoded;
    // Length and tree need 49 bits and 6 bytes hold 48, so the last bit of the value b is read as
    // 0 too, which happens to be right.
    ASSERT_TRUE(Decode(QByteArray::fromHex("03000080 61C5"), decoded));
    EXPECT_EQ(decoded, QByteArray("aaa"));
}

TEST(HuffmanTest, ListKeepsDescendingCountsNewestFirst)
{
    st_hufTabEntry table[KVHUF_TABLE_SIZE];
    st_hufList list;
    EXPECT_EQ(Huf_FirstPass(reinterpret_cast<const unsigned char*>("bbaccc"), 6, table, &list), 3);
    ASSERT_EQ(list.size, 3);
    EXPECT_EQ(list.entries[0], 'c');
    EXPECT_EQ(list.entries[1], 'b');
    EXPECT_EQ(list.entries[2], 'a');
    // A merged node goes ahead of an entry of the same count.
    const int root = Huf_ConstruitArbre(table, &list);
    // Merging b (2) and a (1) gives node 256 a count of 3, equal to c, and it goes in front. The
    // next merge takes 256 as left and c as right. Merged nodes are numbered from 256 because
    // lower indexes are the byte values.
    EXPECT_EQ(root, 257);
    EXPECT_EQ(table[257].left, 256);
    EXPECT_EQ(table[257].right, 'c');
    EXPECT_EQ(table[256].left, 'b');
    EXPECT_EQ(table[256].right, 'a');
}

} // namespace
