// Tree deletion and copy against std::filesystem on the same freshly made trees.
#include "foundation/KVFileUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// 10 folders of files of 1 KiB each.
void MakeTree(const QString& root, int files)
{
    const QByteArray content(1024, 'x');
    for (int i = 0; i < files; ++i) {
        // Files go round the folders in turn: with 1000 files, d0 gets f0, f10, f20 and so on, 100
        // files in each folder.
        const QString folder = root + QStringLiteral("/d%1").arg(i % 10);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/f%1.bin").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }
}

void BM_DelDirectory(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each deletion uses up the tree, so a new one is made at the same path with the clock
        // stopped.
        state.PauseTiming();
        MakeTree(dir.path() + "/tree", int(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(DelDirectory(dir.path() + "/tree"));
    }
    // Only files count as items; the folders removed with them do not.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DelDirectory)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StdRemoveAll(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(dir.path() + "/tree", int(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(std::filesystem::remove_all((dir.path() + "/tree").toStdString()));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdRemoveAll)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CopyDirectory(benchmark::State& state)
{
    QTemporaryDir dir;
    // The source is only read, so one tree serves all iterations; just the copy has to go between
    // them.
    MakeTree(dir.path() + "/src", int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(CopyDirectory(dir.path() + "/src", dir.path() + "/dst/", false, false));
        // Without this removal the next iteration would meet the files of the last one instead of
        // an empty place.
        state.PauseTiming();
        std::filesystem::remove_all((dir.path() + "/dst").toStdString());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyDirectory)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_StdCopyRecursive(benchmark::State& state)
{
    QTemporaryDir dir;
    MakeTree(dir.path() + "/src", int(state.range(0)));
    for (auto _ : state) {
        // No overwrite option is given, so a file left from the iteration before would make this
        // call throw.
        std::filesystem::copy((dir.path() + "/src").toStdString(), (dir.path() + "/dst").toStdString(),
            std::filesystem::copy_options::recursive);
        state.PauseTiming();
        std::filesystem::remove_all((dir.path() + "/dst").toStdString());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdCopyRecursive)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
