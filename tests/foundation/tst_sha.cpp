// SHA-1 against the FIPS vectors, OpenSSL and sha1sum; the SHA-256 variant against OpenSSL's
// SHA-256 compression fed with the variant's byte order and padding.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/C_KVSHA1.h"
#include "foundation/C_KVSHA2.h"
#include "tests/foundation/ToolTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace {
// The buffer has room for the longest digest OpenSSL makes; the length it returns cuts the result
// to SHA-1's 20 bytes. Upper case matches GetHexResult of C_KVSHA1.
QString OpenSslSha1(const QByteArray& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), md, &length, EVP_sha1(), nullptr);
    return QString::fromLatin1(QByteArray(reinterpret_cast<char*>(md), static_cast<int>(length)).toHex().toUpper());
}

// A new object takes input without Start, but Stop must come before the result is read. An empty
// QByteArray still gives a pointer that is not null, so the empty message is not refused.
QString Sha1Of(const QByteArray& bytes)
{
    C_KVSHA1 sha;
    EXPECT_TRUE(sha.ComputeInputBuffer(
        reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<uint32_t>(bytes.size())));
    sha.Stop();
    return sha.GetHexResult();
}

// The variant as described: 0x80, zeros to 56 modulo 64, 32-bit little-endian byte count, four
// zeros, 32-bit words little-endian. Swapping every word lets OpenSSL's big-endian SHA-256
// compression do the rounds.
QString ReferenceVariant(const QByteArray& message)
{
    // For "abc", 0x80 makes 4 bytes, 52 zeros reach 56, and the count with its four zeros fills
    // the 64. A message of 56 bytes is already past that point after 0x80, so it runs on to 120
    // and takes two blocks.
    QByteArray padded = message;
    padded.append(char(0x80));
    while (padded.size() % 64 != 56)
        padded.append(char(0));
    const uint32_t length = static_cast<uint32_t>(message.size());
    for (int i = 0; i < 4; ++i)
        padded.append(static_cast<char>(length >> (8 * i)));
    padded.append(QByteArray(4, 0));
    // The first word of "abc" is 61 62 63 80 and becomes 80 63 62 61, which OpenSSL reads as
    // 0x80636261, the little-endian value of the original bytes.
    for (int i = 0; i < padded.size(); i += 4) {
        std::swap(padded.data()[i], padded.data()[i + 3]);
        std::swap(padded.data()[i + 1], padded.data()[i + 2]);
    }
    // SHA256_Transform runs the rounds on one block and adds no padding. SHA256_Final would add
    // the standard padding on top, so the state words are read straight from the context.
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    for (int i = 0; i < padded.size(); i += 64)
        SHA256_Transform(&ctx, reinterpret_cast<const unsigned char*>(padded.constData()) + i);
    QString text;
    for (unsigned int word : ctx.h)
        text += QString::asprintf("%08x", word);
    return text;
}

QString VariantOf(const QByteArray& bytes)
{
    C_KVSHA2 sha;
    sha.ComputeBuffer(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
    return sha.GetHexResult();
}
} // namespace

TEST(SHA1, FipsVectors)
{
    // The empty message is padding alone. The third is 56 bytes long, so its length field needs a
    // second block, and the million letters fill exactly 15625 blocks before the padding.
    const struct {
        QByteArray message;
        const char* digest;
    } cases[] = {
        { "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D" },
        { "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1" },
        { QByteArray(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha1Of(c.message), QString(c.digest)) << c.message.left(20).constData();
}

TEST(SHA1, PiecewiseInputMatchesOpenSsl)
{
    // Lengths around the padding boundary (55, 56, 64) and pieces that straddle blocks.
    for (int length : { 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4099 }) {
        const QByteArray bytes = RandomBytes(length, static_cast<quint32>(length));
        C_KVSHA1 sha;
        sha.Start();
        int at = 0;
        // Pieces grow as 1, 4, 13, 40, 121. For length 65 the first four bring 58 bytes, and the
        // remaining 7 cross the block boundary at 64.
        for (int piece = 1; at < length; piece = piece * 3 + 1) {
            const int take = std::min(piece, length - at);
            ASSERT_TRUE(sha.ComputeInputBuffer(
                reinterpret_cast<const unsigned char*>(bytes.constData()) + at, static_cast<uint32_t>(take)));
            at += take;
        }
        sha.Stop();
        EXPECT_EQ(sha.GetHexResult(), OpenSslSha1(bytes)) << length;

        unsigned char copy[20];
        sha.GetByteResult(copy);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(copy), 20),
            QByteArray(reinterpret_cast<const char*>(sha.GetByteResult()), 20));
        // Room for 40 digits and the closing null.
        char hex[41];
        C_KVSHA1::ConvertByteResultToHexResult(copy, hex);
        EXPECT_EQ(QString::fromLatin1(hex), sha.GetHexResult());
    }
}

TEST(SHA1, StartBeginsANewMessageAndNullDataIsRefused)
{
    C_KVSHA1 sha;
    // A null pointer is refused even with a length of 0.
    EXPECT_FALSE(sha.ComputeInputBuffer(nullptr, 3));
    EXPECT_FALSE(sha.ComputeInputBuffer(nullptr, 0));
    const unsigned char abc[] = { 'a', 'b', 'c' };
    ASSERT_TRUE(sha.ComputeInputBuffer(abc, 3));
    sha.Stop();
    const QString first = sha.GetHexResult();
    sha.Start();
    // Start also clears the finished result, so an old digest cannot be taken for the new
    // message's.
    EXPECT_EQ(sha.GetHexResult(), QString());
    ASSERT_TRUE(sha.ComputeInputBuffer(abc, 3));
    sha.Stop();
    EXPECT_EQ(sha.GetHexResult(), first);
}

