/*
 * Checks the DES and triple-DES functions in three ways: against published answers, by identities
 * between the single and triple forms, and against OpenSSL on random blocks. The helpers set up a
 * fresh context for one block and return the result by value, so no key schedule is carried from
 * one check to the next. A context must have its key set before it encrypts or decrypts. The
 * random tests use constant seeds, so a failure comes back with the same data on the next run.
 */
#include "foundation/KVDes.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <random>

namespace {

using Block = std::array<unsigned char, 8>;

// Takes at most 16 hex digits, since the copy has no bound of its own and the block holds 8 bytes.
// Fewer digits would leave zeros at the end.
Block FromHex(const char* hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    Block block {};
    std::copy(bytes.begin(), bytes.end(), block.begin());
    return block;
}

// Upper case, to match the spelling of the expected constants. Comparing text also makes a failure
// print readable values.
QByteArray ToHex(const Block& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.data()), 8).toHex().toUpper();
}

Block DesEncrypt(const Block& key, const Block& in)
{
    des_context ctx;
    des_set_key(&ctx, key.data());
    Block out;
    EXPECT_EQ(des_encrypt(&ctx, in.data(), out.data()), 0);
    return out;
}

// The key setup is the same call as for encryption; the direction is chosen by des_decrypt, not by
// the context.
Block DesDecrypt(const Block& key, const Block& in)
{
    des_context ctx;
    des_set_key(&ctx, key.data());
    Block out;
    EXPECT_EQ(des_decrypt(&ctx, in.data(), out.data()), 0);
    return out;
}

// The first key serves the outer two steps and the second key the middle one, as the identity test
// below spells out in single DES calls.
Block Des3Encrypt2(const Block& k1, const Block& k2, const Block& in)
{
    des3_context ctx;
    des3_set_2keys(&ctx, k1.data(), k2.data());
    Block out;
    EXPECT_EQ(des3_encrypt(&ctx, in.data(), out.data()), 0);
    return out;
}

Block Des3Decrypt2(const Block& k1, const Block& k2, const Block& in)
{
    des3_context ctx;
    des3_set_2keys(&ctx, k1.data(), k2.data());
    Block out;
    EXPECT_EQ(des3_decrypt(&ctx, in.data(), out.data()), 0);
    return out;
}

// Takes the keys in the order in which encryption applies them; Des3Decrypt3 expects the same
// order and not the reverse.
Block Des3Encrypt3(const Block& k1, const Block& k2, const Block& k3, const Block& in)
{
    des3_context ctx;
    des3_set_3keys(&ctx, k1.data(), k2.data(), k3.data());
    Block out;
    des3_encrypt(&ctx, in.data(), out.data());
    return out;
}

Block Des3Decrypt3(const Block& k1, const Block& k2, const Block& k3, const Block& in)
{
    des3_context ctx;
    des3_set_3keys(&ctx, k1.data(), k2.data(), k3.data());
    Block out;
    des3_decrypt(&ctx, in.data(), out.data());
    return out;
}

// OpenSSL 3 keeps single DES in its legacy provider; the triple-DES forms are in the default one.
class OpenSslDes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Once a provider is loaded by hand, OpenSSL no longer loads the default one by itself. It
        // has to be named here too, or the triple-DES ciphers could not be fetched.
        s_default = OSSL_PROVIDER_load(nullptr, "default");
        // Null when the legacy module is not installed; the test checks this before it uses single
        // DES.
        s_legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    }
    static void TearDownTestSuite()
    {
        if (s_legacy)
            OSSL_PROVIDER_unload(s_legacy);
        if (s_default)
            OSSL_PROVIDER_unload(s_default);
    }

    // Runs one block through the named OpenSSL cipher. The key must have the length that the
    // cipher expects: 8, 16 or 24 bytes for the names used here.
    static Block Run(const char* cipherName, const unsigned char* key, const Block& in, bool encrypt)
    {
        Block out {};
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipherName, nullptr);
        EXPECT_NE(cipher, nullptr) << cipherName;
        // EXPECT_NE records the failure but does not stop, so the early return keeps a null cipher
        // away from the calls below.
        if (!cipher)
            return out;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int written = 0;
        EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0), 1);
        // With padding on, decryption would hold back the single block and written would be 0
        // instead of 8.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &written, in.data(), 8), 1);
        EXPECT_EQ(written, 8);
        EVP_CIPHER_CTX_free(ctx);
        // A fetched cipher is reference counted and belongs to the caller, unlike the constant
        // that EVP_des_ede_ecb returns.
        EVP_CIPHER_free(cipher);
        return out;
    }

    static OSSL_PROVIDER* s_default;
    static OSSL_PROVIDER* s_legacy;
};

