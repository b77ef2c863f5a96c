/*
 * Turns an encrypted file, on disk or in memory, back into its plain form. Both public methods
 * pass a callback to KVCipherFiles, which supplies the input stream and the output, and the
 * callback runs the shared Decrypt. That reads the 12-byte header in order, identity then plain
 * length, picks the cipher mode from the identity, and streams the rest through KVCipherChunks
 * into a sink that cuts the output at the stored length. Commit comes last, so a step that fails
 * earlier leaves the output uncommitted.
 */
#include "foundation/C_KVToolDeCrypt.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVCipherChunks.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"

#include <algorithm>

namespace {
constexpr const char* kWhere = "C_KVToolDeCrypt::decryptFile";
} // namespace

bool C_KVToolDeCrypt::decryptFile(
    const QString& source, const QString& destination, unsigned char* key, int keyLength, bool progress, bool throttle)
{
    if (!KVCipherSourceReadable(source, kWhere))
        return false;
    unsigned long long encryptedSize = 0;
    // Used only as the total of the progress reports; how much is written depends on the length in
    // the header.
    GetFileSize(source, encryptedSize);

    return KVCipherFiles(kWhere, source, destination, [&](FILE* in, C_KVDurableFile& out) {
        return Decrypt(in, out, key, keyLength, progress, throttle, encryptedSize);
    });
}

bool C_KVToolDeCrypt::decryptBuffer(const QByteArray& source, const QString& destination, unsigned char* key,
    int keyLength, bool progress, bool throttle)
{
    return KVCipherFiles(kWhere, source, destination, [&](FILE* in, C_KVDurableFile& out) {
        return Decrypt(in, out, key, keyLength, progress, throttle, static_cast<uint64_t>(source.size()));
    });
}

bool C_KVToolDeCrypt::Decrypt(FILE* in, C_KVDurableFile& out, unsigned char* key, int keyLength, bool progress,
    bool throttle, uint64_t encryptedSize)
{
    // The plain copy of a download is whole or absent, but it is a scratch file: whoever keeps it
    // puts it on disk.
    out.SetSynced(false);
    unsigned char identity[4];
    if (std::fread(identity, 1, 4, in) != 4) {
        KVCipherError("C_KVToolDeCrypt::decryptFile >> error while reading input file");
        return false;
    }
    const C_IDDravonix id(identity);
    if (!id.IsDravonix() || id.GetApp() != 6) {
        KVCipherError("C_KVToolDeCrypt::decryptFile >> error bad header in input file");
        return false;
    }
    const int mode = id.GetVersion();
    // CipherAlloc takes no key length and reads 16 bytes, 8 for each half, so a shorter key must
    // be refused before the call.
    if (keyLength != 16 || (mode != 1 && mode != 2)) {
        KVCipherError("C_KVToolDeCrypt::decryptFile >> bad crypto version");
        return false;
    }
    KVCipherPtr ctx(new DesContext);
    if (CipherAlloc(ctx.get(), key, mode) != 0)
        return false;
    // The header carries no IV: in CBC mode the chain must start from the shared file IV, while
    // ECB needs none.
    if (mode == 2) {
        unsigned char iv[8];
        GetFileCipherIV(iv);
        CipherSetIV(ctx.get(), iv, false);
    }

    unsigned char lengthBytes[8];
    if (std::fread(lengthBytes, 1, 8, in) != 8) {
        KVCipherError("C_KVToolDeCrypt::decryptFile >> error while reading input file");
        return false;
    }
    uint64_t plainLength = 0;
    // Little-endian: byte i lands at bit 8 * i, so 10 27 followed by six zero bytes gives 0x2710,
    // or 10000.
    for (int i = 0; i < 8; ++i)
        plainLength |= static_cast<uint64_t>(lengthBytes[i]) << (8 * i);

    uint64_t done = 0;
    uint64_t written = 0;
    const auto sink = [&](const unsigned char* chunk, size_t read, size_t) {
        done += read;
        if (progress)
            SendProgress(CMD_TOOL_DECRYPT_PROGRESS, done, encryptedSize);
        // Trailing padding and any blocks beyond the stored length are not plain content.
        const uint64_t keep = std::min<uint64_t>(read, plainLength - written);
        // With a stored length of 10 and a first chunk of 16 bytes, keep is 10 and 6 bytes are
        // dropped; later chunks give 0. As written never passes plainLength, the unsigned
        // subtraction cannot wrap.
        if (keep > 0) {
            if (!out.Write(reinterpret_cast<const char*>(chunk), static_cast<qint64>(keep)))
                return false;
            written += keep;
        }
        return true;
    };
    if (!KVCipherChunks(in, ctx.get(), false, C_KVToolCrypt::kChunkSize, throttle, *this, sink, kWhere))
        return false;
    // The input ended before the promised length, for instance 4096 bytes for a stored 5000.
    if (written != plainLength)
        return false;
    return out.Commit();
}
