// The encrypted-file tools: header and sizes, both modes against OpenSSL's command line, key checks,
// error texts, progress, cancel and failed writes that leave no partial output.
#include "foundation/C_KVSHA1.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/C_KVToolDeCrypt.h"
#include "foundation/DesContext.h"
#include "tests/foundation/ToolTestKit.h"
#include "tests/support/KVFileSizeLimit.h"
#include "tests/support/KVReportCapture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Sixteen bytes, two DES keys of eight bytes one after the other, called K1 and K2 below. Each
// byte has an odd number of one bits, as the key check demands; changing a single digit can break
// that.
const QByteArray kKeyHex = "0123456789abcdeffedcba9876543210";
// Has to equal the IV built into the tools, because OpenSSL is given this one to decrypt files
// written without a FileCipherIV option.
const QByteArray kDefaultIVHex = "3a915ce708b46fd2";

QByteArray Key(const QByteArray& hex = kKeyHex)
{
    return QByteArray::fromHex(hex);
}

// The non-const data() first detaches the array from any copy that shares its bytes, so writing
// through the pointer changes this array alone. The pointer holds until the array is resized or
// destroyed.
unsigned char* Bytes(QByteArray& bytes)
{
    return reinterpret_cast<unsigned char*>(bytes.data());
}

// Google Test builds a new fixture for each test, so cancel states, settings and files don't pass
// from one test to the next. The members are built in the order declared and destroyed in reverse,
// so the folder and the centre are there before the tools and outlive them.
class ToolCrypt : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // The key is taken by value because cryptFile wants a pointer to writable bytes. The two false
    // arguments turn off progress messages and throttling. With a digest, the tool also hashes
    // what it writes.
    bool Encrypt(const QString& source, const QString& destination, e_KVCrypto mode, QByteArray key = Key(),
        C_KVSHA1* digest = nullptr)
    {
        return m_crypt.cryptFile(source, destination, Bytes(key), key.size(), mode, false, false, digest);
    }
    bool Decrypt(const QString& source, const QString& destination, QByteArray key = Key())
    {
        return m_decrypt.decryptFile(source, destination, Bytes(key), key.size(), false, false);
    }

    // Decrypts the body of an encrypted file with openssl enc; the plain text still carries its padding.
    QByteArray OpenSslDecrypt(const QString& encrypted, e_KVCrypto mode, const QByteArray& ivHex = kDefaultIVHex)
    {
        const QString body = Path("body.bin");
        EXPECT_TRUE(WriteFile(body, ReadFile(encrypted).mid(C_KVToolCrypt::kHeaderSize)));
        // The cipher "-des-ede" is two-key triple DES in ECB mode. The option -nopad is needed
        // because the files are padded with zero bytes, which OpenSSL would reject as bad padding.
        QStringList arguments { "enc", "-d", mode == KV3DES2 ? "-des-ede" : "-des-ede-cbc", "-K", kKeyHex, "-nopad",
            "-in", body, "-out", Path("openssl.out") };
        if (mode == KV3DESCBC)
            arguments << "-iv" << ivHex;
        const s_RunResult result = RunTool("openssl", arguments);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns one.
        EXPECT_EQ(result.exitCode, 0) << result.err.constData();
        return ReadFile(Path("openssl.out"));
    }

    QTemporaryDir m_dir;
    C_ToolTestCentre m_centre;
    C_KVToolCrypt m_crypt;
    C_KVToolDeCrypt m_decrypt;
};

} // namespace

