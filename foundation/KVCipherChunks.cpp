/*
 * Runs the cipher over a stream in chunks and hands each result to a caller's sink. The two
 * KVCipherFiles forms differ only in how they open the source, a file or bytes in memory; both
 * then open the destination and run the caller's body, which would call KVCipherChunks. Every
 * failure comes back as false, not always with an error line.
 */
#include "foundation/KVCipherChunks.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/C_KVTool.h"
#include "foundation/KVReport.h"

#include <QFile>

#include <exception>
#include <vector>

void KVCipherError(const QString& text)
{
    KVReport(QString(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

bool KVCipherSourceReadable(const QString& source, const char* where)
{
    QFile test(source);
    if (!test.open(QIODevice::ReadOnly)) {
        KVCipherError(QString(where) + " >> can't open source file for read only");
        return false;
    }
    return true;
}

bool KVCipherChunks(FILE* in, DesContext* ctx, bool encrypt, int chunkSize, bool throttle, const C_KVTool& tool,
    const KVCipherSink& sink, const char* where)
{
    std::unique_ptr<C_KVSlowDown> slowDown(throttle ? new C_KVSlowDown(1, 40) : nullptr);
    // The 8 spare bytes hold the zero padding, at most 7 bytes, even after a full chunk.
    std::vector<unsigned char> buffer(chunkSize + 8);
    for (;;) {
        const size_t read = std::fread(buffer.data(), 1, chunkSize, in);
        // An empty source ends here at once, so the run succeeds without calling the sink.
        if (read == 0)
            break;
        if (slowDown)
            ++*slowDown;
        if (tool.IsCancel())
            return false;
        // A read of 13 bytes is padded to 16, two blocks. The sink gets both lengths, since the
        // padding cannot be told from real zeros. A chunkSize divisible by 8 confines padding to a
        // short read.
        size_t padded = read;
        while (padded % 8 != 0)
            buffer[padded++] = 0;
        if (encrypt)
            CipherEncrypt(ctx, buffer.data(), buffer.data(), static_cast<int>(padded / 8));
        else
            CipherDecrypt(ctx, buffer.data(), buffer.data(), static_cast<int>(padded / 8));
        if (!sink(buffer.data(), read, padded))
            return false;
    }
    // fread returns 0 at the end and on an error alike; only ferror tells them apart.
    if (std::ferror(in)) {
        KVCipherError(QString(where) + " >> error while reading input file");
        return false;
    }
    return true;
}

namespace {

bool CipherStreams(const char* where, const std::function<FILE*()>& open, const QString& destination,
    const std::function<bool(FILE* in, C_KVDurableFile& out)>& body)
{
    try {
        // The source opens first, so a missing one leaves the destination unopened.
        KVFilePtr in(open());
        if (!in)
            return false;
        // Clear content, a restore's among them: the user's alone from the first byte.
        C_KVDurableFile out(destination, 0600);
        if (!out.Open())
            return false;
        return body(in.get(), out);
    } catch (const std::exception& e) {
        KVCipherError(QString("Error in ") + where + " (" + e.what() + ")");
        return false;
    }
}

} // namespace

bool KVCipherFiles(const char* where, const QString& source, const QString& destination,
    const std::function<bool(FILE* in, C_KVDurableFile& out)>& body)
{
    return CipherStreams(
        where, [&] { return std::fopen(source.toUtf8().constData(), "rb"); }, destination, body);
}

bool KVCipherFiles(const char* where, const QByteArray& source, const QString& destination,
    const std::function<bool(FILE* in, C_KVDurableFile& out)>& body)
{
    // The stream needs a buffer even over no bytes.
    static const char kNothing = 0;
    return CipherStreams(
        where,
        [&] {
            // The cast only satisfies the signature, as mode "rb" does not write to the buffer.
            return ::fmemopen(const_cast<char*>(source.isEmpty() ? &kNothing : source.constData()),
                static_cast<size_t>(source.size()), "rb");
        },
        destination, body);
}
