/*
 * Encrypts a file under a 16-byte key into a destination made of an unencrypted header and the
 * padded cipher data, and computes the size such a file will have. cryptFile prepares the cipher
 * first, then hands KVCipherFiles a callback that writes the header, streams chunks through a sink
 * and commits. GetCryptedSize must follow any change to that layout.
 */
#include "foundation/C_KVToolCrypt.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSHA1.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCipherChunks.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVStringUtils.h"

namespace {
constexpr const char* kWhere = "C_KVToolCrypt::cryptFile";
} // namespace

bool C_KVToolCrypt::cryptFile(const QString& source, const QString& destination, unsigned char* key, int keyLength,
    e_KVCrypto mode, bool progress, bool throttle, C_KVSHA1* digest)
{
    if (!KVCipherSourceReadable(source, kWhere))
        return false;
    unsigned long long plainLength = 0;
    GetFileSize(source, plainLength);

    KVCipherPtr ctx(new DesContext);
    if (keyLength != 16 || (mode != KV3DES2 && mode != KV3DESCBC)) {
        KVCipherError("C_KVToolCrypt::cryptFile >> bad crypto version");
        return false;
    }
    if (CipherAlloc(ctx.get(), key, mode) != 0)
        return false;
    if (mode == KV3DESCBC) {
        unsigned char iv[8];
        GetFileCipherIV(iv);
        CipherSetIV(ctx.get(), iv, true);
    }

    return KVCipherFiles(kWhere, source, destination, [&](FILE* in, C_KVDurableFile& out) {
        unsigned char header[kHeaderSize];
        const C_IDDravonix id(6, static_cast<unsigned char>(mode));
        for (int i = 0; i < 4; ++i)
            header[i] = id.GetBuffer()[i];
        // The plain length is stored lowest byte first, so 13 is written as 0d and seven zero
        // bytes.
        for (int i = 0; i < 8; ++i)
            header[4 + i] = static_cast<unsigned char>(plainLength >> (8 * i));
        if (!out.Write(reinterpret_cast<const char*>(header), kHeaderSize))
            return false;
        if (digest) {
            digest->Start();
            digest->ComputeInputBuffer(header, kHeaderSize);
        }

        uint64_t done = 0;
        const auto sink = [&](const unsigned char* chunk, size_t read, size_t padded) {
            if (progress) {
                done += read;
                SendProgress(CMD_TOOL_CRYPT_PROGRESS, done, plainLength);
            }
            // The digest takes the same padded bytes that are written, after the header, so it is
            // the SHA-1 of the output and not of the source.
            if (digest && padded > 0 && !digest->ComputeInputBuffer(chunk, static_cast<uint32_t>(padded)))
                return false;
            return out.Write(reinterpret_cast<const char*>(chunk), static_cast<qint64>(padded));
        };
        if (!KVCipherChunks(in, ctx.get(), true, kChunkSize, throttle, *this, sink, kWhere))
            return false;
        if (digest)
            digest->Stop();
        // Commit comes last, so a failed write, digest or cipher step returns without it.
        return out.Commit();
    });
}

uint64_t C_KVToolCrypt::GetCryptedSize(uint64_t size)
{
    I_KVCentreAccess* access = GetCentreAccess();
    return GetCryptedSize(size, StringToCrypto(access ? access->GetConfValue("crypto_type") : QString()));
}

uint64_t C_KVToolCrypt::GetCryptedSize(uint64_t size, e_KVCrypto mode)
{
    // Modes that cryptFile refuses give the size back unchanged.
    if (mode != KV3DES2 && mode != KV3DESCBC)
        return size;
    if (size % 8 == 0)
        return size + kHeaderSize;
    // Rounds up to a multiple of 8 and adds 12 header bytes: 13 gives 8 + 20 = 28, that is 16 +
    // 12.
    return (size / 8) * 8 + 20;
}
