// Reading the service's listing lines into remote file records, beside a plain split of the same
// lines into the same fields with Qt (no escaping, no record).
#include "data/C_KVDataRemoteFileInfo.h"
#include "foundation/KVStringUtils.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {
constexpr int kLines = 10000;

const QStringList& Lines()
{
    static const QStringList lines = [] {
        QStringList list;
        list.reserve(kLines);
        for (int i = 0; i < kLines; ++i) {
            list.append(
                QString::fromUtf8("F|/Docs/%1/été-%2.txt|%3|RWDelRen|2011-05-02 10:00:00|2011-05-02 10:00:30|%2|"
                                  "/former/|13000| |%4|KV3DESCBC|2|4096\r\n")
                    .arg(i % 97)
                    .arg(i)
                    .arg(1000 + i * 37)
                    .arg(QString::number(i * 7919, 16).rightJustified(40, '0')));
        }
        return list;
    }();
    return lines;
}

void BM_ImportListing(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& line : Lines()) {
            C_KVDataRemoteFileInfo record;
            if (!record.Import(line, QStringLiteral("/Root"), 10000, QStringLiteral("-"))) {
                state.SkipWithError("line refused");
                return;
            }
            benchmark::DoNotOptimize(record.GetID());
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

// The least the same work takes with Qt alone: split each line and copy its fields.
void BM_QtSplitListing(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& line : Lines()) {
            const QStringList fields = line.trimmed().split(QLatin1Char('|'));
            QString name = fields.at(1);
            const qulonglong size = fields.at(2).toULongLong();
            QString digest = fields.at(10);
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(size);
            benchmark::DoNotOptimize(digest);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
} // namespace

BENCHMARK(BM_ImportListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtSplitListing)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
