// Lines of the service's listings, as the vault container turns them into file and folder records:
// whatever a line says, the record it makes stays below the folder that was listed.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataRemoteFileInfo.h"

#include <QDir>

#include <QString>
#include <QStringList>
#include <cstdio>

namespace {

const QString kRoot = QStringLiteral("/backup/listed/");

void CheckContained(const C_KVDataWithName& record)
{
    const QString path = record.GetAbsoluteName();
    // The listed folder itself ("/" in the listing) is where a record may stand at most.
    const QString cleaned = QDir::cleanPath(path) + QLatin1Char('/');
    if (!cleaned.startsWith(kRoot))
        std::fprintf(stderr, "record path: %s\n", qPrintable(path));
    KV_FUZZ_CHECK(path.startsWith(kRoot), "the record lies below the listed folder");
    KV_FUZZ_CHECK(cleaned.startsWith(kRoot), "the record stays below the listed folder once cleaned");
    KV_FUZZ_CHECK(!path.contains(QChar(0)), "no NUL in a record's path");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('F'))) {
            C_KVDataRemoteFileInfo file;
            if (file.Import(line, kRoot, 3, QStringLiteral("app")))
                CheckContained(file);
        } else {
            C_KVDataFolderInfo folder;
            if (folder.Import(line, kRoot, 3, QStringLiteral("app")))
                CheckContained(folder);
        }
    }
    return 0;
}
