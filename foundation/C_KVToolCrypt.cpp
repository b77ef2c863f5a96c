#include "foundation/C_KVToolCrypt.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/DesContext.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"

#include <QFile>

#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {
void ReportError(const QString& text)
{
    KVReport(QString(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

struct CipherDeleter {
    void operator()(DesContext* ctx) const { CipherFree(ctx); }
};

struct FileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
} // namespace

bool C_KVToolCrypt::cryptFile(const QString& source, const QString& destination, unsigned char* key, int keyLength,
    e_KVCrypto mode, bool progress, bool throttle)
{
    {
        QFile test(source);
        if (!test.open(QIODevice::ReadOnly)) {
            ReportError("C_KVToolCrypt::cryptFile >> can't open source file for read only");
            return false;
        }
    }
    unsigned long long plainLength = 0;
    GetFileSize(source, plainLength);

    std::unique_ptr<DesContext, CipherDeleter> ctx(new DesContext);
    if (keyLength != 16 || (mode != KV3DES2 && mode != KV3DESCBC)) {
        ReportError("C_KVToolCrypt::cryptFile >> bad crypto version");
        return false;
    }
    if (CipherAlloc(ctx.get(), key, mode) != 0)
        return false;
    if (mode == KV3DESCBC) {
        unsigned char iv[8];
        GetFileCipherIV(iv);
        CipherSetIV(ctx.get(), iv, true);
    }

    try {
        std::unique_ptr<FILE, FileCloser> in(std::fopen(source.toUtf8().constData(), "rb"));
        if (!in)
            return false;
        C_KVDurableFile out(destination);
        if (!out.Open())
            return false;

        unsigned char header[kHeaderSize];
        const C_IDDravonix id(6, static_cast<unsigned char>(mode));
        for (int i = 0; i < 4; ++i)
            header[i] = id.GetBuffer()[i];
        for (int i = 0; i < 8; ++i)
            header[4 + i] = static_cast<unsigned char>(plainLength >> (8 * i));
        if (!out.Write(reinterpret_cast<const char*>(header), kHeaderSize))
            return false;

        std::unique_ptr<C_KVSlowDown> slowDown(throttle ? new C_KVSlowDown(1, 40) : nullptr);
        std::vector<unsigned char> buffer(kChunkSize + 8);
        uint64_t done = 0;
        for (;;) {
            const size_t read = std::fread(buffer.data(), 1, kChunkSize, in.get());
            if (read == 0)
                break;
            if (slowDown)
                ++*slowDown;
            if (IsCancel())
                return false;
            size_t padded = read;
            while (padded % 8 != 0)
                buffer[padded++] = 0;
            CipherEncrypt(ctx.get(), buffer.data(), buffer.data(), static_cast<int>(padded / 8));
            if (progress) {
                done += read;
                SendProgress(CMD_TOOL_CRYPT_PROGRESS, done, plainLength);
            }
            if (!out.Write(reinterpret_cast<const char*>(buffer.data()), static_cast<qint64>(padded)))
                return false;
        }
        // A read error must not pass for the end of the file.
        if (std::ferror(in.get())) {
            ReportError("C_KVToolCrypt::cryptFile >> error while reading input file");
            return false;
        }
        return out.Commit();
    } catch (const std::exception& e) {
        ReportError(QString("Error in C_KVToolCrypt::cryptFile (") + e.what() + ")");
        return false;
    }
}

uint64_t C_KVToolCrypt::GetCryptedSize(uint64_t size)
{
    I_KVCentreAccess* access = GetCentreAccess();
    return GetCryptedSize(size, StringToCrypto(access ? access->GetConfValue("crypto_type") : QString()));
}

uint64_t C_KVToolCrypt::GetCryptedSize(uint64_t size, e_KVCrypto mode)
{
    if (mode != KV3DES2 && mode != KV3DESCBC)
        return size;
    if (size % 8 == 0)
        return size + kHeaderSize;
    return (size / 8) * 8 + 20;
}
