// Expands a gzip file (downloaded update files); data that is not gzip is copied as it is.
#pragma once

#include "foundation/C_KVTool.h"

#include <QString>
#include <cstdint>

class C_KVToolUnGzip : public C_KVTool
{
public:
    static constexpr int kChunkSize = 32768;

    // An existing destination is removed first; the new one appears only once it is complete.
    // Every read reports progress against expectedSize.
    bool ungzip(const QString& source, const QString& destination, uint64_t expectedSize, bool throttle);

private:
    uint64_t m_expectedSize = 0;
};
