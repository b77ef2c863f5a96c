// Saving and loading 10 000 pairs as a key=value file, beside QSettings writing the same pairs as an INI file.
#include "core/ValueList.h"
#include "foundation/KVMachineKey.h"

#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Shared by the four benchmarks, so that both formats hold the same number of pairs.
constexpr int kPairs = 10000;

// A fixed key, installed before a list is made, so that the crypted runs do not depend on the
// machine they run on.
QString BenchMachineKey()
{
    return QStringLiteral("-1473859201");
}

QString Key(int i)
{
    return QStringLiteral("item_%1_path").arg(i);
}

// Both marks take the same number: 7 gives "/home/user/Documents/folder 7/file=7.txt". The value
// thus holds a "=" of its own, the separator of the key=value format.
QString Value(int i)
{
    return QStringLiteral("/home/user/Documents/folder %1/file=%1.txt").arg(i);
}

void Fill(ValueList& list)
{
    for (int i = 0; i < kPairs; ++i)
        list[Key(i)] = Value(i);
}

void ValueListSave(benchmark::State& state)
{
    SetMachineKeySource(&BenchMachineKey);
    QTemporaryDir dir;
    ValueList list(dir.filePath(QStringLiteral("values.cfg")));
    Fill(list);
    const bool crypted = state.range(0) != 0;
    // The list was filled before the loop, so the time is that of Save alone.
    for (auto _ : state)
        benchmark::DoNotOptimize(list.Save(crypted));
}

void ValueListLoad(benchmark::State& state)
{
    SetMachineKeySource(&BenchMachineKey);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.cfg"));
    const bool crypted = state.range(0) != 0;
    {
        // Written once in a scope of its own, before the timed loop.
        ValueList list(path);
        Fill(list);
        list.Save(crypted);
    }
    for (auto _ : state) {
        ValueList list(path);
        benchmark::DoNotOptimize(list.Load(crypted));
    }
}

void QSettingsSave(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.ini"));
    // Unlike ValueListSave, the time here includes building and setting the pairs; sync() puts the
    // write inside the loop.
    for (auto _ : state) {
        QSettings settings(path, QSettings::IniFormat);
        for (int i = 0; i < kPairs; ++i)
            settings.setValue(Key(i), Value(i));
        settings.sync();
    }
}

void QSettingsLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("values.ini"));
    {
        // The destructor of QSettings writes what is pending, so the file is complete at the
        // closing brace.
        QSettings settings(path, QSettings::IniFormat);
        for (int i = 0; i < kPairs; ++i)
            settings.setValue(Key(i), Value(i));
    }
    for (auto _ : state) {
        QSettings settings(path, QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.value(Key(kPairs - 1)));
    }
}

} // namespace

// The argument comes back as state.range(0): 0 is the plain file, 1 the crypted one.
BENCHMARK(ValueListSave)->Name("Save10kPairs/ValueList")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QSettingsSave)->Name("Save10kPairs/QSettings_ini")->Unit(benchmark::kMillisecond);
BENCHMARK(ValueListLoad)->Name("Load10kPairs/ValueList")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(QSettingsLoad)->Name("Load10kPairs/QSettings_ini")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