OSSL_PROVIDER* OpenSslDes::s_default = nullptr;
OSSL_PROVIDER* OpenSslDes::s_legacy = nullptr;

// Uses the low byte of each draw. The keys therefore carry arbitrary parity bits, which DES has to
// ignore.
Block RandomBlock(std::mt19937& rng)
{
    Block block;
    for (auto& b : block)
        b = static_cast<unsigned char>(rng());
    return block;
}

} // namespace

TEST(Des, KnownAnswers)
{
    // FIPS 46-3 worked examples and NIST SP 800-20 known-answer entries.
    const struct {
        // In 0101010101010101 the parity bits are the only ones set, so the effective key is zero;
        // 8001010101010101 adds a single key bit. Such entries single out one plain-text or key
        // bit at a time.
        const char* key;
        const char* plain;
        const char* cipher;
    } cases[] = {
        { "133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405" },
        { "0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815" },
        { "0101010101010101", "8000000000000000", "95F8A5E5DD31D900" },
        { "0101010101010101", "0000000000000001", "166B40B44ABA4BD6" },
        { "8001010101010101", "0000000000000000", "95A8D72813DAA94D" },
        { "0101010101010101", "0000000000000000", "8CA64DE9C1B123A7" },
        { "FEFEFEFEFEFEFEFE", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58" },
    };
    for (const auto& c : cases) {
        const Block key = FromHex(c.key);
        EXPECT_EQ(ToHex(DesEncrypt(key, FromHex(c.plain))), QByteArray(c.cipher)) << c.key << " " << c.plain;
        // Decrypts the published cipher text rather than the result just computed, so the two
        // directions are judged separately.
        EXPECT_EQ(ToHex(DesDecrypt(key, FromHex(c.cipher))), QByteArray(c.plain)) << c.key << " " << c.cipher;
    }
}

TEST(Des, TripleDesKnownAnswer)
{
    // NIST SP 800-67 example: three keys, "The qufc".
    const Block k1 = FromHex("0123456789ABCDEF");
    const Block k2 = FromHex("23456789ABCDEF01");
    const Block k3 = FromHex("456789ABCDEF0123");
    const Block plain = FromHex("5468652071756663");
    EXPECT_EQ(ToHex(Des3Encrypt3(k1, k2, k3, plain)), QByteArray("A826FD8CE53B855F"));
    // Starts from the constant again, so a wrong encryption cannot be hidden by a decryption with
    // the matching error.
    EXPECT_EQ(Des3Decrypt3(k1, k2, k3, FromHex("A826FD8CE53B855F")), plain);
}

TEST(Des, TripleDesIsEncryptDecryptEncryptAndInverts)
{
    std::mt19937 rng(46);
    for (int i = 0; i < 64; ++i) {
        // The variables are initialised from left to right, so the seed settles which block
        // becomes which key. Reordering them would change the test data.
        const Block k1 = RandomBlock(rng), k2 = RandomBlock(rng), k3 = RandomBlock(rng), in = RandomBlock(rng);
        const Block two = Des3Encrypt2(k1, k2, in);
        // Written from the inside out: encrypt with k1, decrypt with k2, encrypt with k1. The
        // single DES functions serve as the reference for the triple form.
        EXPECT_EQ(two, DesEncrypt(k1, DesDecrypt(k2, DesEncrypt(k1, in))));
        EXPECT_EQ(Des3Decrypt2(k1, k2, two), in);
        // Two keys are the special case of three in which the third equals the first.
        EXPECT_EQ(Des3Encrypt3(k1, k2, k1, in), two);

        const Block three = Des3Encrypt3(k1, k2, k3, in);
        EXPECT_EQ(three, DesEncrypt(k3, DesDecrypt(k2, DesEncrypt(k1, in))));
        EXPECT_EQ(Des3Decrypt3(k1, k2, k3, three), in);
    }
}

TEST(Des, EqualKeysGiveSingleDesAndParityIsIgnored)
{
    std::mt19937 rng(3);
    for (int i = 0; i < 32; ++i) {
        const Block key = RandomBlock(rng), other = RandomBlock(rng), in = RandomBlock(rng);
        // With equal keys the middle decryption undoes the first encryption, and a single
        // encryption is left.
        EXPECT_EQ(Des3Encrypt2(key, key, in), DesEncrypt(key, in));
        EXPECT_EQ(Des3Decrypt2(key, key, in), DesDecrypt(key, in));
        EXPECT_EQ(Des3Encrypt3(key, key, key, in), DesEncrypt(key, in));

        Block flipped = key;
        for (auto& b : flipped)
            b ^= 0x01;
        EXPECT_EQ(DesEncrypt(flipped, in), DesEncrypt(key, in));
        EXPECT_EQ(Des3Encrypt2(flipped, other, in), Des3Encrypt2(key, other, in));
        // The changed key is in second place here and in first place on the line above, so both
        // key positions are covered.
        EXPECT_EQ(Des3Decrypt2(other, flipped, in), Des3Decrypt2(other, key, in));
    }
}

TEST(Des, WorksInPlace)
{
    const Block key = FromHex("133457799BBCDFF1");
    Block block = FromHex("0123456789ABCDEF");
    des_context ctx;
    des_set_key(&ctx, key.data());
    // Input and output are the same eight bytes, so the function must have read the whole block
    // before it writes any of it. The helpers above use a separate output and would not show this.
    des_encrypt(&ctx, block.data(), block.data());
    EXPECT_EQ(ToHex(block), QByteArray("85E813540F0AB405"));

    des3_context ctx3;
    // The second key is a temporary that ends with this statement, so the context must have taken
    // in all it needs by then.
    des3_set_2keys(&ctx3, key.data(), FromHex("0123456789ABCDEF").data());
    // The block holds cipher text at this point; the triple-DES round trip must bring exactly that
    // back.
    const Block before = block;
    des3_encrypt(&ctx3, block.data(), block.data());
    des3_decrypt(&ctx3, block.data(), block.data());
    EXPECT_EQ(block, before);
}

TEST_F(OpenSslDes, MatchesOpenSsl)
{
    // ASSERT ends the test here, so a system without the provider gives one clear message instead
    // of hundreds of failed comparisons.
    ASSERT_NE(s_legacy, nullptr) << "OpenSSL's legacy provider is needed for single DES";
    std::mt19937 rng(20110905);
    for (int i = 0; i < 200; ++i) {
        const Block k1 = RandomBlock(rng), k2 = RandomBlock(rng), k3 = RandomBlock(rng), in = RandomBlock(rng);
        // OpenSSL takes the keys joined together: k1 and k2 in 16 bytes, or k1, k2 and k3 in 24.
        // The longer array starts with a copy of the shorter one.
        unsigned char key2[16], key3[24];
        std::copy(k1.begin(), k1.end(), key2);
        std::copy(k2.begin(), k2.end(), key2 + 8);
        std::copy(key2, key2 + 16, key3);
        std::copy(k3.begin(), k3.end(), key3 + 16);

        // Both directions are compared on the same random input. Decryption needs no valid cipher
        // text, because any 8-byte block can be decrypted.
        EXPECT_EQ(DesEncrypt(k1, in), Run("DES-ECB", k1.data(), in, true));
        EXPECT_EQ(DesDecrypt(k1, in), Run("DES-ECB", k1.data(), in, false));
        EXPECT_EQ(Des3Encrypt2(k1, k2, in), Run("DES-EDE-ECB", key2, in, true));
        EXPECT_EQ(Des3Decrypt2(k1, k2, in), Run("DES-EDE-ECB", key2, in, false));
        EXPECT_EQ(Des3Encrypt3(k1, k2, k3, in), Run("DES-EDE3-ECB", key3, in, true));
        EXPECT_EQ(Des3Decrypt3(k1, k2, k3, in), Run("DES-EDE3-ECB", key3, in, false));
    }
}
