// Expanding downloaded update files: any file expands or is refused without fault, a file that is
// not gzip is copied as it is, and what the gzip tool packs expands to the same bytes.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "foundation/C_KVToolGzip.h"
#include "foundation/C_KVToolUnGzip.h"

#include <QByteArray>
#include <QFile>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString source = KVFuzzScratch(QStringLiteral("in.gz"));
    const QString expanded = KVFuzzScratch(QStringLiteral("out"));
    KV_FUZZ_CHECK(KVFuzzWriteFile(source, bytes), "the scratch file is written");
    C_KVToolUnGzip unzip;
    const bool done = unzip.ungzip(source, expanded, static_cast<uint64_t>(size), false);
    if (!bytes.startsWith("\x1f\x8b")) {
        KV_FUZZ_CHECK(done, "a file that is not gzip is copied");
        KV_FUZZ_CHECK(KVFuzzReadFile(expanded) == bytes, "a file that is not gzip is copied as it is");
    }

    const QString packed = KVFuzzScratch(QStringLiteral("packed.gz"));
    C_KVToolGzip zip;
    KV_FUZZ_CHECK(zip.gzip(source, packed, false, false), "the gzip tool packs");
    KV_FUZZ_CHECK(unzip.ungzip(packed, expanded, static_cast<uint64_t>(size), false), "a packed file expands");
    KV_FUZZ_CHECK(KVFuzzReadFile(expanded) == bytes, "a packed file expands to the same bytes");
    return 0;
}
