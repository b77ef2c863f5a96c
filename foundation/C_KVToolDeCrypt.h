// Decrypts a file of the encrypted-file format fetched back from the service.
#pragma once

#include "foundation/C_KVTool.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>

class C_KVDurableFile;

class C_KVToolDeCrypt : public C_KVTool
{
public:
    // Writes the plain form of source into destination; true only when exactly the stored plain
    // length was written. The destination appears only then; otherwise an existing one is kept.
    bool decryptFile(const QString& source, const QString& destination, unsigned char* key, int keyLength,
        bool progress, bool throttle);
    // The same for an encrypted file held in memory (a small download).
    bool decryptBuffer(const QByteArray& source, const QString& destination, unsigned char* key, int keyLength,
        bool progress, bool throttle);

private:
    bool Decrypt(FILE* in, C_KVDurableFile& out, unsigned char* key, int keyLength, bool progress, bool throttle,
        uint64_t encryptedSize);
};