TEST_F(ToolCrypt, CryptedSizeForEverySizeClass)
{
    // The encrypted size is a 12-byte header plus the content rounded up to whole 8-byte blocks: 9
    // bytes become 16 + 12 = 28, and empty content leaves just the header. The sizes above 4 GiB
    // would come out wrong if any step were done in 32 bits.
    const struct {
        uint64_t size;
        uint64_t crypted;
    } cases[] = { { 0, 12 }, { 1, 20 }, { 7, 20 }, { 8, 20 }, { 9, 28 }, { 32768, 32780 }, { 32769, 32788 },
        { 5000000000ULL, 5000000012ULL }, { 5000000001ULL, 5000000020ULL } };
    for (const auto& c : cases) {
        EXPECT_EQ(C_KVToolCrypt::GetCryptedSize(c.size, KV3DES2), c.crypted) << c.size;
        EXPECT_EQ(C_KVToolCrypt::GetCryptedSize(c.size, KV3DESCBC), c.crypted) << c.size;
        EXPECT_EQ(C_KVToolCrypt::GetCryptedSize(c.size, NOT_CRYPTED), c.size) << c.size;
    }
    // Without a mode argument the size follows the crypto_type setting. Its names are
    // case-sensitive, and an empty or unknown one counts as not encrypted, so 9 stays 9.
    const struct {
        const char* setting;
        uint64_t crypted;
    } settings[] = { { "KV3DES2", 28 }, { "KV3DESCBC", 28 }, { "NOT_CRYPTED", 9 }, { "", 9 }, { "kv3des2", 9 } };
    for (const auto& s : settings) {
        m_centre.m_conf["crypto_type"] = s.setting;
        EXPECT_EQ(C_KVToolCrypt::GetCryptedSize(9), s.crypted) << s.setting;
    }
}

TEST_F(ToolCrypt, RoundTripWritesTheFormatInBothModes)
{
    // Empty, one block less or more, the chunk border and several chunks with a short tail.
    for (e_KVCrypto mode : { KV3DES2, KV3DESCBC }) {
        for (int size : { 0, 1, 7, 8, 9, 32767, 32768, 32769, 3 * 32768 + 5 }) {
            SCOPED_TRACE(QString("mode %1 size %2").arg(mode).arg(size).toStdString());
            // The seed depends on size and mode, so content left over from an earlier round can't
            // pass for this round's.
            const QByteArray plain = RandomBytes(size, static_cast<quint32>(size) + 100 * mode);
            ASSERT_TRUE(WriteFile(Path("plain"), plain));
            C_KVSHA1 digest;
            ASSERT_TRUE(Encrypt(Path("plain"), Path("crypted"), mode, Key(), &digest));
            const QByteArray crypted = ReadFile(Path("crypted"));
            ASSERT_EQ(uint64_t(crypted.size()), C_KVToolCrypt::GetCryptedSize(uint64_t(size), mode));
            // The digest taken while writing is the SHA-1 of the file written.
            EXPECT_EQ(digest.GetHexResult().toUpper(),
                QString(QCryptographicHash::hash(crypted, QCryptographicHash::Sha1).toHex()).toUpper());
            // The header starts with "KV", the byte 6 and the mode as one byte. The length 3 is
            // given because the literal is joined to that mode byte.
            EXPECT_EQ(crypted.left(4), QByteArray("KV\x06", 3) + char(mode));
            uint64_t stored = 0;
            // The plain length follows as eight bytes, lowest first. It is what lets decryption
            // cut off the padding.
            for (int i = 0; i < 8; ++i)
                stored |= uint64_t(uint8_t(crypted[4 + i])) << (8 * i);
            EXPECT_EQ(stored, uint64_t(size));
            // Shorter content doesn't fill the 16 bytes that are compared, so the check would say
            // nothing about encryption.
            if (size >= 16) {
                EXPECT_NE(crypted.mid(12, 16), plain.left(16));
            }

            ASSERT_TRUE(Decrypt(Path("crypted"), Path("back")));
            EXPECT_EQ(ReadFile(Path("back")), plain);
            // Held in memory, as a small download is, it gives the same bytes.
            QByteArray key = Key();
            ASSERT_TRUE(m_decrypt.decryptBuffer(crypted, Path("from memory"), Bytes(key), key.size(), false, false));
            EXPECT_EQ(ReadFile(Path("from memory")), plain);
        }
    }
}

