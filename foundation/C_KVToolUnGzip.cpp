/*
 * Expands a gzip file in chunks into a C_KVDurableFile, with progress reports and an optional
 * slow-down. Each pass reads a chunk, sorts out errors from the end of the data, writes and
 * reports. Only a clean end of data leads to Commit; a cancelled or failed run returns before it.
 */
#include "foundation/C_KVToolUnGzip.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"

#include <zlib.h>

#include <memory>
#include <vector>

namespace {
void ReportError(const QString& text)
{
    KVReport(QString(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

// gzFile is a pointer to gzFile_s, so a unique_ptr over the struct can own the handle and close it
// on each return path.
struct GzCloser {
    void operator()(gzFile_s* gz) const { gzclose(gz); }
};
} // namespace

bool C_KVToolUnGzip::ungzip(const QString& source, const QString& destination, uint64_t expectedSize, bool throttle)
{
    m_expectedSize = expectedSize;
    if (FileExists(destination))
        DelFile(destination);
    std::vector<char> buffer(kChunkSize);

    std::unique_ptr<gzFile_s, GzCloser> in(gzopen(source.toUtf8().constData(), "rb"));
    if (!in) {
        KVReport("C_KVToolUnGzip::ungzip() > Impossible d'ouvrir " + source, KVREPORT_PRIMARY, 1);
        return false;
    }
    // zlib accepts a new buffer size only before the first read, so this has to stay ahead of the
    // loop.
    gzbuffer(in.get(), 128 * 1024);
    // Expanded into a temporary file beside the destination, renamed over it at the end.
    C_KVDurableFile out(destination, 0600);
    if (!out.Open()) {
        ReportError("C_KVToolUnGzip::ungzip() > Impossible d'ouvrir " + destination);
        return false;
    }

    std::unique_ptr<C_KVSlowDown> slowDown(throttle ? new C_KVSlowDown(1, 40) : nullptr);
    uint64_t done = 0;
    for (;;) {
        if (slowDown)
            ++*slowDown;
        if (IsCancel())
            return false;
        const int read = gzread(in.get(), buffer.data(), kChunkSize);
        // A damaged stream (-1) or one cut short (end of data with Z_BUF_ERROR) must not pass for
        // a complete file.
        int code = Z_OK;
        // A return of 0 is ambiguous, so gzerror is asked as well: code stays Z_OK at a proper end
        // of data. After a read that delivered bytes there is nothing to ask.
        const char* why = read <= 0 ? gzerror(in.get(), &code) : "";
        if (read < 0 || code == Z_BUF_ERROR) {
            ReportError(
                "C_KVToolUnGzip::ungzip() > Impossible de lire " + source + " (" + QString::fromUtf8(why) + ")");
            return false;
        }
        if (read > 0 && !out.Write(buffer.data(), read)) {
            ReportError("C_KVToolUnGzip::ungzip() > Impossible d'écrire dans " + destination);
            return false;
        }
        done += static_cast<uint64_t>(read);
        // The read of 0 bytes that ends the loop is reported too, so even an empty file sends one
        // progress report.
        SendProgress(CMD_TOOL_UNGZIP_PROGRESS, done, m_expectedSize);
        if (read == 0)
            break;
    }
    if (!out.Commit()) {
        ReportError("C_KVToolUnGzip::ungzip() > Impossible d'écrire dans " + destination);
        return false;
    }
    return true;
}
