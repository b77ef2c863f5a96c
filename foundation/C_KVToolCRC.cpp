#include "foundation/C_KVToolCRC.h"

#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVShims.h"

#include <QFile>

#include <zlib.h>

#include <vector>

uint32_t C_KVToolCRC::Update(uint32_t crc, const unsigned char* data, size_t length)
{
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
