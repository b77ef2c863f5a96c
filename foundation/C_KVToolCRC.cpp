#include "foundation/C_KVToolCRC.h"

#include "foundation/KVReport.h"
#include "foundation/KVShims.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <mutex>
#include <vector>

uint32_t C_KVToolCRC::s_table[8][256];

namespace {
std::once_flag g_tableOnce;
}

void C_KVToolCRC::BuildTable()
{
    std::call_once(g_tableOnce, [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            s_table[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int row = 1; row < 8; ++row)
                s_table[row][i] = (s_table[row - 1][i] >> 8) ^ s_table[0][s_table[row - 1][i] & 0xFF];
    });
}

C_KVToolCRC::C_KVToolCRC()
{
    BuildTable();
}

uint32_t C_KVToolCRC::Update(uint32_t crc, const unsigned char* data, size_t length)
{
    BuildTable();
    uint32_t c = ~crc;
    while (length >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + 4, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        low = __builtin_bswap32(low);
        high = __builtin_bswap32(high);
#endif
        low ^= c;
        c = s_table[7][low & 0xFF] ^ s_table[6][(low >> 8) & 0xFF] ^ s_table[5][(low >> 16) & 0xFF]
            ^ s_table[4][low >> 24] ^ s_table[3][high & 0xFF] ^ s_table[2][(high >> 8) & 0xFF]
            ^ s_table[1][(high >> 16) & 0xFF] ^ s_table[0][high >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0)
        c = (c >> 8) ^ s_table[0][(c ^ *data++) & 0xFF];
    return ~c;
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
    const QFileInfo info(path);
    if (!info.isFile())
        return "0";
    const uint64_t size = static_cast<uint64_t>(info.size());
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
