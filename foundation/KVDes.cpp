/*
 * Encrypts and decrypts 8-byte blocks with DES and with two-key or three-key triple-DES, using
 * S-box tables computed at compile time. A key is first expanded into round keys, two 32-bit words
 * per round. Decryption uses the same words with the rounds in reverse order, so one block routine
 * serves both directions. A context has to be filled by a set-key function before the encrypt and
 * decrypt wrappers read it, and nothing else is kept between calls.
 */
#include "foundation/KVDes.h"

#include <array>

namespace {

using Table64 = std::array<uint32_t, 64>;

// The FIPS 46-3 S-boxes, row by row.
// clang-format off
constexpr unsigned char SBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Permutation P: output bit j (1 = most significant) takes input bit P[j - 1].
constexpr unsigned char PBox[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// clang-format on

// S-box `box` followed by P, for a 6-bit input b1..b6 taken as a plain number, the result rotated
// left by one bit because the rounds work on halves kept rotated that way.
constexpr Table64 MakeSBox(int box)
{
    Table64 table {};
    for (int i = 0; i < 64; ++i) {
        // The outer bits b1 and b6 choose the row and the four middle bits the column. For i = 35
        // (100011) that is row 3, column 1.
        const int row = ((i >> 4) & 2) | (i & 1);
        const int column = (i >> 1) & 0xF;
        const uint32_t value = SBoxes[box][row][column];
        // Each box owns one nibble of the 32-bit word that P permutes: box 0 the top one (shift
        // 28), box 7 the lowest (shift 0).
        const uint32_t sOut = value << (28 - 4 * box);
        uint32_t permuted = 0;
        for (int j = 0; j < 32; ++j)
            if (sOut & (0x80000000u >> (PBox[j] - 1)))
                permuted |= 0x80000000u >> j;
        table[i] = (permuted << 1) | (permuted >> 31);
    }
    return table;
}

// Since P is already applied to every entry, a round only has to XOR eight lookups together.
constexpr Table64 SB1 = MakeSBox(0);
constexpr Table64 SB2 = MakeSBox(1);
constexpr Table64 SB3 = MakeSBox(2);
constexpr Table64 SB4 = MakeSBox(3);
constexpr Table64 SB5 = MakeSBox(4);
constexpr Table64 SB6 = MakeSBox(5);
constexpr Table64 SB7 = MakeSBox(6);
constexpr Table64 SB8 = MakeSBox(7);

// Traced for SB1[0]: row 0, column 0 holds 14, so sOut is 0xE0000000 with bits 1, 2 and 3 set. P
// sends them to bits 9, 17 and 23, giving 0x00808200, and the rotation by one makes 0x01010400. A
// wrong digit in these entries or a changed rotation stops the build.
static_assert(SB1[0] == 0x01010400 && SB1[1] == 0x00000000 && SB1[2] == 0x00010000 && SB1[3] == 0x01010404,
    "combined S-box/P table out of line with the round layout");
static_assert(SB8[0] == 0x10001040, "combined S-box/P table out of line with the round layout");

// Permuted choice 1, four key bits at a time.
constexpr uint32_t LHs[16] = { 0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001, 0x00010100,
    0x00010101, 0x01000000, 0x01000001, 0x01000100, 0x01000101, 0x01010000, 0x01010001, 0x01010100, 0x01010101 };

// Spreads four bits over four bytes like LHs, but in reverse order: bit 0 goes to the top byte
// here and to the lowest byte there, so RHs[1] is 0x01000000 where LHs[1] is 0x00000001.
constexpr uint32_t RHs[16] = { 0x00000000, 0x01000000, 0x00010000, 0x01010000, 0x00000100, 0x01000100, 0x00010100,
    0x01010100, 0x00000001, 0x01000001, 0x00010001, 0x01010001, 0x00000101, 0x01000101, 0x00010101, 0x01010101 };

inline uint32_t ReadBE(const unsigned char* p)
{
    // The casts come before the shifts because a byte promotes to signed int, where a value of
    // 0x80 or more shifted by 24 would not fit. Reading byte by byte also makes the result
    // independent of the host's byte order and of alignment.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

inline void WriteBE(uint32_t v, unsigned char* p)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Each group of three lines swaps the masked bits of one half with bits of the other by XOR,
// without a lookup table. The two rotations leave both halves turned left by one bit, the layout
// that the S-box tables and round keys expect.
inline void InitialPermutation(uint32_t& x, uint32_t& y)
{
    uint32_t t;
    t = ((x >> 4) ^ y) & 0x0F0F0F0F;
    y ^= t;
    x ^= (t << 4);
    t = ((x >> 16) ^ y) & 0x0000FFFF;
    y ^= t;
    x ^= (t << 16);
    t = ((y >> 2) ^ x) & 0x33333333;
    x ^= t;
    y ^= (t << 2);
    t = ((y >> 8) ^ x) & 0x00FF00FF;
    x ^= t;
    y ^= (t << 8);
    y = (y << 1) | (y >> 31);
    t = (x ^ y) & 0xAAAAAAAA;
    y ^= t;
    x ^= t;
    x = (x << 1) | (x >> 31);
}

// Undoes InitialPermutation step by step in the opposite order, with rotations to the right. The
// two must be changed together, or decryption no longer returns the input.
inline void FinalPermutation(uint32_t& x, uint32_t& y)
{
    uint32_t t;
    x = (x << 31) | (x >> 1);
    t = (x ^ y) & 0xAAAAAAAA;
    x ^= t;
    y ^= t;
    y = (y << 31) | (y >> 1);
    t = ((y >> 8) ^ x) & 0x00FF00FF;
    x ^= t;
    y ^= (t << 8);
    t = ((y >> 2) ^ x) & 0x33333333;
    x ^= t;
    y ^= (t << 2);
    t = ((x >> 16) ^ y) & 0x0000FFFF;
    y ^= t;
    x ^= (t << 16);
    t = ((x >> 4) ^ y) & 0x0F0F0F0F;
    y ^= t;
    x ^= (t << 4);
}

// One round: the expansion of x, mixed with the round key, selects eight table entries into y.
inline void Round(const uint32_t*& sk, uint32_t x, uint32_t& y)
{
    // The first word of a round key feeds the even-numbered boxes and the second, against x turned
    // right by four bits, the odd ones. The expansion needs no step of its own, because
    // neighbouring 6-bit groups overlap in the rotated half. sk is a reference, so every call
    // moves the caller's pointer on by two words.
    uint32_t t = *sk++ ^ x;
    y ^= SB8[t & 0x3F] ^ SB6[(t >> 8) & 0x3F] ^ SB4[(t >> 16) & 0x3F] ^ SB2[(t >> 24) & 0x3F];
    t = *sk++ ^ ((x << 28) | (x >> 4));
    y ^= SB7[t & 0x3F] ^ SB5[(t >> 8) & 0x3F] ^ SB3[(t >> 16) & 0x3F] ^ SB1[(t >> 24) & 0x3F];
}

// The decryption schedule of one DES key is its encryption schedule with the rounds reversed.
void ReverseRounds(const uint32_t* encrypt, uint32_t* decrypt)
{
    // Only the pairs change places; the two words inside a pair keep their order because they
    // serve different boxes. So decrypt[0] and decrypt[1] come from encrypt[30] and encrypt[31].
    for (int i = 0; i < 32; i += 2) {
        decrypt[i] = encrypt[30 - i];
        decrypt[i + 1] = encrypt[31 - i];
    }
}

} // namespace

// Writes 32 words, two for each of the 16 rounds, in encryption order.
int des_main_ks(uint32_t subkeys[32], const unsigned char key[8])
{
    uint32_t x = ReadBE(key);
    uint32_t y = ReadBE(key + 4);
    uint32_t t;

    // These two swaps bring together the bits that the lookups read. They also move the low bit of
    // each key byte to bits 4, 12, 20 and 28 of x or 0, 8, 16 and 24 of y, which the lookups skip,
    // so those eight bits have no effect on the round keys.
    t = ((y >> 4) ^ x) & 0x0F0F0F0F;
    x ^= t;
    y ^= (t << 4);
    t = (y ^ x) & 0x10101010;
    x ^= t;
    y ^= t;

    x = (LHs[x & 0xF] << 3) | (LHs[(x >> 8) & 0xF] << 2) | (LHs[(x >> 16) & 0xF] << 1) | (LHs[(x >> 24) & 0xF])
        | (LHs[(x >> 5) & 0xF] << 7) | (LHs[(x >> 13) & 0xF] << 6) | (LHs[(x >> 21) & 0xF] << 5)
        | (LHs[(x >> 29) & 0xF] << 4);

    y = (RHs[(y >> 1) & 0xF] << 3) | (RHs[(y >> 9) & 0xF] << 2) | (RHs[(y >> 17) & 0xF] << 1) | (RHs[(y >> 25) & 0xF])
        | (RHs[(y >> 4) & 0xF] << 7) | (RHs[(y >> 12) & 0xF] << 6) | (RHs[(y >> 20) & 0xF] << 5)
        | (RHs[(y >> 28) & 0xF] << 4);

    // The shifted lookups also set bits above the 28 that a key half has. They must be cleared, or
    // the rotations below would mix them in.
    x &= 0x0FFFFFFF;
    y &= 0x0FFFFFFF;

    uint32_t* sk = subkeys;
    for (int i = 0; i < 16; ++i) {
        // Four rounds rotate by one bit and twelve by two, 28 in all, so each half ends where it
        // began. The rotation comes before the extraction, so even the first round key is taken
        // from shifted halves.
        if (i < 2 || i == 8 || i == 15) {
            x = ((x << 1) | (x >> 27)) & 0x0FFFFFFF;
            y = ((y << 1) | (y >> 27)) & 0x0FFFFFFF;
        } else {
            x = ((x << 2) | (x >> 26)) & 0x0FFFFFFF;
            y = ((y << 2) | (y >> 26)) & 0x0FFFFFFF;
        }

        // Permuted choice 2, laid out so that each 6-bit group meets its table.
        *sk++ = ((x << 4) & 0x24000000) | ((x << 28) & 0x10000000) | ((x << 14) & 0x08000000) | ((x << 18) & 0x02080000)
            | ((x << 6) & 0x01000000) | ((x << 9) & 0x00200000) | ((x >> 1) & 0x00100000) | ((x << 10) & 0x00040000)
            | ((x << 2) & 0x00020000) | ((x >> 10) & 0x00010000) | ((y >> 13) & 0x00002000) | ((y >> 4) & 0x00001000)
            | ((y << 6) & 0x00000800) | ((y >> 1) & 0x00000400) | ((y >> 14) & 0x00000200) | ((y)&0x00000100)
            | ((y >> 5) & 0x00000020) | ((y >> 10) & 0x00000010) | ((y >> 3) & 0x00000008) | ((y >> 18) & 0x00000004)
            | ((y >> 26) & 0x00000002) | ((y >> 24) & 0x00000001);

        *sk++ = ((x << 15) & 0x20000000) | ((x << 17) & 0x10000000) | ((x << 10) & 0x08000000)
            | ((x << 22) & 0x04000000) | ((x >> 2) & 0x02000000) | ((x << 1) & 0x01000000) | ((x << 16) & 0x00200000)
            | ((x << 11) & 0x00100000) | ((x << 3) & 0x00080000) | ((x >> 6) & 0x00040000) | ((x << 15) & 0x00020000)
            | ((x >> 4) & 0x00010000) | ((y >> 2) & 0x00002000) | ((y << 8) & 0x00001000) | ((y >> 14) & 0x00000808)
            | ((y >> 9) & 0x00000400) | ((y)&0x00000200) | ((y << 7) & 0x00000100) | ((y >> 7) & 0x00000020)
            | ((y >> 3) & 0x00000011) | ((y << 2) & 0x00000004) | ((y >> 21) & 0x00000002);
    }
    return 0;
}

// Fills both directions of the context; the order matters, since dsk is derived from the finished
// esk.
int des_set_key(des_context* ctx, const unsigned char key[8])
{
    des_main_ks(ctx->esk, key);
    ReverseRounds(ctx->esk, ctx->dsk);
    return 0;
}

int des_crypt(const uint32_t subkeys[32], const unsigned char in[8], unsigned char out[8])
{
    uint32_t x = ReadBE(in);
    uint32_t y = ReadBE(in + 4);
    const uint32_t* sk = subkeys;

    InitialPermutation(x, y);
    // The halves are not exchanged after a round; the arguments alternate instead, so eight turns
    // make the 16 rounds.
    for (int i = 0; i < 8; ++i) {
        Round(sk, y, x);
        Round(sk, x, y);
    }
    // The arguments are exchanged on purpose: DES swaps the halves after the last round, and
    // passing y first does that without moving data.
    FinalPermutation(y, x);

    WriteBE(y, out);
    WriteBE(x, out + 4);
    return 0;
}

int des_encrypt(des_context* ctx, const unsigned char in[8], unsigned char out[8])
{
    return des_crypt(ctx->esk, in, out);
}

int des_decrypt(des_context* ctx, const unsigned char in[8], unsigned char out[8])
{
    return des_crypt(ctx->dsk, in, out);
}

// Builds esk as encrypt with k1, decrypt with k2, encrypt with k1, and dsk as its inverse. With k1
// equal to k2 the first two passes cancel and the result is plain DES.
int des3_set_2keys(des3_context* ctx, const unsigned char k1[8], const unsigned char k2[8])
{
    uint32_t* esk = ctx->esk;
    uint32_t* dsk = ctx->dsk;
    des_main_ks(esk, k1);
    // The k2 schedule goes straight to its final place, the middle of dsk, and the loop reads it
    // from there to build the reversed middle of esk.
    des_main_ks(dsk + 32, k2);
    for (int i = 0; i < 32; i += 2) {
        dsk[i] = esk[30 - i];
        dsk[i + 1] = esk[31 - i];

        esk[i + 32] = dsk[62 - i];
        esk[i + 33] = dsk[63 - i];

        esk[i + 64] = esk[i];
        esk[i + 65] = esk[i + 1];

        dsk[i + 64] = dsk[i];
        dsk[i + 65] = dsk[i + 1];
    }
    return 0;
}

// As with two keys, but the last pass of esk uses k3, so dsk has to begin with k3 reversed and end
// with k1 reversed: dsk[0] is esk[94] and dsk[64] is esk[30]. With k3 equal to k1 both functions
// give the same schedules.
int des3_set_3keys(des3_context* ctx, const unsigned char k1[8], const unsigned char k2[8], const unsigned char k3[8])
{
    uint32_t* esk = ctx->esk;
    uint32_t* dsk = ctx->dsk;
    des_main_ks(esk, k1);
    des_main_ks(dsk + 32, k2);
    des_main_ks(esk + 64, k3);
    for (int i = 0; i < 32; i += 2) {
        dsk[i] = esk[94 - i];
        dsk[i + 1] = esk[95 - i];

        esk[i + 32] = dsk[62 - i];
        esk[i + 33] = dsk[63 - i];

        dsk[i + 64] = esk[30 - i];
        dsk[i + 65] = esk[31 - i];
    }
    return 0;
}

int des3_crypt(const uint32_t subkeys[96], const unsigned char in[8], unsigned char out[8])
{
    uint32_t x = ReadBE(in);
    uint32_t y = ReadBE(in + 4);
    const uint32_t* sk = subkeys;

    // The initial and final permutations run once for all three passes, because between passes the
    // final one of the first and the initial one of the next cancel out. sk runs through all 96
    // words without being reset.
    InitialPermutation(x, y);
    // The middle pass runs with the halves exchanged, which EDE needs between its passes.
    for (int i = 0; i < 8; ++i) {
        Round(sk, y, x);
        Round(sk, x, y);
    }
    for (int i = 0; i < 8; ++i) {
        Round(sk, x, y);
        Round(sk, y, x);
    }
    for (int i = 0; i < 8; ++i) {
        Round(sk, y, x);
        Round(sk, x, y);
    }
    FinalPermutation(y, x);

    WriteBE(y, out);
    WriteBE(x, out + 4);
    return 0;
}

int des3_encrypt(des3_context* ctx, const unsigned char in[8], unsigned char out[8])
{
    return des3_crypt(ctx->esk, in, out);
}

int des3_decrypt(des3_context* ctx, const unsigned char in[8], unsigned char out[8])
{
    return des3_crypt(ctx->dsk, in, out);
}
