// One walk of the selection scanner over a tree of 200,000 files (warm cache), through the bus and the
// local disk vault as a backup run walks, beside find reading the same tree with sizes and dates.
#include "data/C_KVMultiSelection.h"
#include "tests/selection/KVScanTestKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kOuter = 20;
constexpr int kInner = 20;
constexpr int kFiles = 500;
constexpr int kTotal = kOuter * kInner * kFiles;

const QString& Tree()
{
    static QTemporaryDir dir;
    static const QString tree = [] {
        const QString root = dir.path() + "/tree/";
        for (int i = 0; i < kOuter; ++i) {
            for (int j = 0; j < kInner; ++j) {
                const QString folder = root + QString("d%1/e%2/").arg(i).arg(j);
                QDir().mkpath(folder);
                for (int k = 0; k < kFiles; ++k) {
                    QFile file(folder + QString("file %1.txt").arg(k));
                    file.open(QIODevice::WriteOnly);
                    file.write(QByteArray(k % 64, 'x'));
                }
            }
        }
        return root;
    }();
    return tree;
}

long PeakKiB()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

void BM_Find(benchmark::State& state)
{
    const QString tree = Tree();
    for (auto _ : state) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start("find", { tree, "-printf", "%s %T@\n" });
        if (!find.waitForFinished(-1) || find.exitCode() != 0) {
            state.SkipWithError("find failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTotal);
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScanWalk(benchmark::State& state)
{
    const QString tree = Tree();
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    {
        kvscan::C_ScanStage stage;
        if (!stage.Start()) {
            state.SkipWithError("no centre");
            return;
        }
        auto selection = kvscan::Selection(0, { { KVSELECTION_INCLUDE, tree } });
        C_KVMultiSelection multi;
        multi.AddSelection(selection.get());
        const long before = PeakKiB();
        long found = 0;
        for (auto _ : state) {
            C_KVDataInfoScan scanner;
            scanner.SetResultHook([&](const I_KVDataInfo*, int) { ++found; });
            scanner.Init(&multi, false, false);
            scanner.Scan(false);
        }
        if (found != state.iterations() * kTotal)
            state.SkipWithError("not every file was found");
        state.SetItemsProcessed(state.iterations() * kTotal);
        state.counters["peak_rss_MiB"] = static_cast<double>(PeakKiB()) / 1024.0;
        state.counters["peak_rise_MiB"] = static_cast<double>(PeakKiB() - before) / 1024.0;
    }
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_ScanWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
