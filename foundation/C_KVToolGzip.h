// Compresses a file into gzip format (level 9), e.g. the log bundle sent to the service.
#pragma once

#include "foundation/C_KVTool.h"

#include <QString>

class C_KVToolGzip : public C_KVTool
{
public:
    static constexpr int kChunkSize = 32768;

    // An existing destination is removed first; the new one appears only once it is complete.
    bool gzip(const QString& source, const QString& destination, bool progress, bool throttle);
};
