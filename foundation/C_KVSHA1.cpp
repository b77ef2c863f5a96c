/*
 * Computes the SHA-1 digest of data given in pieces or of a whole file. ComputeInputBuffer counts
 * the message length in bits and compresses each full 64-byte block into the five state words,
 * keeping a partial block in m_block for the next call. Stop pads what is left and stores the
 * digest as bytes and as hex text for the getters. The state words are not reset by Stop, so Start
 * must come before another message; the constructor and ComputeInputFile call it themselves.
 */
#include "foundation/C_KVSHA1.h"

#include "foundation/KVReport.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// n must be 1 to 31: a shift by 32 would be undefined. The rounds use 1, 5 and 30.
inline uint32_t Rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// SHA-1 reads words big-endian whatever the machine: bytes 61 62 63 80 give 0x61626380.
inline uint32_t LoadBig(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A multiple of 64 (160 blocks), so full reads are compressed straight from the read buffer and
// never pass through m_block.
constexpr int kFileBlock = 10240;
} // namespace

C_KVSHA1::C_KVSHA1()
{
    Start();
}

// Clears the old digest too, so the getters give zero bytes and an empty text until Stop has run.
void C_KVSHA1::Start()
{
    m_lengthLow = 0;
    m_lengthHigh = 0;
    m_index = 0;
    m_h[0] = 0x67452301u;
    m_h[1] = 0xEFCDAB89u;
    m_h[2] = 0x98BADCFEu;
    m_h[3] = 0x10325476u;
    m_h[4] = 0xC3D2E1F0u;
    std::memset(m_block, 0, sizeof m_block);
    std::memset(m_digest, 0, sizeof m_digest);
    std::memset(m_hex, 0, sizeof m_hex);
}

// The 80 rounds written out over a 16-word rolling schedule: the digest runs over every uploaded file.
void C_KVSHA1::Compress(const unsigned char* block)
{
    uint32_t w[16];
    for (size_t i = 0; i < 16; ++i)
        w[i] = LoadBig(block + 4 * i);
    uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];

// Modulo 16, +13, +8 and +2 stand for 3, 8 and 14 words back, and slot i still holds the word 16
// back. Round 16 mixes w[13], w[8], w[2] and w[0], then overwrites w[0], which no later round
// needs in its old form. Each use changes w, so it must be expanded once per round, in ascending
// order.
#define KV_SHA1_W(i) (w[(i)&15] = Rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
// NOLINTBEGIN(bugprone-macro-parentheses): the rounds take the five state words, never an expression
#define KV_SHA1_R0(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + w[i] + 0x5A827999u + Rol(v, 5), x = Rol(x, 30)
#define KV_SHA1_R1(v, x, y, z, u, i) u += ((x & (y ^ z)) ^ z) + KV_SHA1_W(i) + 0x5A827999u + Rol(v, 5), x = Rol(x, 30)
#define KV_SHA1_R2(v, x, y, z, u, i) u += (x ^ y ^ z) + KV_SHA1_W(i) + 0x6ED9EBA1u + Rol(v, 5), x = Rol(x, 30)
// Bitwise majority: a result bit is set when at least two of x, y and z have it.
#define KV_SHA1_R3(v, x, y, z, u, i)                                                                                   \
    u += (((x | y) & z) | (x & y)) + KV_SHA1_W(i) + 0x8F1BBCDCu + Rol(v, 5), x = Rol(x, 30)
