/*
 * Compresses a file in chunks through zlib into a C_KVDurableFile, reporting progress and slowing
 * down on request. The source is read with stdio, while zlib writes through a duplicate of the
 * output's descriptor. The order at the end matters: gzclose has to flush the stream before Commit
 * puts the file in place.
 */
#include "foundation/C_KVToolGzip.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {
void ReportError(const QString& text)
{
    KVReport(QString(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

struct FileCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
} // namespace

bool C_KVToolGzip::gzip(const QString& source, const QString& destination, bool progress, bool throttle)
{
    if (FileExists(destination))
        DelFile(destination);
    unsigned long long size = 0;
    GetFileSize(source, size);
    std::vector<char> buffer(kChunkSize);

    std::unique_ptr<FILE, FileCloser> in(std::fopen(source.toUtf8().constData(), "rb"));
    if (!in) {
        ReportError("gzip - Impossible d'ouvrir " + source);
        return false;
    }
    // Compressed into a temporary file beside the destination, renamed over it at the end.
    C_KVDurableFile out(destination, 0600);
    gzFile gz = nullptr;
    if (out.Open()) {
        // gzclose also closes the descriptor it was given, so zlib gets a duplicate and the output
        // keeps its own for Commit.
        const int fd = ::dup(out.Handle());
        if (fd >= 0) {
            gz = gzdopen(fd, "wb9");
            // A failed gzdopen does not take over the descriptor, so the duplicate is closed here.
            if (!gz)
                ::close(fd);
        }
    }
    if (!gz) {
        ReportError("gzip - Impossible d'ouvrir " + destination);
        return false;
    }

    std::unique_ptr<C_KVSlowDown> slowDown(throttle ? new C_KVSlowDown(1, 40) : nullptr);
    uint64_t done = 0;
    for (;;) {
        const size_t read = std::fread(buffer.data(), 1, kChunkSize, in.get());
        if (read == 0)
            break;
        if (slowDown)
            ++*slowDown;
        if (IsCancel()) {
            gzclose(gz);
            return false;
        }
        // gzwrite returns 0 on error; read is above 0 at this point, so 0 cannot mean an empty
        // write.
        if (gzwrite(gz, buffer.data(), static_cast<unsigned>(read)) == 0) {
            gzclose(gz);
            ReportError("gzip - Impossible d'écrire dans " + destination);
            return false;
        }
        if (progress) {
            done += read;
            SendProgress(CMD_TOOL_GZIP_PROGRESS, done, size);
        }
    }
    // fread returns 0 both at the end of the file and on a read error; without this test a partly
    // read source would be committed as a complete archive.
    if (std::ferror(in.get())) {
        gzclose(gz);
        ReportError("gzip - Impossible de lire " + source);
        return false;
    }
    // The last compressed bytes are written only here.
    if (gzclose(gz) != Z_OK || !out.Commit()) {
        ReportError("gzip - Impossible d'écrire dans " + destination);
        return false;
    }
    return true;
}
