// Decrypts a file of the encrypted-file format fetched back from the service.
#pragma once

#include "foundation/C_KVTool.h"

#include <QString>

class C_KVToolDeCrypt : public C_KVTool
{
public:
    // Writes the plain form of source into destination; true only when exactly the stored plain
    // length was written. The destination appears only then; otherwise an existing one is kept.
    bool decryptFile(const QString& source, const QString& destination, unsigned char* key, int keyLength,
        bool progress, bool throttle);
};