#define KV_SHA1_R4(v, x, y, z, u, i) u += (x ^ y ^ z) + KV_SHA1_W(i) + 0xCA62C1D6u + Rol(v, 5), x = Rol(x, 30)
    // NOLINTEND(bugprone-macro-parentheses)

    KV_SHA1_R0(a, b, c, d, e, 0);
    // The state words stay put and the argument order turns by one each round instead. After five
    // rounds it is back at the start, so after 80 each variable again matches its own m_h entry.
    KV_SHA1_R0(e, a, b, c, d, 1);
    KV_SHA1_R0(d, e, a, b, c, 2);
    KV_SHA1_R0(c, d, e, a, b, 3);
    KV_SHA1_R0(b, c, d, e, a, 4);
    KV_SHA1_R0(a, b, c, d, e, 5);
    KV_SHA1_R0(e, a, b, c, d, 6);
    KV_SHA1_R0(d, e, a, b, c, 7);
    KV_SHA1_R0(c, d, e, a, b, 8);
    KV_SHA1_R0(b, c, d, e, a, 9);
    KV_SHA1_R0(a, b, c, d, e, 10);
    KV_SHA1_R0(e, a, b, c, d, 11);
    KV_SHA1_R0(d, e, a, b, c, 12);
    KV_SHA1_R0(c, d, e, a, b, 13);
    KV_SHA1_R0(b, c, d, e, a, 14);
    KV_SHA1_R0(a, b, c, d, e, 15);
    // The 16 loaded words are used up; from here each round makes its own word from the schedule.
    KV_SHA1_R1(e, a, b, c, d, 16);
    KV_SHA1_R1(d, e, a, b, c, 17);
    KV_SHA1_R1(c, d, e, a, b, 18);
    KV_SHA1_R1(b, c, d, e, a, 19);

    KV_SHA1_R2(a, b, c, d, e, 20);
    KV_SHA1_R2(e, a, b, c, d, 21);
    KV_SHA1_R2(d, e, a, b, c, 22);
    KV_SHA1_R2(c, d, e, a, b, 23);
    KV_SHA1_R2(b, c, d, e, a, 24);
    KV_SHA1_R2(a, b, c, d, e, 25);
    KV_SHA1_R2(e, a, b, c, d, 26);
    KV_SHA1_R2(d, e, a, b, c, 27);
    KV_SHA1_R2(c, d, e, a, b, 28);
    KV_SHA1_R2(b, c, d, e, a, 29);
    KV_SHA1_R2(a, b, c, d, e, 30);
    KV_SHA1_R2(e, a, b, c, d, 31);
    KV_SHA1_R2(d, e, a, b, c, 32);
    KV_SHA1_R2(c, d, e, a, b, 33);
    KV_SHA1_R2(b, c, d, e, a, 34);
    KV_SHA1_R2(a, b, c, d, e, 35);
    KV_SHA1_R2(e, a, b, c, d, 36);
    KV_SHA1_R2(d, e, a, b, c, 37);
    KV_SHA1_R2(c, d, e, a, b, 38);
    KV_SHA1_R2(b, c, d, e, a, 39);

    KV_SHA1_R3(a, b, c, d, e, 40);
    KV_SHA1_R3(e, a, b, c, d, 41);
    KV_SHA1_R3(d, e, a, b, c, 42);
    KV_SHA1_R3(c, d, e, a, b, 43);
    KV_SHA1_R3(b, c, d, e, a, 44);
    KV_SHA1_R3(a, b, c, d, e, 45);
    KV_SHA1_R3(e, a, b, c, d, 46);
    KV_SHA1_R3(d, e, a, b, c, 47);
    KV_SHA1_R3(c, d, e, a, b, 48);
    KV_SHA1_R3(b, c, d, e, a, 49);
    KV_SHA1_R3(a, b, c, d, e, 50);
    KV_SHA1_R3(e, a, b, c, d, 51);
    KV_SHA1_R3(d, e, a, b, c, 52);
    KV_SHA1_R3(c, d, e, a, b, 53);
    KV_SHA1_R3(b, c, d, e, a, 54);
    KV_SHA1_R3(a, b, c, d, e, 55);
    KV_SHA1_R3(e, a, b, c, d, 56);
    KV_SHA1_R3(d, e, a, b, c, 57);
    KV_SHA1_R3(c, d, e, a, b, 58);
    KV_SHA1_R3(b, c, d, e, a, 59);

    KV_SHA1_R4(a, b, c, d, e, 60);
    KV_SHA1_R4(e, a, b, c, d, 61);
    KV_SHA1_R4(d, e, a, b, c, 62);
    KV_SHA1_R4(c, d, e, a, b, 63);
    KV_SHA1_R4(b, c, d, e, a, 64);
    KV_SHA1_R4(a, b, c, d, e, 65);
    KV_SHA1_R4(e, a, b, c, d, 66);
    KV_SHA1_R4(d, e, a, b, c, 67);
    KV_SHA1_R4(c, d, e, a, b, 68);
    KV_SHA1_R4(b, c, d, e, a, 69);
    KV_SHA1_R4(a, b, c, d, e, 70);
    KV_SHA1_R4(e, a, b, c, d, 71);
    KV_SHA1_R4(d, e, a, b, c, 72);
    KV_SHA1_R4(c, d, e, a, b, 73);
    KV_SHA1_R4(b, c, d, e, a, 74);
    KV_SHA1_R4(a, b, c, d, e, 75);
    KV_SHA1_R4(e, a, b, c, d, 76);
    KV_SHA1_R4(d, e, a, b, c, 77);
    KV_SHA1_R4(c, d, e, a, b, 78);
    KV_SHA1_R4(b, c, d, e, a, 79);

#undef KV_SHA1_W
#undef KV_SHA1_R0
#undef KV_SHA1_R1
#undef KV_SHA1_R2
#undef KV_SHA1_R3
#undef KV_SHA1_R4

    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
}

