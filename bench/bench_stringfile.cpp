// Adding, reading and sorting 10 000 strings in a string file (a kept list, which writes its count with
// every change, and a scratch list), beside plain lines written through QFile and a QStringList sort.
#include "data/StringFile.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Times adding, reading and sorting strings in a StringFile, with line writing through QFile and
// std::stable_sort on a QStringList as yardsticks. The benchmarks take their strings from one
// generator, so compared runs handle the same text in the same order. Those that touch the disk do
// so in a temporary folder of their own. Making the text counts in the add and line-writing times,
// but is paused out of both sorts.
constexpr int kStrings = 10000;

// 7919 shares no factor with 10000, so the first number differs for each i below kStrings and
// comes in scattered order: 0, 7919, 5838, 3757. The sorts therefore never start from ordered
// input.
QString Text(int i)
{
    return QStringLiteral("Inbox/Messages/%1|Re: quarterly figures %2|sender%3@example.org")
        .arg((i * 7919) % kStrings)
        .arg(i)
        .arg(i % 97);
}

void BM_StringFileAdd(benchmark::State& state)
{
    QTemporaryDir dir;
    const bool kept = state.range(0) != 0;
    for (auto _ : state) {
        // Made inside the loop, so opening and closing the list are timed along with the adds.
        StringFile list(dir.filePath(QStringLiteral("list")), true, !kept, true);
        for (int i = 0; i < kStrings; ++i)
            list.Add(Text(i));
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
    state.SetLabel(kept ? "kept" : "scratch");
}

void BM_QFileLines(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        QFile file(dir.filePath(QStringLiteral("lines")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (int i = 0; i < kStrings; ++i)
            file.write(Text(i).toUtf8() + '\n');
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

void BM_StringFileGet(benchmark::State& state)
{
    QTemporaryDir dir;
    StringFile list(dir.filePath(QStringLiteral("list")), true, true, true);
    for (int i = 0; i < kStrings; ++i)
        list.Add(Text(i));
    unsigned i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.Get(i));
        // The same stride visits all 10000 indexes before one repeats, so the reads jump about
        // instead of running in sequence.
        i = (i + 7919) % kStrings;
    }
}

void BM_StringFileSort(benchmark::State& state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        // Each pass needs a freshly filled list; otherwise later passes would sort strings already
        // in order.
        state.PauseTiming();
        StringFile list(dir.filePath(QStringLiteral("list")), true, true, true);
        for (int i = 0; i < kStrings; ++i)
            list.Add(Text(i));
        state.ResumeTiming();
        list.Sort(true);
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

void BM_QStringListSort(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QStringList strings;
        for (int i = 0; i < kStrings; ++i)
            strings << Text(i);
        state.ResumeTiming();
        std::stable_sort(strings.begin(), strings.end());
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

} // namespace

BENCHMARK(BM_StringFileAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QFileLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringFileGet);
BENCHMARK(BM_StringFileSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QStringListSort)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