TEST_F(ToolCrypt, OpenSslDecryptsWhatWasEncrypted)
{
    for (e_KVCrypto mode : { KV3DES2, KV3DESCBC }) {
        // Multiples of 8 (with and without a chunk border) and sizes that need padding.
        for (int size : { 8, 7, 65536, 32769, 70001 }) {
            SCOPED_TRACE(QString("mode %1 size %2").arg(mode).arg(size).toStdString());
            const QByteArray plain = RandomBytes(size, static_cast<quint32>(size) * 3 + mode);
            ASSERT_TRUE(WriteFile(Path("plain"), plain));
            ASSERT_TRUE(Encrypt(Path("plain"), Path("crypted"), mode));
            const QByteArray decrypted = OpenSslDecrypt(Path("crypted"), mode);
            // The outer remainder turns a full block of padding into none: size 8 gives 0, size 7
            // gives 1 and 70001 gives 7. OpenSSL knows nothing of the stored length, so it returns
            // these zero bytes with the content.
            const int padding = (8 - size % 8) % 8;
            EXPECT_EQ(decrypted, plain + QByteArray(padding, 0));
        }
    }
}

TEST_F(ToolCrypt, FileCipherIVComesFromTheCoreOption)
{
    // 1000 is a multiple of 8, so there is no padding and OpenSSL's output can be compared with
    // the plain file as it is.
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(1000, 5)));
    ASSERT_TRUE(Encrypt(Path("plain"), Path("default"), KV3DESCBC));

    m_centre.m_options["FileCipherIV"] = "0102030405060708";
    ASSERT_TRUE(Encrypt(Path("plain"), Path("own"), KV3DESCBC));
    EXPECT_NE(ReadFile(Path("own")), ReadFile(Path("default")));
    EXPECT_EQ(OpenSslDecrypt(Path("own"), KV3DESCBC, "0102030405060708"), ReadFile(Path("plain")));
    // Decryption must run while the option is still set. The header has no field for the IV, so
    // the reader takes it from the same option as the writer.
    ASSERT_TRUE(Decrypt(Path("own"), Path("back")));
    EXPECT_EQ(ReadFile(Path("back")), ReadFile(Path("plain")));

    // A value that is not 8 bytes in hex is reported and the built-in IV used.
    C_KVReportCapture capture;
    // Fourteen digits make 7 bytes, one too few. The same key, IV and content always give the same
    // CBC output, so equality with the file made before the option was set proves that the
    // built-in IV was used.
    m_centre.m_options["FileCipherIV"] = "01020304050607";
    ASSERT_TRUE(Encrypt(Path("plain"), Path("fallback"), KV3DESCBC));
    EXPECT_EQ(ReadFile(Path("fallback")), ReadFile(Path("default")));
    EXPECT_TRUE(capture.Contains("FileCipherIV"));
}

TEST_F(ToolCrypt, KeyChecksMapToCodesAndFailWithoutALogLine)
{
    // Code 2 stands for a weak or semi-weak key and 3 for a byte with even parity. For instance
    // 0x00 has no one bit and 0x11 has two, both even, while 0x10 has one. The last two rows each
    // break two rules, so their codes show which check comes first.
    const struct {
        const char* hex;
        int code;
    } cases[] = {
        { "0123456789abcdeffedcba9876543210", 0 }, { "0023456789abcdeffedcba9876543210", 3 }, // even parity in K1
        { "0123456789abcdeffedcba9876543211", 3 }, // even parity in K2
        { "0101010101010101fedcba9876543210", 2 }, // weak K1
        { "0123456789abcdef01fe01fe01fe01fe", 2 }, // semi-weak K2
        { "0000000000000000fedcba9876543210", 3 }, // parity is tested before weakness
        { "01010101010101010000000000000000", 2 }, // K1 is tested before K2
    };
    ASSERT_TRUE(WriteFile(Path("plain"), "some plain text"));
    // Made with the good key, so that decrypting it below can fail because of the key alone.
    ASSERT_TRUE(Encrypt(Path("plain"), Path("good"), KV3DES2));
    C_KVReportCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        QByteArray key = Key(c.hex);
        DesContext* ctx = new DesContext;
        EXPECT_EQ(CipherAlloc(ctx, Bytes(key), 1), c.code);
        // The context goes to CipherFree even when CipherAlloc has refused the key, and the test
        // doesn't delete it itself.
        CipherFree(ctx);
        if (c.code == 0)
            continue;
        EXPECT_FALSE(Encrypt(Path("plain"), Path("crypted"), KV3DES2, key));
        EXPECT_FALSE(Decrypt(Path("good"), Path("back"), key));
        EXPECT_FALSE(QFileInfo::exists(Path("crypted")));
        EXPECT_FALSE(QFileInfo::exists(Path("back")));
    }
    QByteArray key = Key();
    EXPECT_EQ(CipherAlloc(nullptr, Bytes(key), 1), 1);
    EXPECT_TRUE(capture.Lines().isEmpty()) << capture.Texts().join('\n').toStdString();
}

