// Indexing and sorting a remote listing file on disk, beside the standard way of the same work:
// read the whole file into memory and stable-sort its lines by name with std::stable_sort.
#include "bench/KVBenchLayers.h"
#include "foundation/KVStringUtils.h"
#include "vault/C_KVVaultFile.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// The layers are installed before any benchmark runs.
[[maybe_unused]] const bool g_layersInstalled = kvbench::InstallLayers();

namespace {
constexpr int kLines = 20000;

const QString& ListingPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        // The index lands in the temporary folder under HOME: keep it inside the throw-away folder.
        qputenv("HOME", QFile::encodeName(dir.path()));
        const QString file = dir.path() + QStringLiteral("/ListVault0");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(QByteArray("KV\x05\x03", 4));
        for (int i = 0; i < kLines; ++i) {
            // Names in a scrambled order, as a service lists them.
            const int n = (i * 7919) % kLines;
            out.write(QString::fromUtf8("F|Docs/été-%1.txt|%2|RWDelRen|2011-05-02 10:00:00|2011-05-02 10:00:30|%1|"
                                        "|| |%3|KV3DESCBC|2|4096\n")
                          .arg(n)
                          .arg(1000 + n * 37)
                          .arg(QString::number(n * 7919, 16).rightJustified(40, '0'))
                          .toUtf8());
        }
        return file;
    }();
    return path;
}

void BM_VaultFileIndexAndSort(benchmark::State& state)
{
    const QString path = ListingPath() + QStringLiteral(".work");
    for (auto _ : state) {
        // The list takes its listing file with it, as a remote listing does: each run gets a copy.
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(ListingPath(), path);
        state.ResumeTiming();
        C_KVVaultFile list(path, false);
        list.Sort(false);
        benchmark::DoNotOptimize(list.Get(0));
        if (list.count() != kLines) {
            state.SkipWithError("listing not indexed whole");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// Everything in memory: every line kept, split once, then a stable sort by the name field.
void BM_InMemoryStableSort(benchmark::State& state)
{
    const QString path = ListingPath();
    for (auto _ : state) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot read the listing");
            return;
        }
        in.seek(4);
        std::vector<std::pair<QString, QString>> lines;
        while (!in.atEnd()) {
            const QString line = QString::fromUtf8(in.readLine());
            lines.emplace_back(line.section(QLatin1Char('|'), 1, 1), line);
        }
        std::stable_sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0; });
        benchmark::DoNotOptimize(lines.front());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
} // namespace

BENCHMARK(BM_VaultFileIndexAndSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InMemoryStableSort)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
