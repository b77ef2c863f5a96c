// One walk of the selection scanner over a tree of 200,000 files (warm cache), through the bus and the
// local disk vault as a backup run walks, beside find reading the same tree with sizes and dates; the
// walk's row carries find's time over its own ("x_find"), and each row the processor seconds of one run
// ("cpu_s", all threads) and the load.
#include "data/C_KVMultiSelection.h"
#include "foundation/KVSystemExclusion.h"
#include "tests/selection/KVScanTestKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>

namespace {

constexpr int kOuter = 20;
constexpr int kInner = 20;
constexpr int kFiles = 500;
constexpr int kTotal = kOuter * kInner * kFiles;

// The walk's HOME: the tree lies inside it, as the walk leaves the system's folders (the temporary
// folder among them) out.
const QString& Home()
{
    static QTemporaryDir dir;
    static const QString path = dir.path();
    return path;
}

const QString& Tree()
{
    static const QString tree = [] {
        const QString root = Home() + "/tree/";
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

// Seconds of one find over the tree, for the walk's row.
double g_findSeconds = 0;

double Load()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : 0;
}

// Processor seconds (user and system) of the process's threads, or of its ended children.
double CpuSeconds(int who)
{
    struct rusage usage;
    if (::getrusage(who, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakKiB()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

void BM_Find(benchmark::State& state)
{
    const QString tree = Tree();
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start("find", { tree, "-printf", "%s %T@\n" });
        if (!find.waitForFinished(-1) || find.exitCode() != 0) {
            state.SkipWithError("find failed");
            return;
        }
    }
    g_findSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kTotal);
    state.counters["cpu_s"] = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / static_cast<double>(state.iterations());
    state.counters["load"] = Load();
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScanWalk(benchmark::State& state)
{
    const QString tree = Tree();
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", Home().toUtf8());
    {
        kvscan::C_ScanStage stage;
        if (!stage.Start()) {
            state.SkipWithError("no centre");
            return;
        }
        // The engine builds the system-exclusion rules for its HOME at its start, before any walk.
        CreateSystemExclusionAutomat(false);
        auto selection = kvscan::Selection(0, { { KVSELECTION_INCLUDE, tree } });
        C_KVMultiSelection multi;
        multi.AddSelection(selection.get());
        const long before = PeakKiB();
        long found = 0;
        const double cpu = CpuSeconds(RUSAGE_SELF);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            C_KVDataInfoScan scanner;
            scanner.SetResultHook([&](const I_KVDataInfo*, int) { ++found; });
            scanner.Init(&multi, false, false);
            scanner.Scan(false);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
            / static_cast<double>(state.iterations());
        const double cpuSeconds = (CpuSeconds(RUSAGE_SELF) - cpu) / static_cast<double>(state.iterations());
        if (found != state.iterations() * kTotal)
            state.SkipWithError("not every file was found");
        state.SetItemsProcessed(state.iterations() * kTotal);
        state.counters["peak_rss_MiB"] = static_cast<double>(PeakKiB()) / 1024.0;
        state.counters["peak_rise_MiB"] = static_cast<double>(PeakKiB() - before) / 1024.0;
        if (g_findSeconds > 0)
            state.counters["x_find"] = g_findSeconds / seconds;
        state.counters["cpu_s"] = cpuSeconds;
        state.counters["load"] = Load();
    }
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_ScanWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
