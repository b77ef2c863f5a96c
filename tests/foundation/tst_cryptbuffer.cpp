/*
 * Checks the encrypted-buffer functions: the eight-byte header, the zero padding to 8-byte blocks,
 * the key behind versions 2 and 3, and the answer to empty, damaged or unknown input. Crypt and
 * Read drive the code under test, while Header, OpenSslEde and SharedKeyBuffer build the same
 * layout with OpenSSL, so a change made to both directions at once still shows. The machine key
 * source and the centre access are process-wide; CryptBufferTest sets the first before a test body
 * and clears both after it. Its report capture shows which refusals are logged and which stay
 * silent.
 */
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCryptBuffer.h"
#include "foundation/KVMachineKey.h"
#include "tests/support/KVReportCapture.h"

#include <QByteArray>
#include <QMap>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

namespace {

// The key that TestMachineKey hands out. The registered source is a plain function without state
// of its own, so a test changes the key by assigning here and need not register the source again.
QString g_machineKey;

QString TestMachineKey()
{
    return g_machineKey;
}

// Centre whose core options live in a map. An option that was not set comes back as an empty
// string, because QMap::value returns a default QString, and the tests use that as "option
// absent".
class C_FakeCentre : public I_KVCentreAccess
{
public:
    QString GetConfValue(const QString&) const override { return QString(); }
    bool SetConfValue(const QString&, const QString&, int) override { return false; }
    QString GetCoreOptionText(const QString& name) const override { return options.value(name); }
    QMap<QString, QString> options;
};

// Owns the array that CryptBuffer allocates; the array form of unique_ptr releases it with
// delete[]. Null bytes mean that no buffer was produced, and ToByteArray then gives an empty
// array. Otherwise it makes a deep copy, which may outlive this object.
struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    uint32_t length = 0;
    QByteArray ToByteArray() const
    {
        return bytes ? QByteArray(reinterpret_cast<const char*>(bytes.get()), static_cast<int>(length)) : QByteArray();
    }
};

// CryptBuffer returns its array through a raw pointer, so the pointer is received in a local and
// handed to the owner afterwards. The length goes straight into the result.
Buffer Crypt(const QByteArray& data, int version)
{
    unsigned char* out = nullptr;
    Buffer buffer;
    CryptBuffer(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<uint32_t>(data.size()), &out,
        &buffer.length, version);
    buffer.bytes.reset(out);
    return buffer;
}

// A buffer that cannot be read shows up as an empty string, which is what the damage tests compare
// with.
QString Read(const QByteArray& buffer)
{
    return DeCryptString(
        reinterpret_cast<const unsigned char*>(buffer.constData()), static_cast<uint32_t>(buffer.size()));
}

// Two-key triple-DES ECB through OpenSSL, to build and open buffers independently of our core.
QByteArray OpenSslEde(const QByteArray& data, const unsigned char key[16], bool encrypt)
{
    // ECB gives back as many bytes as it takes, so the output has the size of the input. The data
    // must be a whole number of 8-byte blocks.
    QByteArray out(data.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0), 1);
    // The format pads with zeros itself. With OpenSSL's own padding, encryption would add bytes of
    // its own and decryption would hold back the last block. Without it the update call delivers
    // all whole blocks, and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EXPECT_EQ(EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                  reinterpret_cast<const unsigned char*>(data.constData()), data.size()),
        1);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Builds the eight header bytes: the letters, the application code, the version and the 32-bit
// length. A length of 9 is 00 00 00 09 in big-endian order and 09 00 00 00 in little-endian order.
QByteArray Header(int app, int version, uint32_t length, bool littleEndian)
{
    QByteArray header("KV");
    header.append(static_cast<char>(app));
    header.append(static_cast<char>(version));
    for (int i = 0; i < 4; ++i) {
        // For the first byte the shift is 0 in little-endian order and 24 in big-endian order.
        const int shift = littleEndian ? 8 * i : 8 * (3 - i);
        header.append(static_cast<char>((length >> shift) & 0xFF));
    }
    return header;
}

