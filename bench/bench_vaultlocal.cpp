// The local disk vault's folder listing beside Qt's own listing of the same folder with sizes and
// dates, and its restore write (temporary file, flush to disk, rename over) beside QSaveFile doing the
// same replace of one file.
#include "bench/KVBenchLayers.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/I_KVDataContainer.h"
#include "foundation/KVFileUtils.h"
#include "vault/C_KVVaultLocal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The layers are installed before any benchmark runs.
[[maybe_unused]] const bool g_layersInstalled = kvbench::InstallLayers();

namespace {

constexpr int kFiles = 1000;
// 4 << 20 is 4194304 bytes, 4 MiB.
constexpr int kRestoreBytes = 4 << 20;

const QString& ListedFolder()
{
    // Static, so the folder is filled at the first call, shared by both listing benchmarks and
    // removed at exit.
    static QTemporaryDir dir;
    static const QString folder = [] {
        for (int i = 0; i < kFiles; ++i) {
            QFile file(dir.path() + QString("/file %1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            // Sizes run from 0 to 511 bytes and start again: file 511 has 511 bytes, file 512 is
            // empty.
            file.write(QByteArray(i % 512, 'x'));
        }
        return dir.path() + "/";
    }();
    return folder;
}

void BM_VaultLocalList(benchmark::State& state)
{
    C_KVVaultLocal vault;
    C_KVVaultLocalConfig config(ListedFolder());
    vault.Init(&config);
    C_KVDataFolderInfo top("/", 100000, "-");
    for (auto _ : state) {
        I_KVDataContainer* out = nullptr;
        // The count is read after the result code has passed, so out is not followed when the
        // listing fails.
        if (vault.Req_LIST(1, &top, out, s_KVLISTOptions()) != KVNET_OK || out->Count() != kFiles) {
            state.SkipWithError("listing failed");
            return;
        }
        // The caller owns the container; freeing it is part of the measured time.
        delete out;
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_VaultLocalList)->Unit(benchmark::kMillisecond);

void BM_QDirEntryInfoList(benchmark::State& state)
{
    for (auto _ : state) {
        const QFileInfoList entries
            = QDir(ListedFolder()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        // QFileInfo may fetch its details when asked, so size, date and permissions are all read
        // to make the listing pay for them.
        qint64 sum = 0;
        for (const QFileInfo& entry : entries)
            sum += entry.size() + entry.lastModified().toSecsSinceEpoch() + entry.permissions();
        benchmark::DoNotOptimize(sum);
        if (entries.size() != kFiles) {
            state.SkipWithError("listing failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_QDirEntryInfoList)->Unit(benchmark::kMillisecond);

// One source file for each benchmark run, in its own temporary folder; the file is closed when the
// constructor ends, before anything copies it.
struct s_Restore {
    QTemporaryDir dir;
    QString source;
    s_Restore()
    {
        source = dir.path() + "/download.tmp";
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(kRestoreBytes, 'r'));
    }
};

void BM_VaultLocalPutReplace(benchmark::State& state)
{
    s_Restore restore;
    C_KVVaultLocal vault;
    C_KVVaultLocalConfig config(restore.dir.path() + "/root/");
    vault.Init(&config);
    for (auto _ : state) {
        // The path stays the same, so from the second round on the write replaces an existing
        // file.
        C_KVDataFileInfo record("/folder/restored.bin", 100000, "-");
        record.SetDateLastModif("2020-01-02 03:04:05");
        if (vault.Req_PUT(1, restore.source, &record, true, NOT_CRYPTED) != KVNET_OK) {
            state.SkipWithError("restore failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kRestoreBytes);
}
// Real time, because waiting for the disk does not count as CPU time and the byte rate would come
// out too high.
BENCHMARK(BM_VaultLocalPutReplace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QSaveFileReplace(benchmark::State& state)
{
    s_Restore restore;
    // QSaveFile does not make missing folders.
    QDir().mkpath(restore.dir.path() + "/root/folder");
    const QString target = restore.dir.path() + "/root/folder/restored.bin";
    for (auto _ : state) {
        QFile in(restore.source);
        QSaveFile out(target);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
            state.SkipWithError("open failed");
            return;
        }
        // Pieces of 1 MiB, so four reads for the whole source.
        while (!in.atEnd())
            out.write(in.read(1 << 20));
        // The target is replaced at commit(); without it the new content would be dropped.
        if (!out.commit()) {
            state.SkipWithError("commit failed");
            return;
        }
        // The vault gets the same date through its record, so both sides have a date to restore.
        RestoreDate(target, QStringLiteral("2020-01-02 03:04:05"));
    }
    state.SetBytesProcessed(state.iterations() * kRestoreBytes);
}
BENCHMARK(BM_QSaveFileReplace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
