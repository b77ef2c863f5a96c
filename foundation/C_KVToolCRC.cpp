/*
 * Computes CRC-32 values of texts and files and formats them. crcStr and crc32 feed bytes to
 * Update, which folds the bulk of a long run with FoldCrc when the processor allows it and leaves
 * the rest to zlib. crc32 carries the running value from one chunk to the next, polls the
 * inherited cancel flag and reports progress through SendProgress.
 */
#include "foundation/C_KVToolCRC.h"

#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVShims.h"

#include <QFile>

#include <zlib.h>

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>

namespace {
// Carry-less multiplication folding (Intel's "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ") over the bit-reflected CRC-32 polynomial: four 16-byte lanes folded 64 bytes at a
// time, then one lane, then a Barrett reduction. state is the inverted running CRC; length is at
// least 64 and a multiple of 16.
#define KV_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

KV_CRC_TARGET inline __m128i Load(const unsigned char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x folded over 128 bits by the constants k, added to the next lane.
KV_CRC_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

KV_CRC_TARGET uint32_t FoldCrc(uint32_t state, const unsigned char* data, size_t length)
{
    // k1k2 moves a lane 64 bytes forward, the distance between its loads in the loop; k3k4 moves
    // it 16, for merging the lanes and folding the last single blocks.
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // The running CRC enters through the first 4 bytes, which is how earlier data affects this
    // run.
    __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = Load(data + 16);
    __m128i x3 = Load(data + 32);
    __m128i x4 = Load(data + 48);
    data += 64;
    length -= 64;
    for (; length >= 64; data += 64, length -= 64) {
        x1 = Fold(x1, k1k2, Load(data));
        x2 = Fold(x2, k1k2, Load(data + 16));
        x3 = Fold(x3, k1k2, Load(data + 32));
        x4 = Fold(x4, k1k2, Load(data + 48));
    }
    // The lanes are merged in data order, since each fold advances x1 by exactly one lane.
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; length >= 16; data += 16, length -= 16)
        x1 = Fold(x1, k3k4, Load(data));

    // 128 bits to 64, then to 32.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
    // The low half is multiplied by poly's high constant to estimate the quotient, then by its low
    // constant, the polynomial; the remainder lands in bits 32 to 63, hence element 1 below.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// Must be true before FoldCrc runs, as its instructions would fault on a processor without them;
// the answer is found once and kept.
bool CanFold()
{
    static const bool can = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return can;
}
} // namespace
#endif

uint32_t C_KVToolCRC::Update(uint32_t crc, const unsigned char* data, size_t length)
{
#if defined(__x86_64__)
    if (length >= 64 && CanFold()) {
        const size_t folded = length & ~size_t(15);
        // zlib inverts the CRC on the way in and out while FoldCrc works on the raw state, hence
        // both complements. A length of 100 folds 96 bytes and leaves 4.
        crc = ~FoldCrc(~crc, data, folded);
        data += folded;
        length -= folded;
    }
#endif
    return static_cast<uint32_t>(crc32_z(crc, data, length));
}

QString C_KVToolCRC::ToText(uint32_t crc)
{
    return QString::asprintf("$%08X", crc);
}

QString C_KVToolCRC::crcStr(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return ToText(
        Update(0, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size())));
}

QString C_KVToolCRC::crc32(const QString& path, bool progress, bool throttle)
{
    unsigned long long size = 0;
    if (!FileExists(path) || !GetFileSize(path, size))
        return "0";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "Impossible d'ouvrir " + path + " en lecture pour calcul CRC32",
            KVREPORT_ERROR, 2048);
        return QString();
    }
    std::vector<char> buffer(kChunkSize);
    uint32_t crc = 0;
    uint64_t done = 0;
    for (;;) {
        const qint64 read = file.read(buffer.data(), kChunkSize);
        // An empty file ends here at once with "$00000000", distinct from the "0" of a missing
        // file.
        if (read == 0)
            break;
        if (read < 0) {
            // A read error must not pass for the checksum of a shorter file.
            KVReport(
                QString(KVREPORT_ERROR_PREFIX) + "C_KVToolCRC::crc32() > read error on " + path, KVREPORT_ERROR, 2048);
            return QString();
        }
        if (throttle)
            Sleep(40);
        // The flag is not lowered here: if it is still up from an earlier Cancel_old, the run
        // stops after its first non-empty read, so call UnCancel first.
        if (IsCancel())
            return QString();
        crc = Update(crc, reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<size_t>(read));
        if (progress) {
            done += static_cast<uint64_t>(read);
            SendProgress(CMD_TOOL_CRC_PROGRESS, done, size);
        }
    }
    return ToText(crc);
}
