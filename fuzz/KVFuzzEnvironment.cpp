#include "fuzz/KVFuzzEnvironment.h"

#include "data/KVDataTypes.h"
#include "foundation/KVMachineKey.h"
#include "foundation/KVReport.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace {

// Builds nothing further than the text it is handed: the harness wants the callers' line building
// exercised, not the lines kept.
class C_KVDropSink : public I_KVReportSink
{
public:
    void Report(const QString&, e_KVReportType, unsigned long, unsigned long) override { }
};

QString g_scratch;

void RemoveScratch()
{
    if (!g_scratch.isEmpty())
        QDir(g_scratch).removeRecursively();
}

} // namespace

void KVFuzzSetUp()
{
    if (!g_scratch.isEmpty())
        return;
    const QByteArray base = QDir(QStringLiteral("/dev/shm")).exists() && ::access("/dev/shm", W_OK) == 0
        ? QByteArray("/dev/shm")
        : QFile::encodeName(QDir::tempPath());
    QByteArray pattern = base + "/kvfuzz.XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_scratch = QFile::decodeName(pattern);
    QDir().mkpath(g_scratch + QStringLiteral("/home"));
    ::setenv("HOME", QFile::encodeName(g_scratch + QStringLiteral("/home")).constData(), 1);
    std::atexit(&RemoveScratch);
    // Encrypted buffers of version 3 are bound to a machine key; the harnesses use a fixed one.
    SetMachineKeySource([] { return QStringLiteral("-2077411283"); });
    static C_KVDropSink sink;
    SetReportSink(&sink);
    RegisterDataTypes();
}

QString KVFuzzScratch(const QString& name)
{
    return g_scratch + QLatin1Char('/') + name;
}

bool KVFuzzWriteFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 length = static_cast<qint64>(size);
    return file.write(reinterpret_cast<const char*>(data), length) == length;
}

bool KVFuzzWriteFile(const QString& path, const QByteArray& bytes)
{
    return KVFuzzWriteFile(
        path, reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

QByteArray KVFuzzReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
