// Text helpers against the Qt and standard library calls doing the nearest same work.
#include "foundation/KVStringUtils.h"

#include <QLocale>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Times the text helpers for splitting, joining, formatting and parsing, each beside a Qt or
// standard library counterpart. The split and join pairs build their input here, with the
// benchmark's argument as the number of fields, and the number pairs start from equal values, so
// both sides of a pair do like work. Inputs are made before the timed loop, and results go through
// DoNotOptimize so that the compiler cannot drop the calls.
QStringList Fields(int count)
{
    QStringList fields;
    for (int i = 0; i < count; ++i)
        fields << QStringLiteral("/Users/someone/Documents/file-%1.txt").arg(i);
    return fields;
}

void BM_Split(benchmark::State& state)
{
    const QString text = Join(Fields(int(state.range(0))), QLatin1Char('|'));
    for (auto _ : state)
        benchmark::DoNotOptimize(Split(text, QLatin1Char('|')));
    // A QString holds two bytes per UTF-16 unit. Ten fields of 35 characters and nine separators
    // make 359 units, so 718 bytes a pass.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_Split)->Arg(10)->Arg(1000)->Arg(100000);

void BM_QStringSplit(benchmark::State& state)
{
    const QString text = Join(Fields(int(state.range(0))), QLatin1Char('|'));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.split(QLatin1Char('|')));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_QStringSplit)->Arg(10)->Arg(1000)->Arg(100000);

void BM_Join(benchmark::State& state)
{
    const QStringList fields = Fields(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Join(fields, QLatin1Char('|')));
}
BENCHMARK(BM_Join)->Arg(10)->Arg(1000)->Arg(100000);

void BM_QStringListJoin(benchmark::State& state)
{
    const QStringList fields = Fields(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(fields.join(QLatin1Char('|')));
}
BENCHMARK(BM_QStringListJoin)->Arg(10)->Arg(1000)->Arg(100000);

void BM_IntToStr(benchmark::State& state)
{
    // The largest 64-bit value, 20 digits long. Counting down gives each call a new number without
    // shortening it in any practical run.
    unsigned long long value = 18446744073709551615ULL;
    for (auto _ : state)
        benchmark::DoNotOptimize(IntToStr(value--));
}
BENCHMARK(BM_IntToStr);

void BM_StdToString(benchmark::State& state)
{
    unsigned long long value = 18446744073709551615ULL;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::to_string(value--));
}
BENCHMARK(BM_StdToString);

void BM_KVStrToInt(benchmark::State& state)
{
    const QString signedText = QStringLiteral("-1234567890123");
    // This value lies beyond the signed 64-bit range, so the helper is timed on both signs and on
    // the full unsigned width.
    const QString unsignedText = QStringLiteral("18446744073709551615");
    for (auto _ : state) {
        benchmark::DoNotOptimize(KVStrToInt(signedText));
        benchmark::DoNotOptimize(KVStrToInt(unsignedText));
    }
}
BENCHMARK(BM_KVStrToInt);

void BM_StdStrtoll(benchmark::State& state)
{
    const std::string signedText = "-1234567890123";
    const std::string unsignedText = "18446744073709551615";
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::strtoll(signedText.c_str(), nullptr, 10));
        // strtoll would stop at its signed maximum here, so the second text needs the unsigned
        // call.
        benchmark::DoNotOptimize(std::strtoull(unsignedText.c_str(), nullptr, 10));
    }
}
BENCHMARK(BM_StdStrtoll);

void BM_SizeToString(benchmark::State& state)
{
    // 5 GiB, or 5368709120 bytes; the suffix makes the shift 64 bits wide, as the result does not
    // fit in an int.
    unsigned long long bytes = 5ULL << 30;
    for (auto _ : state)
        benchmark::DoNotOptimize(SizeToString(bytes++));
}
BENCHMARK(BM_SizeToString);

void BM_QLocaleFormattedDataSize(benchmark::State& state)
{
    // The C locale keeps the output independent of the machine's settings.
    const QLocale c = QLocale::c();
    qint64 bytes = 5LL << 30;
    // The traditional format divides by 1024 but writes units such as GB; three is the number of
    // decimals.
    for (auto _ : state)
        benchmark::DoNotOptimize(c.formattedDataSize(bytes++, 3, QLocale::DataSizeTraditionalFormat));
}
BENCHMARK(BM_QLocaleFormattedDataSize);

} // namespace

BENCHMARK_MAIN();