TEST_F(ToolCrypt, ErrorTextsOfBothTools)
{
    // The stored length is 16 with its lowest byte first, which matches the 16 bytes of body in
    // "good". That file is sound in form, so the short key is the one thing wrong with it.
    const QByteArray header = QByteArray("KV\x06\x01", 4) + QByteArray::fromHex("1000000000000000");
    ASSERT_TRUE(WriteFile(Path("plain"), "0123456789abcdef"));
    ASSERT_TRUE(WriteFile(Path("otherapp"), QByteArray("KV\x05\x01", 4) + QByteArray(24, 'x')));
    ASSERT_TRUE(WriteFile(Path("lowercase"), QByteArray("Kv\x06\x01", 4) + QByteArray(24, 'x')));
    // Three bytes end inside the first four of the header. "nolength" gets past those and ends
    // inside the length field; both count as read errors, not as bad headers.
    ASSERT_TRUE(WriteFile(Path("short"), QByteArray("KV\x06", 3)));
    // The explicit length matters here: the literal contains a zero byte, at which a plain C
    // string would end.
    ASSERT_TRUE(WriteFile(Path("nolength"), QByteArray("KV\x06\x02\x10\x00", 6)));
    ASSERT_TRUE(WriteFile(Path("version3"), QByteArray("KV\x06\x03", 4) + QByteArray(24, 'x')));
    ASSERT_TRUE(WriteFile(Path("good"), header + QByteArray(16, 'x')));
    QByteArray key = Key();
    // One byte less than the two DES keys need. Both tools report this with the same text as an
    // unknown mode.
    QByteArray shortKey = key.left(15);

    const QString missing = Path("missing");
    const struct {
        std::function<bool()> run;
        const char* text;
    } cases[] = {
        { [&] { return Encrypt(missing, Path("out"), KV3DES2); },
            "   -Error-C_KVToolCrypt::cryptFile >> can't open source file for read only" },
        { [&] { return Encrypt(Path("plain"), Path("out"), NOT_CRYPTED); },
            "   -Error-C_KVToolCrypt::cryptFile >> bad crypto version" },
        { [&] { return Encrypt(Path("plain"), Path("out"), KV3DES2, shortKey); },
            "   -Error-C_KVToolCrypt::cryptFile >> bad crypto version" },
        { [&] { return Decrypt(missing, Path("out")); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> can't open source file for read only" },
        { [&] { return Decrypt(Path("otherapp"), Path("out")); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> error bad header in input file" },
        { [&] { return Decrypt(Path("lowercase"), Path("out")); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> error bad header in input file" },
        { [&] { return Decrypt(Path("short"), Path("out")); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> error while reading input file" },
        { [&] { return Decrypt(Path("nolength"), Path("out")); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> error while reading input file" },
        { [&] { return Decrypt(Path("version3"), Path("out")); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> bad crypto version" },
        { [&] { return Decrypt(Path("good"), Path("out"), shortKey); },
            "   -Error-C_KVToolDeCrypt::decryptFile >> bad crypto version" },
        // A source that fails while it is read is not taken for a shorter file.
        { [&] { return Encrypt("/proc/self/mem", Path("out"), KV3DES2); },
            "   -Error-C_KVToolCrypt::cryptFile >> error while reading input file" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new capture for each case, so that the count of one below covers this run alone.
        C_KVReportCapture capture;
        EXPECT_FALSE(c.run());
        ASSERT_EQ(capture.Lines().size(), 1) << capture.Texts().join('\n').toStdString();
        EXPECT_EQ(capture.Lines()[0].text, QString(c.text));
        EXPECT_EQ(capture.Lines()[0].level, KVREPORT_ERROR);
        EXPECT_EQ(capture.Lines()[0].tag, 2048u);
        EXPECT_FALSE(QFileInfo::exists(Path("out")));
    }
}

TEST_F(ToolCrypt, StoredLengthDecidesTheResult)
{
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(40000, 9)));
    ASSERT_TRUE(Encrypt(Path("plain"), Path("crypted"), KV3DESCBC));
    const QByteArray crypted = ReadFile(Path("crypted"));

    // Extra trailing blocks (a whole extra chunk too) are not plain content.
    ASSERT_TRUE(WriteFile(Path("longer"), crypted + RandomBytes(8 * 5000, 1)));
    ASSERT_TRUE(Decrypt(Path("longer"), Path("back")));
    EXPECT_EQ(ReadFile(Path("back")), ReadFile(Path("plain")));

    // A body shorter than the stored length fails and leaves the earlier destination whole.
    ASSERT_TRUE(WriteFile(Path("shorter"), crypted.left(crypted.size() - 16)));
    // The body is now 39984 bytes long while the header promises 40000. The output of the earlier
    // run is still in "back", so a partial write over it would show.
    EXPECT_FALSE(Decrypt(Path("shorter"), Path("back")));
    EXPECT_EQ(ReadFile(Path("back")), ReadFile(Path("plain")));
    QByteArray key = Key();
    EXPECT_FALSE(
        m_decrypt.decryptBuffer(crypted.left(crypted.size() - 16), Path("back"), Bytes(key), 16, false, false));
    EXPECT_EQ(ReadFile(Path("back")), ReadFile(Path("plain")));

    // A damaged body whose length is no multiple of 8 still decrypts the whole blocks up to the
    // stored length.
    QByteArray damaged = crypted;
    // The body falls from 40000 to 39997 bytes, which holds 39992 bytes in whole blocks. That is
    // 0x9C38, written into the header below as 38 9C 00 00; the upper four bytes of the length are
    // zero already.
    damaged.chop(3);
    QByteArray header = damaged.left(12);
    header[4] = char(0x38);
    header[5] = char(0x9C);
    header[6] = 0;
    header[7] = 0;
    ASSERT_TRUE(WriteFile(Path("damaged"), header + damaged.mid(12)));
    ASSERT_TRUE(Decrypt(Path("damaged"), Path("damaged.out")));
    EXPECT_EQ(ReadFile(Path("damaged.out")), ReadFile(Path("plain")).left(0x9C38));
}

TEST_F(ToolCrypt, CipherContextChainsAcrossCalls)
{
    QByteArray key = Key();
    const QByteArray plain = RandomBytes(64, 3);
    unsigned char iv[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };

    QByteArray whole = plain;
    // The length is counted in blocks of 8 bytes, not in bytes: 8 blocks cover the 64 bytes. The
    // last argument is the mode, where 1 is ECB and 2 is CBC.
    ASSERT_EQ(EncryptBuffer(Bytes(whole), Bytes(whole), 8, Bytes(key), iv, 2), 0);

    // Two runs on one context, in place, give the single run's bytes.
    DesContext* ctx = new DesContext;
    ASSERT_EQ(CipherAlloc(ctx, Bytes(key), 2), 0);
    // True selects the IV for encryption and false the one for decryption.
    CipherSetIV(ctx, iv, true);
    QByteArray parts = plain;
    // Three blocks are 24 bytes, which is where the second call goes on. It must continue from the
    // last cipher block of the first call; starting again from iv would give other bytes from
    // there on.
    ASSERT_EQ(CipherEncrypt(ctx, Bytes(parts), Bytes(parts), 3), 0);
    ASSERT_EQ(CipherEncrypt(ctx, Bytes(parts) + 24, Bytes(parts) + 24, 5), 0);
    EXPECT_EQ(parts, whole);
    unsigned char chained[8];
    // In CBC the next block is chained to the last cipher block, so after the run the context's IV
    // equals the final 8 bytes of output.
    ASSERT_EQ(CipherGetIV(ctx, chained, true), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(chained), 8), whole.right(8));
    EXPECT_EQ(CipherGetIV(ctx, nullptr, true), 1);

    // Decryption has to start from the original IV, not from the one that encryption has moved on
    // to. The split is 5 and 3 blocks this time, to show that it need not match the one used for
    // encrypting.
    CipherSetIV(ctx, iv, false);
    ASSERT_EQ(CipherDecrypt(ctx, Bytes(parts), Bytes(parts), 5), 0);
    ASSERT_EQ(CipherDecrypt(ctx, Bytes(parts) + 40, Bytes(parts) + 40, 3), 0);
    EXPECT_EQ(parts, plain);

    // An unknown mode must return 1 and leave the buffer as it was, which the comparison with
    // plain checks after both calls.
    ctx->mode = 3;
    EXPECT_EQ(CipherEncrypt(ctx, Bytes(parts), Bytes(parts), 1), 1);
    EXPECT_EQ(CipherDecrypt(ctx, Bytes(parts), Bytes(parts), 1), 1);
    EXPECT_EQ(parts, plain);
    CipherFree(ctx);

    // The one-shot forms: without an IV, mode 2 runs from the file IV; key errors come back as they are.
    QByteArray defaultIV = QByteArray::fromHex(kDefaultIVHex);
    QByteArray a = plain;
    QByteArray b = plain;
    ASSERT_EQ(EncryptBuffer(Bytes(a), Bytes(a), 8, Bytes(key), nullptr, 2), 0);
    ASSERT_EQ(EncryptBuffer(Bytes(b), Bytes(b), 8, Bytes(key), Bytes(defaultIV), 2), 0);
    EXPECT_EQ(a, b);
    ASSERT_EQ(DecryptBuffer(Bytes(a), Bytes(a), 8, Bytes(key), nullptr, 2), 0);
    EXPECT_EQ(a, plain);
    // ECB takes no IV: equal plain blocks give equal cipher blocks.
    const QByteArray repeated = plain.left(8) + plain.left(8);
    QByteArray ecb = repeated;
    // An IV is passed here although the mode is ECB, and null is passed when decrypting. The round
    // trip works because neither is used.
    ASSERT_EQ(EncryptBuffer(Bytes(ecb), Bytes(ecb), 2, Bytes(key), iv, 1), 0);
    EXPECT_EQ(ecb.left(8), ecb.mid(8));
    EXPECT_NE(ecb, repeated);
    ASSERT_EQ(DecryptBuffer(Bytes(ecb), Bytes(ecb), 2, Bytes(key), nullptr, 1), 0);
    EXPECT_EQ(ecb, repeated);
    QByteArray weak = Key("0101010101010101fedcba9876543210");
    EXPECT_EQ(EncryptBuffer(Bytes(a), Bytes(a), 8, Bytes(weak), nullptr, 1), 2);
}

TEST_F(ToolCrypt, ProgressGoesStraightToTheReceiver)
{
    C_ProgressRecorder recorder;
    m_crypt.SetReceive(&recorder);
    m_decrypt.SetReceive(&recorder);
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(100000, 11)));
    QByteArray key = Key();
    ASSERT_TRUE(m_crypt.cryptFile(Path("plain"), Path("crypted"), Bytes(key), 16, KV3DES2, true, false));
    ASSERT_TRUE(m_decrypt.decryptFile(Path("crypted"), Path("back"), Bytes(key), 16, true, false));
    // Without the flag nothing is sent.
    ASSERT_TRUE(m_crypt.cryptFile(Path("plain"), Path("crypted"), Bytes(key), 16, KV3DES2, false, false));

    // Chunks of 32768 bytes give three full steps and a last one of 1696. Encryption measures
    // against the plain size. Decryption counts plain bytes too but takes the whole encrypted file
    // as its total, so it ends at 100000 of 100012, short by the 12 bytes of header.
    const std::vector<s_ToolProgress> expected = {
        { 10002, 32768, 100000 },
        { 10002, 65536, 100000 },
        { 10002, 98304, 100000 },
        { 10002, 100000, 100000 },
        { 10003, 32768, 100012 },
        { 10003, 65536, 100012 },
        { 10003, 98304, 100012 },
        { 10003, 100000, 100012 },
    };
    ASSERT_EQ(recorder.m_progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.m_progress[i].id, expected[i].id) << i;
        EXPECT_EQ(recorder.m_progress[i].done, expected[i].done) << i;
        EXPECT_EQ(recorder.m_progress[i].total, expected[i].total) << i;
    }
    EXPECT_EQ(recorder.m_malformed, 0);
}

TEST_F(ToolCrypt, CancelStaysUntilUnCancelAndLeavesNoOutput)
{
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(1000, 2)));
    ASSERT_TRUE(WriteFile(Path("empty"), QByteArray()));
    ASSERT_TRUE(Encrypt(Path("plain"), Path("crypted"), KV3DES2));
    ASSERT_TRUE(WriteFile(Path("kept"), "earlier content"));

    // The tools have separate cancel states, so both are cancelled. The arguments differ, 7 and 0,
    // and either one cancels.
    m_crypt.Cancel_old(7);
    m_decrypt.Cancel_old(0);
    EXPECT_TRUE(m_crypt.IsCancel());
    EXPECT_FALSE(Encrypt(Path("plain"), Path("out"), KV3DES2));
    EXPECT_FALSE(Encrypt(Path("plain"), Path("kept"), KV3DESCBC));
    EXPECT_FALSE(Decrypt(Path("crypted"), Path("out")));
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
    EXPECT_EQ(ReadFile(Path("kept")), QByteArray("earlier content"));
    // No chunk, no cancel test.
    EXPECT_TRUE(Encrypt(Path("empty"), Path("empty.crypted"), KV3DES2));
    // Empty content has no blocks, so the header is the entire file.
    EXPECT_EQ(ReadFile(Path("empty.crypted")).size(), 12);
    EXPECT_TRUE(Decrypt(Path("empty.crypted"), Path("empty.back")));
    EXPECT_TRUE(QFileInfo::exists(Path("empty.back")));
    EXPECT_EQ(QFileInfo(Path("empty.back")).size(), 0);

    m_crypt.UnCancel();
    m_decrypt.UnCancel();
    EXPECT_TRUE(Encrypt(Path("plain"), Path("out"), KV3DES2));
    EXPECT_TRUE(Decrypt(Path("out"), Path("back")));
    EXPECT_EQ(ReadFile(Path("back")), ReadFile(Path("plain")));
}

TEST_F(ToolCrypt, CancelMidFileOfAHugeFileInBoundedMemory)
{
    // Over 1 GiB, sparse; encrypting it whole would take long, so each tool is stopped after 48 MiB
    // of streaming while memory use is watched.
    const qint64 size = (qint64(1) << 30) + 4099;
    ASSERT_TRUE(MakeSparseFile(Path("huge"), size));
    QFile crypted(Path("huge.crypted"));
    ASSERT_TRUE(crypted.open(QIODevice::WriteOnly));
    // The length bytes 03 10 00 40 read lowest first are 0x40001003, that is 2^30 + 4099, the same
    // as size. A wrong value here would change what the decryption run expects of the body.
    ASSERT_EQ(crypted.write(QByteArray("KV\x06\x02", 4) + QByteArray::fromHex("0310000040000000")), 12);
    // The size leaves a remainder of 3 when divided by 8, so 5 bytes of padding complete the last
    // block. Together with the header this makes the 17 bytes added to the total below.
    ASSERT_TRUE(crypted.resize(12 + size + 5));
    crypted.close();
    ASSERT_TRUE(WriteFile(Path("kept"), "earlier content"));

    for (bool encrypting : { true, false }) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        // The cast gives both branches the common base type, without which the conditional
        // expression would not compile.
        C_KVTool& tool = encrypting ? static_cast<C_KVTool&>(m_crypt) : m_decrypt;
        C_ProgressRecorder recorder;
        tool.SetReceive(&recorder);
        C_PeakMemory memory;
        // 48 MiB is exactly 1536 chunks of 32768 bytes. Cancelling from inside that chunk's
        // message stops the tool before the next one, so the last progress recorded is 48 MiB and
        // not more.
        recorder.OnProgress = [&](const s_ToolProgress& p) {
            if (p.done >= 48u << 20)
                tool.Cancel_old(0);
        };
        QByteArray key = Key();
        const bool done = encrypting
            ? m_crypt.cryptFile(Path("huge"), Path("kept"), Bytes(key), 16, KV3DESCBC, true, false)
            : m_decrypt.decryptFile(Path("huge.crypted"), Path("kept"), Bytes(key), 16, true, false);
        EXPECT_FALSE(done);
        ASSERT_FALSE(recorder.m_progress.empty());
        EXPECT_EQ(recorder.m_progress.back().done, uint64_t(48) << 20);
        EXPECT_EQ(recorder.m_progress.back().total, uint64_t(encrypting ? size : size + 17));
        EXPECT_LT(memory.GrowthKiB(), kStreamingGrowthLimitKiB) << "KiB grown while streaming";
        EXPECT_EQ(ReadFile(Path("kept")), QByteArray("earlier content"));
        // The three are "huge", "huge.crypted" and "kept"; a partial output left under another
        // visible name would be a fourth.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
        tool.UnCancel();
    }
}

TEST_F(ToolCrypt, FailedWriteLeavesTheOldDestinationWhole)
{
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(200000, 4)));
    ASSERT_TRUE(Encrypt(Path("plain"), Path("crypted"), KV3DES2));
    ASSERT_TRUE(WriteFile(Path("kept"), "earlier content"));
    {
        // The limit lies below the roughly 200000 bytes that either run has to write, so both fail
        // partway. "crypted" has to be made before it, and the block ends before the checks so
        // that the limit is lifted again.
        C_KVFileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(Encrypt(Path("plain"), Path("kept"), KV3DES2));
        EXPECT_FALSE(Decrypt(Path("crypted"), Path("kept")));
    }
    EXPECT_EQ(ReadFile(Path("kept")), QByteArray("earlier content"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(ToolCrypt, ThrottledRunPausesAndWritesTheSameBytes)
{
    // Full speed with the default processor settings: a pause of 200 ms after every second chunk.
    m_centre.m_conf["normal_speed"] = "0";
    // Exactly two chunks, the least that brings about a pause.
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(2 * 32768, 8)));
    ASSERT_TRUE(Encrypt(Path("plain"), Path("fast"), KV3DESCBC));
    QByteArray key = Key();
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(m_crypt.cryptFile(Path("plain"), Path("slow"), Bytes(key), 16, KV3DESCBC, false, true));
    // One pause of 200 ms is expected; the 10 ms less allow for coarse timers.
    EXPECT_GE(timer.elapsed(), 190);
    EXPECT_EQ(ReadFile(Path("slow")), ReadFile(Path("fast")));
}
