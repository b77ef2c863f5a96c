#include "foundation/C_KVToolDeCrypt.h"

#include "foundation/C_IDDravonix.h"
#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/DesContext.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"

#include <QFile>

#include <algorithm>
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

bool C_KVToolDeCrypt::decryptFile(
    const QString& source, const QString& destination, unsigned char* key, int keyLength, bool progress, bool throttle)
{
    {
        QFile test(source);
        if (!test.open(QIODevice::ReadOnly)) {
            ReportError("C_KVToolDeCrypt::decryptFile >> can't open source file for read only");
            return false;
        }
    }
    unsigned long long encryptedSize = 0;
    GetFileSize(source, encryptedSize);
    constexpr int kChunkSize = C_KVToolCrypt::kChunkSize;

    try {
        std::unique_ptr<FILE, FileCloser> in(std::fopen(source.toUtf8().constData(), "rb"));
        if (!in)
            return false;
        C_KVDurableFile out(destination);
        if (!out.Open())
            return false;

        unsigned char identity[4];
        if (std::fread(identity, 1, 4, in.get()) != 4) {
            ReportError("C_KVToolDeCrypt::decryptFile >> error while reading input file");
            return false;
        }
        const C_IDDravonix id(identity);
        if (!id.IsDravonix() || id.GetApp() != 6) {
            ReportError("C_KVToolDeCrypt::decryptFile >> error bad header in input file");
            return false;
        }
        const int mode = id.GetVersion();
        if (keyLength != 16 || (mode != 1 && mode != 2)) {
            ReportError("C_KVToolDeCrypt::decryptFile >> bad crypto version");
            return false;
        }
        std::unique_ptr<DesContext, CipherDeleter> ctx(new DesContext);
        if (CipherAlloc(ctx.get(), key, mode) != 0)
            return false;
        if (mode == 2) {
            unsigned char iv[8];
            GetFileCipherIV(iv);
            CipherSetIV(ctx.get(), iv, false);
        }

        unsigned char lengthBytes[8];
        if (std::fread(lengthBytes, 1, 8, in.get()) != 8) {
            ReportError("C_KVToolDeCrypt::decryptFile >> error while reading input file");
            return false;
        }
        uint64_t plainLength = 0;
        for (int i = 0; i < 8; ++i)
            plainLength |= static_cast<uint64_t>(lengthBytes[i]) << (8 * i);

        std::unique_ptr<C_KVSlowDown> slowDown(throttle ? new C_KVSlowDown(1, 40) : nullptr);
        std::vector<unsigned char> buffer(kChunkSize + 8);
        uint64_t done = 0;
        uint64_t written = 0;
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
            CipherDecrypt(ctx.get(), buffer.data(), buffer.data(), static_cast<int>(padded / 8));
            done += read;
            if (progress)
                SendProgress(CMD_TOOL_DECRYPT_PROGRESS, done, encryptedSize);
            // Trailing padding and any blocks beyond the stored length are not plain content.
            const uint64_t keep = std::min<uint64_t>(read, plainLength - written);
            if (keep > 0) {
                if (!out.Write(reinterpret_cast<const char*>(buffer.data()), static_cast<qint64>(keep)))
                    return false;
                written += keep;
            }
        }
        if (std::ferror(in.get())) {
            ReportError("C_KVToolDeCrypt::decryptFile >> error while reading input file");
            return false;
        }
        if (written != plainLength)
            return false;
        return out.Commit();
    } catch (const std::exception& e) {
        ReportError(QString("Error in C_KVToolDeCrypt::decryptFile (") + e.what() + ")");
        return false;
    }
}
