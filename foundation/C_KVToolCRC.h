// CRC-32 (the checksum of zlib and gzip) of texts and files, as "$" and 8 upper-case hex digits:
// identifiers of mail, contact and bookmark records, checks of downloaded updates.
#pragma once

#include "foundation/C_KVTool.h"

#include <QString>
#include <cstddef>
#include <cstdint>

class C_KVToolCRC : public C_KVTool
{
public:
    static constexpr int kChunkSize = 65536;

    // CRC-32 of the text's Latin-1 bytes (other characters count as "?").
    static QString crcStr(const QString& text);
    // "0" when path is not an existing plain file; a null text when it cannot be read or the
    // run was cancelled.
    QString crc32(const QString& path, bool progress, bool throttle);

    // Continues a CRC over more bytes; start with 0. Long runs are folded with carry-less
    // multiplication where the processor has it, the rest goes through zlib's CRC-32.
    static uint32_t Update(uint32_t crc, const unsigned char* data, size_t length);
    static QString ToText(uint32_t crc);
};
