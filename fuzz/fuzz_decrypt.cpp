// Files fetched back from the service, through the chunked decryption a restore runs: whatever the
// bytes, the plain file appears only when exactly its stored length was written, and a refused file
// leaves the destination as it was.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "foundation/C_KVToolDeCrypt.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray kKept = QByteArrayLiteral("kept as it was");

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString source = KVFuzzScratch(QStringLiteral("downloaded.enc"));
    const QString destination = KVFuzzScratch(QStringLiteral("restored.txt"));
    if (!KVFuzzWriteFile(source, data, size) || !KVFuzzWriteFile(destination, kKept))
        return 0;
    // Odd parity in every byte, as the cipher asks of a key.
    unsigned char key[16]
        = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10 };
    C_KVToolDeCrypt tool;
    const bool ok = tool.decryptFile(source, destination, key, sizeof key, false, false);
    QFile restored(destination);
    KV_FUZZ_CHECK(restored.open(QIODevice::ReadOnly), "the destination is never lost");
    const QByteArray bytes = restored.readAll();
    if (!ok) {
        KV_FUZZ_CHECK(bytes == kKept, "a refused file leaves the destination as it was");
    } else if (size >= 12) {
        // The header's plain length, unsigned 64-bit little-endian after the 4-byte identity.
        quint64 length = 0;
        for (int i = 11; i >= 4; --i)
            length = (length << 8) | data[i];
        KV_FUZZ_CHECK(static_cast<quint64>(bytes.size()) == length, "a restored file has its stored length");
    }
    return 0;
}
