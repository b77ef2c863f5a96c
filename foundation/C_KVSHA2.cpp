/*
 * Computes a 32-byte fingerprint of one in-memory message. Init loads the starting state,
 * ComputeBuffer passes each full 64-byte piece to ComputeChunk and then one or two padded tail
 * chunks, and both getters read the resulting state words. Nothing marks a message as finished, so
 * a second ComputeBuffer on the same object goes on from the first one's final state; call Init
 * before each further message.
 */
#include "foundation/C_KVSHA2.h"

#include <cstring>

namespace {
const uint32_t kInitial[8]
    = { 0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u };

const uint32_t kRound[64] = { 0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u,
    0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u,
    0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u,
    0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u,
    0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u, 0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau,
    0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u };

// n must be 1 to 31: at 0 the left shift would be by 32, which is undefined for a 32-bit value.
inline uint32_t Ror(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
} // namespace

C_KVSHA2::C_KVSHA2()
{
    Init();
}

void C_KVSHA2::Init()
{
    std::memcpy(m_h, kInitial, sizeof m_h);
    std::memcpy(m_k, kRound, sizeof m_k);
}

void C_KVSHA2::ComputeChunk(const unsigned char* chunk)
{
    uint32_t w[64];
    // Message words little-endian, unlike FIPS 180-2.
    for (size_t i = 0; i < 16; ++i)
        w[i] = uint32_t(chunk[4 * i]) | (uint32_t(chunk[4 * i + 1]) << 8) | (uint32_t(chunk[4 * i + 2]) << 16)
            | (uint32_t(chunk[4 * i + 3]) << 24);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4], f = m_h[5], g = m_h[6], h = m_h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t s1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
        const uint32_t ch = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + ch + m_k[i] + w[i];
        const uint32_t s0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
        const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + maj;
        // The shift runs from h up to a so that each variable is copied before it is overwritten.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding to the old state instead of replacing it chains this chunk to those before it, so
    // chunk order matters.
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
    m_h[5] += f;
    m_h[6] += g;
    m_h[7] += h;
}

void C_KVSHA2::ComputeBuffer(const unsigned char* data, int length)
{
    // A refused call leaves the state as it was; null data with length 0 is accepted and digests
    // the padding alone.
    if (length < 0 || (!data && length > 0))
        return;
    int offset = 0;
    for (; length - offset >= 64; offset += 64)
        ComputeChunk(data + offset);

    // Tail: 0x80, zeros up to 56 modulo 64, the length in bytes as 32 bits little-endian, 4 zeros.
    unsigned char tail[128] = {};
    const int rest = length - offset;
    if (rest > 0)
        std::memcpy(tail, data + offset, static_cast<size_t>(rest));
    tail[rest] = 0x80;
    // Length 55 needs 55 + 1 = 56 bytes, so one chunk holds the count at 56 to 59; length 56 needs
    // 57, so a second chunk is added and the count goes to 120 to 123.
    const int total = rest + 1 <= 56 ? 64 : 128;
    const uint32_t bytes = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        tail[total - 8 + i] = static_cast<unsigned char>(bytes >> (8 * i));
    ComputeChunk(tail);
    if (total == 128)
        ComputeChunk(tail + 64);
}

void C_KVSHA2::GetByteResult(unsigned char* out) const
{
    if (!out)
        return;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<unsigned char>(m_h[i] >> (8 * j));
}

QString C_KVSHA2::GetHexResult() const
{
    QString text;
    text.reserve(64);
    // A word 0x6a09e667 reads "6a09e667" here, but GetByteResult stores it as 67 e6 09 6a, so
    // hex-encoding those bytes gives a different text.
    for (uint32_t word : m_h)
        text += QString::asprintf("%08x", word);
    return text;
}