// A buffer made outside our code with the shared key.
QByteArray SharedKeyBuffer(const QByteArray& plain, int version, bool littleEndian)
{
    unsigned char key[16];
    GetBufferCipherKey(key);
    QByteArray padded = plain;
    // The outer modulo keeps a full last block from gaining another one: 9 bytes get (8 - 1) % 8 =
    // 7 zeros, 16 bytes get 8 % 8 = 0.
    padded.append(QByteArray((8 - plain.size() % 8) % 8, '\0'));
    // The header states the length before padding; it is what lets a reader cut the zeros off
    // again.
    return Header(6, version, static_cast<uint32_t>(plain.size()), littleEndian) + OpenSslEde(padded, key, true);
}

class CryptBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set again for each test, because the machine key test leaves another value behind.
        g_machineKey = QStringLiteral("-1473859201");
        SetMachineKeySource(&TestMachineKey);
    }
    void TearDown() override
    {
        SetMachineKeySource(nullptr);
        // The centre may be a local of the test body that no longer exists, so the pointer must
        // not stay registered for the next test.
        SetCentreAccess(nullptr);
    }
    C_KVReportCapture capture;
};

} // namespace

TEST_F(CryptBufferTest, LayoutPadsToWholeBlocksWithZeros)
{
    // The total is the 8 header bytes plus the plain length rounded up to a multiple of 8: 9
    // becomes 16 + 8 = 24, while 8 stays 8 + 8 = 16 with no extra padding block.
    const struct {
        int plain;
        uint32_t total;
    } cases[] = { { 1, 16 }, { 7, 16 }, { 8, 16 }, { 9, 24 }, { 16, 24 }, { 17, 32 } };
    for (const auto& c : cases) {
        const QByteArray data(c.plain, 'x');
        for (int version : { 2, 3 }) {
            const Buffer buffer = Crypt(data, version);
            ASSERT_TRUE(buffer.bytes) << c.plain;
            EXPECT_EQ(buffer.length, c.total) << c.plain;
            EXPECT_EQ(buffer.ToByteArray().left(8), Header(6, version, static_cast<uint32_t>(c.plain), false));

            unsigned char* plain = nullptr;
            uint32_t plainLength = 0;
            DeCryptBuffer(buffer.bytes.get(), buffer.length, &plain, &plainLength);
            ASSERT_NE(plain, nullptr);
            // The decrypted array holds the whole blocks, padding included, though plainLength
            // counts the real bytes alone. For 9 bytes the buffer has 24, so 16 are compared and
            // the last 7 must be zero.
            const QByteArray decrypted(reinterpret_cast<const char*>(plain), static_cast<int>(buffer.length - 8));
            // The caller owns the decrypted array and must release it with delete[].
            delete[] plain;
            EXPECT_EQ(plainLength, static_cast<uint32_t>(c.plain));
            EXPECT_EQ(decrypted, data + QByteArray(static_cast<int>(c.total - 8) - c.plain, '\0'));
        }
    }
    // The shared-key version opened with OpenSSL: ECB of the zero-padded data.
    unsigned char key[16];
    GetBufferCipherKey(key);
    const Buffer buffer = Crypt("123456789", 2);
    // Skips the header and decrypts the two blocks without our own decryption, so an error that
    // cancels itself out in a round trip would still be seen here.
    EXPECT_EQ(OpenSslEde(buffer.ToByteArray().mid(8), key, false), QByteArray("123456789") + QByteArray(7, '\0'));
    EXPECT_TRUE(capture.Lines().isEmpty());
}

// The texts cover a partial block, one exact block, multi-byte UTF-8 with a character outside the
// 16-bit range, and a long run of equal characters that spans many blocks.
TEST_F(CryptBufferTest, StringsRoundTripThroughVersion3)
{
    const QString texts[] = {
        QStringLiteral("a"),
        QStringLiteral("exactly8"),
        QString::fromUtf8("Sauvegarde réussie: élève, garçon, Ærø"),
        QString::fromUtf8("備份 バックアップ 😀 \t\r\n=|\\\"'"),
        QString(1000, QLatin1Char('=')),
        // A text that begins with U+FEFF keeps it: the plain text has no byte-order mark.
        QString(QChar(0xFEFF)) + QStringLiteral("k=v\n"),
    };
    for (const QString& text : texts) {
        unsigned char* out = nullptr;
        uint32_t length = 0;
        CryptString(text, &out, &length, 3);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out[3], 3);
        EXPECT_EQ(DeCryptString(out, length), text);
        delete[] out;
    }
}

