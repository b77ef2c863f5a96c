// A log line through the report manager into a scrambled log file, beside QFile appending the same
// line (open, write, close) with no formatting; and saving 500 settings of the store, beside
// QSaveFile replacing a file of the same plain text.
#include "core/C_KVLocalConfig.h"
#include "core/C_KVReportFile.h"
#include "core/C_KVReportManager.h"
#include "foundation/KVMachineKey.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int kSettings = 500;

// A fixed key text, installed only while SettingsSave runs, so its result does not depend on the
// machine.
QString BenchMachineKey()
{
    return QStringLiteral("-1473859201");
}

// Both log benchmarks write this one text, so they differ only in how the line reaches the file.
const QString& Text()
{
    static const QString text = QStringLiteral(
        "C_KVActionUpload::Action() > uploading /home/user/Documents/report 2024/summary.pdf (1.2 Mo)");
    return text;
}

void ManagerLine(benchmark::State& state)
{
    QTemporaryDir dir;
    C_KVReportFile file(dir.filePath(QStringLiteral("KVBackup.log")), KVREPORT_FULL, false, 0, 5242880, true);
    file.ExcludeATag(0);
    // Declared after the file and therefore destroyed before it, so the reporter it was given by
    // pointer outlives it.
    C_KVReportManager manager;
    manager.PlugReporter(&file);
    for (auto _ : state)
        manager.Report(Text(), KVREPORT_SECONDARY, KVTAG_GENERAL, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ManagerLine);

void QFileAppendLine(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.log"));
    // Put together once before the loop, which leaves only open, write and close to be timed.
    const QByteArray line = ("0#>1#>2024-01-02 03:04:05#>" + Text() + "\r\n").toUtf8();
    qint64 size = 0;
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Append);
        file.write(line);
        file.close();
        // The same size limit the log files keep.
        size += line.size();
        // The size is added up here instead of being asked from the file, so it must return to
        // zero whenever the file is removed.
        if (size > 5242880) {
            QFile::remove(path);
            size = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(QFileAppendLine);

void SettingsSave(benchmark::State& state)
{
    SetMachineKeySource(&BenchMachineKey);
    QTemporaryDir dir;
    C_KVLocalConfig store;
    store.SetFolder(dir.path() + QLatin1Char('/'));
    // The store is filled before the loop, so only Save is timed.
    for (int i = 0; i < kSettings; ++i)
        store.SetConf(QStringLiteral("setting_%1").arg(i), QStringLiteral("value of setting %1").arg(i), KVCONF_LOCAL);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.Save());
    // Takes the fixed key source out again, so it does not stay in place for the benchmarks that
    // follow.
    SetMachineKeySource(nullptr);
}
BENCHMARK(SettingsSave)->Unit(benchmark::kMicrosecond);

void QSaveFilePlain(benchmark::State& state)
{
    QTemporaryDir dir;
    QByteArray text;
    for (int i = 0; i < kSettings; ++i)
        text += QStringLiteral("3setting_%1=value of setting %1\n").arg(i).toUtf8();
    const QString path = dir.filePath(QStringLiteral("LocalConfig.cfg"));
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        // The order matters: flush hands Qt's buffer to the system, fsync then puts those bytes on
        // the disk, and commit renames the finished file over the old one. An fsync before the
        // flush would miss the buffered text.
        file.flush();
        ::fsync(file.handle());
        benchmark::DoNotOptimize(file.commit());
    }
}
BENCHMARK(QSaveFilePlain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