TEST(SHA1, FilesOfEverySizeClassMatchSha1sum)
{
    QTemporaryDir dir;
    // Empty, below one read block, exact multiples of the 10240-byte block, one byte past them.
    for (int size : { 0, 1, 10239, 10240, 10241, 20480, 65537 }) {
        const QString path = dir.filePath(QString("f%1").arg(size));
        ASSERT_TRUE(WriteFile(path, RandomBytes(size, static_cast<quint32>(size) + 7)));
        C_KVSHA1 sha;
        ASSERT_TRUE(sha.ComputeInputFile(path)) << size;
        // The tool prints 40 lower-case digits and then the file name, so the text is cut and
        // raised to upper case for the comparison.
        const s_RunResult sum = RunTool("sha1sum", { path });
        ASSERT_EQ(sum.exitCode, 0);
        EXPECT_EQ(sha.GetHexResult(), QString::fromLatin1(sum.out.left(40)).toUpper()) << size;
    }
}

TEST(SHA1, UnopenableFileIsReportedAndShortReadFails)
{
    // Must exist before the first failing call so that its report is caught.
    C_KVReportCapture capture;
    QTemporaryDir dir;
    C_KVSHA1 sha;
    const QString missing = dir.filePath("missing");
    EXPECT_FALSE(sha.ComputeInputFile(missing));
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_EQ(capture.Lines()[0].text, "   -Error-C_KVSHA1::ComputeInputFile() > cannot open " + missing);
    EXPECT_EQ(capture.Lines()[0].level, KVREPORT_ERROR);
    EXPECT_EQ(capture.Lines()[0].tag, 2048u);

    // A sysfs attribute states 4096 bytes and gives far fewer: it reads like a file that shrank.
    const QString attribute = "/sys/kernel/uevent_seqnum";
    // Where the attribute does not exist both sizes are 0, so this skips as well.
    if (QFileInfo(attribute).size() <= ReadFile(attribute).size())
        GTEST_SKIP() << "no sysfs attribute that is shorter than its size";
    // Drops the line about the missing file, so the last check speaks of the short read alone:
    // that fails without a report.
    capture.Clear();
    EXPECT_FALSE(sha.ComputeInputFile(attribute));
    EXPECT_TRUE(capture.Lines().isEmpty());
}

TEST(SHA2Variant, KnownTextAndPaddingBoundaries)
{
    EXPECT_EQ(VariantOf("abc"), QString("2aa9456dbde67244584ae303d4e3d0315f7e909cdc809298610b51ef2a29d075"));
    // The reference is held to the same known digest, so the comparisons below do not rest on two
    // implementations merely agreeing.
    EXPECT_EQ(ReferenceVariant("abc"), QString("2aa9456dbde67244584ae303d4e3d0315f7e909cdc809298610b51ef2a29d075"));
    // 55 bytes is the longest message that still fits one block with its padding, and 119 the
    // longest that fits two.
    for (int length : { 0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000 }) {
        const QByteArray bytes = RandomBytes(length, static_cast<quint32>(length) * 31 + 1);
        EXPECT_EQ(VariantOf(bytes), ReferenceVariant(bytes)) << length;
    }
    // It is not standard SHA-256.
    EXPECT_NE(VariantOf("abc"), QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(SHA2Variant, ByteResultIsEachStateWordLittleEndian)
{
    C_KVSHA2 sha;
    sha.ComputeBuffer(reinterpret_cast<const unsigned char*>("abc"), 3);
    unsigned char bytes[32];
    sha.GetByteResult(bytes);
    const QByteArray hex = sha.GetHexResult().toLatin1();
    // The hex text writes each word with its highest byte first, the byte result with its lowest.
    // For "abc" the first word is 2aa9456d, so the bytes run 6d 45 a9 2a. The mask undoes the sign
    // extension of char for values such as a9.
    for (int word = 0; word < 8; ++word)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bytes[4 * word + i], QByteArray::fromHex(hex.mid(8 * word, 8)).at(3 - i) & 0xFF);
}

TEST(SHA1, FileOverOneGibibyteInBoundedMemory)
{
    // Past 2^32 bits (512 MiB) the length's high word is in use.
    const qint64 size = kHugeFileBase + 10240 * 3 + 77;
    QTemporaryDir dir;
    const QString path = dir.filePath("huge");
    ASSERT_TRUE(MakeSparseFile(path, size));
    C_KVSHA1 sha;
    // Created before the hashing so that the growth it reports covers the read: the file has to be
    // streamed, not loaded whole.
    C_PeakMemory memory;
    ASSERT_TRUE(sha.ComputeInputFile(path));
    EXPECT_LT(memory.GrowthKiB(), kStreamingGrowthLimitKiB);
    const s_RunResult sum = RunTool("sha1sum", { path });
    ASSERT_EQ(sum.exitCode, 0);
    EXPECT_EQ(sha.GetHexResult(), QString::fromLatin1(sum.out.left(40)).toUpper());
}