// Expects m_block to be full; the callers see to that.
void C_KVSHA1::ProcessMessageBlock()
{
    Compress(m_block);
    m_index = 0;
}

// False for null data, even with length 0, or when the bit count would pass 64 bits; nothing has
// been changed in either case.
bool C_KVSHA1::ComputeInputBuffer(const unsigned char* data, uint32_t length)
{
    if (!data)
        return false;
    const uint64_t bits = (uint64_t(m_lengthHigh) << 32) | m_lengthLow;
    const uint64_t added = uint64_t(length) * 8;
    // Unsigned addition wraps, so a sum below the old count means overflow.
    if (bits + added < bits)
        return false;
    m_lengthLow = static_cast<uint32_t>(bits + added);
    m_lengthHigh = static_cast<uint32_t>((bits + added) >> 32);

    while (length > 0) {
        // Only with no partial block pending may input bypass m_block, or bytes would be hashed
        // out of order.
        if (m_index == 0 && length >= 64) {
            Compress(data);
            data += 64;
            length -= 64;
            continue;
        }
        // With m_index 60 and 100 bytes given, 4 complete the pending block, 64 are compressed
        // directly and 32 wait in m_block.
        const uint32_t take = std::min<uint32_t>(length, 64u - m_index);
        std::memcpy(m_block + m_index, data, take);
        m_index = static_cast<uint16_t>(m_index + take);
        data += take;
        length -= take;
        // Keeps m_index below 64 between calls, which PadMessage relies on for its first write.
        if (m_index == 64)
            ProcessMessageBlock();
    }
    return true;
}

void C_KVSHA1::PadMessage()
{
    m_block[m_index++] = 0x80;
    // The last 8 bytes of the final block hold the length. With 55 pending bytes the 0x80 still
    // leaves room for it; with 56 it does not, so this block is zero-filled and compressed, and
    // the length goes into a further one.
    if (m_index > 56) {
        std::memset(m_block + m_index, 0, 64u - m_index);
        ProcessMessageBlock();
    }
    std::memset(m_block + m_index, 0, 56u - m_index);
    for (int i = 0; i < 4; ++i) {
        // The bit count goes in big-endian, high word first: a 3-byte message ends in 0x18.
        m_block[56 + i] = static_cast<unsigned char>(m_lengthHigh >> (24 - 8 * i));
        m_block[60 + i] = static_cast<unsigned char>(m_lengthLow >> (24 - 8 * i));
    }
    ProcessMessageBlock();
}

void C_KVSHA1::Stop()
{
    PadMessage();
    std::memset(m_block, 0, sizeof m_block);
    m_lengthLow = 0;
    m_lengthHigh = 0;
    // Takes each state word's high byte first: byte 5 is bits 16 to 23 of m_h[1].
    for (int i = 0; i < 20; ++i)
        m_digest[i] = static_cast<unsigned char>(m_h[i / 4] >> (24 - 8 * (i % 4)));
    ConvertByteResultToHexResult(m_digest, m_hex);
}

// out must have room for 20 bytes; null is ignored.
void C_KVSHA1::GetByteResult(unsigned char* out) const
{
    if (out)
        std::memcpy(out, m_digest, sizeof m_digest);
}

QString C_KVSHA1::GetHexResult() const
{
    return QString::fromLatin1(m_hex);
}

// out needs 41 bytes: two uppercase digits per byte, high half first, and the closing zero.
void C_KVSHA1::ConvertByteResultToHexResult(const unsigned char* digest, char* out)
{
    static const char kDigits[] = "0123456789ABCDEF";
    if (!digest || !out)
        return;
    for (size_t i = 0; i < 20; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    out[40] = 0;
}

// When the file cannot be opened, the earlier digest stays; a failure after Start leaves it
// cleared.
bool C_KVSHA1::ComputeInputFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "C_KVSHA1::ComputeInputFile() > cannot open " + path, KVREPORT_ERROR,
            2048);
        return false;
    }
    Start();
    const uint64_t size = static_cast<uint64_t>(file.size());
    std::vector<unsigned char> buffer(kFileBlock);
    const uint64_t blocks = size / kFileBlock;
    const uint32_t rest = static_cast<uint32_t>(size % kFileBlock);
    // The extra last pass takes the remainder: 25000 bytes are two blocks of 10240 and then 4520.
    // A remainder of 0 reads and adds nothing.
    for (uint64_t i = 0; i <= blocks; ++i) {
        const uint32_t want = i < blocks ? uint32_t(kFileBlock) : rest;
        // A file that shrinks while it is read gives no digest.
        if (file.read(reinterpret_cast<char*>(buffer.data()), want) != qint64(want))
            return false;
        if (!ComputeInputBuffer(buffer.data(), want))
            return false;
    }
    Stop();
    return true;
}
