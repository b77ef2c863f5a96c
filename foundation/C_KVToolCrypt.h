// Encrypts a file into the encrypted-file format before it leaves the computer, and predicts the
// length an encrypted file will have.
#pragma once

#include "foundation/C_KVTool.h"
#include "foundation/e_KVCrypto.h"

#include <QString>
#include <cstdint>

class C_KVSHA1;

class C_KVToolCrypt : public C_KVTool
{
public:
    // Header: identity (application 6, version = mode), plain length (unsigned 64-bit little-endian).
    static constexpr int kHeaderSize = 12;
    static constexpr int kChunkSize = 32768;

    // Writes the encrypted form of source into destination, which appears only once it is
    // complete; a failed or cancelled run leaves an existing destination as it was. With a digest,
    // the SHA-1 of the encrypted file is taken as it is written, so that nobody reads it again.
    bool cryptFile(const QString& source, const QString& destination, unsigned char* key, int keyLength,
        e_KVCrypto mode, bool progress, bool throttle, C_KVSHA1* digest = nullptr);

    // Length of a file of that size once encrypted under the setting "crypto_type".
    static uint64_t GetCryptedSize(uint64_t size);
    static uint64_t GetCryptedSize(uint64_t size, e_KVCrypto mode);
};