TEST_F(CryptBufferTest, EmptyInputGivesNoBuffer)
{
    // A non-null pointer and a length of 99 go in, so the checks prove that both outputs are reset
    // rather than left alone.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    uint32_t length = 99;
    CryptString(QString(), &out, &length, 3);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);

    length = 99;
    // A null data pointer counts as empty input even when a length of 5 is claimed.
    CryptBuffer(nullptr, 5, &out, &length, 3);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);

    EXPECT_EQ(DeCryptString(nullptr, 16), QString());
    EXPECT_TRUE(capture.Lines().isEmpty());
}

TEST_F(CryptBufferTest, NullLengthIsReported)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    const unsigned char data[3] = { 1, 2, 3 };
    CryptBuffer(data, 3, &out, nullptr, 3);
    EXPECT_EQ(out, nullptr);
    // Three bytes are less than a header, which by itself is refused silently. The report expected
    // below therefore shows that the null length is noticed first.
    DeCryptBuffer(data, 3, &out, nullptr);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(capture.Lines().size(), 2);
    EXPECT_EQ(capture.Lines()[0].text, QStringLiteral("   -Error-CryptBuffer > Param NULL"));
    EXPECT_EQ(capture.Lines()[0].level, KVREPORT_ERROR);
    EXPECT_EQ(capture.Lines()[0].tag, 2048u);
    EXPECT_EQ(capture.Lines()[1].text, QStringLiteral("   -Error-DeCryptBuffer > Param NULL"));
}

TEST_F(CryptBufferTest, OlderVersionsReadWithTheirByteOrder)
{
    // The text takes 18 bytes in UTF-8, so its big-endian length is 00 00 00 12. Read as
    // little-endian that is 0x12000000, or 301989888, far beyond the 24 bytes of blocks that
    // follow.
    const QByteArray plain = QString::fromUtf8("ancien réglage=1\n").toUtf8();
    EXPECT_EQ(Read(SharedKeyBuffer(plain, 1, true)), QString::fromUtf8(plain));
    EXPECT_EQ(Read(SharedKeyBuffer(plain, 2, false)), QString::fromUtf8(plain));
    // Version 1 with a big-endian length states far more than it holds: damaged, not read.
    EXPECT_EQ(Read(SharedKeyBuffer(plain, 1, false)), QString());
    // Version 0 is read with the shared key but carries no length.
    EXPECT_EQ(Read(SharedKeyBuffer(plain, 0, false)), QString());
    EXPECT_TRUE(capture.Lines().isEmpty());
}

TEST_F(CryptBufferTest, ForeignDamagedAndUnknownBuffers)
{
    // The 13 characters are padded to 16, so this buffer has 24 bytes and its last header byte is
    // 13. The variants below are copies with one byte changed or the end cut; QByteArray detaches
    // on write, so this one stays intact.
    const QByteArray good = Crypt("some settings", 3).ToByteArray();
    QByteArray foreign = good;
    foreign[2] = 15;
    QByteArray lowerCase = good;
    lowerCase[0] = 'k';
    QByteArray overstated = good;
    // One more than the 16 bytes that follow the header. Lengths from 9 to 16 would fit the two
    // blocks, so 17 is the smallest value that must be refused.
    overstated[7] = 17;
    const struct {
        const char* name;
        QByteArray buffer;
    } unreadable[] = {
        { "other application code", foreign },
        { "other letters", lowerCase },
        { "header cut", good.left(7) },
        { "header only", good.left(8) },
        { "length beyond the blocks", overstated },
        { "last block cut", good.left(good.size() - 1) },
    };
    for (const auto& c : unreadable)
        EXPECT_EQ(Read(c.buffer), QString()) << c.name;
    // Foreign or damaged data is refused without a report, unlike the unknown version further
    // down.
    EXPECT_TRUE(capture.Lines().isEmpty());

    // Bytes after the last whole block are ignored.
    EXPECT_EQ(Read(good + "xyz"), QStringLiteral("some settings"));

    QByteArray unknown = good;
    unknown[3] = 4;
    EXPECT_EQ(Read(unknown), QString());
    EXPECT_TRUE(capture.Contains(QStringLiteral("   -Error-DeCryptBuffer > unknown crypt version")));
    unsigned char* out = nullptr;
    uint32_t plainLength = 99;
    DeCryptBuffer(reinterpret_cast<const unsigned char*>(unknown.constData()), static_cast<uint32_t>(unknown.size()),
        &out, &plainLength);
    // An unknown version still yields an allocated array with a length of 0. A caller must
    // therefore release the array even when the length says that there is nothing in it.
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(plainLength, 0u);
    delete[] out;
}

TEST_F(CryptBufferTest, Version3IsBoundToTheMachineKey)
{
    const QString text = QStringLiteral("UserInfo=secret");
    // Encrypted under the first key and kept as bytes, so that the same buffer can be read back
    // under other keys below.
    const QByteArray written = [&] {
        g_machineKey = QStringLiteral("-1473859201");
        return Crypt(text.toUtf8(), 3).ToByteArray();
    }();
    // The sign of the machine key plays no part.
    g_machineKey = QStringLiteral("1473859201");
    EXPECT_EQ(Read(written), text);

    g_machineKey = QStringLiteral("902384711");
    // A wrong key merely has to give some other text; the test does not demand an empty result.
    EXPECT_NE(Read(written), text);
    EXPECT_NE(Crypt(text.toUtf8(), 3).ToByteArray(), written);

    // Without a machine key nothing is written or read in version 3, and it is reported.
    SetMachineKeySource(nullptr);
    // Version 3 has no fallback to the shared key: encryption gives no buffer and decryption gives
    // an empty string.
    EXPECT_FALSE(Crypt(text.toUtf8(), 3).bytes);
    EXPECT_EQ(Read(written), QString());
    EXPECT_TRUE(capture.Contains(QStringLiteral("CryptBuffer > no machine key")));
    EXPECT_TRUE(capture.Contains(QStringLiteral("DeCryptBuffer > no machine key")));
}

TEST_F(CryptBufferTest, SharedKeyComesFromTheCoreOption)
{
    unsigned char builtIn[16];
    GetBufferCipherKey(builtIn);
    const QByteArray plain("shared");
    // Made before a centre is registered, hence with the built-in key. Later reads of this buffer
    // show which key is in force.
    const QByteArray withBuiltIn = Crypt(plain, 2).ToByteArray();

    C_FakeCentre centre;
    SetCentreAccess(&centre);
    // Without the option the build's key stays in force.
    unsigned char key[16];
    GetBufferCipherKey(key);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 16), QByteArray(reinterpret_cast<char*>(builtIn), 16));

    // The centre is registered already, so this also shows that the option is read when the key is
    // asked for and not just at registration. The 32 hex digits become 16 bytes, and upper case is
    // accepted.
    centre.options[KVCRYPTBUFFER_KEY_OPTION] = QStringLiteral("00112233445566778899AABBCCDDEEFF");
    GetBufferCipherKey(key);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(key), 16).toHex(), QByteArray("00112233445566778899aabbccddeeff"));
    EXPECT_NE(Read(withBuiltIn), QString::fromLatin1(plain));
    EXPECT_EQ(Read(Crypt(plain, 2).ToByteArray()), QString::fromLatin1(plain));
    EXPECT_TRUE(capture.Lines().isEmpty());

    // A malformed option falls back to the build's key, and its value never reaches the log.
    centre.options[KVCRYPTBUFFER_KEY_OPTION] = QStringLiteral("00112233445566778899AABBCCDDEEFG");
    // The last digit, G, is not hexadecimal while the length is still 32. That the old buffer can
    // be read again proves the return to the built-in key.
    EXPECT_EQ(Read(withBuiltIn), QString::fromLatin1(plain));
    EXPECT_TRUE(capture.Contains(QStringLiteral("BufferCipherKey")));
    // Looks for the first ten digits, so a report that quotes part of the value would be caught as
    // well.
    EXPECT_FALSE(capture.Contains(QStringLiteral("0011223344")));
}
