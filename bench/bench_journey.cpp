// A first backup and an unchanged rescan of one tree by the whole engine against the stand-in on
// loopback, beside restic backing up the same tree to a local repository twice and openssl enc
// encrypting the large files, all in the same run: files per second beside the pace the compare
// action's batches allow, MB/s, wall time and peak memory of each, the ratios, and the machine's load
// beside each figure. KV_BENCH_FILES and KV_BENCH_LARGE_MIB scale the tree down for a quick run;
// KV_BENCH_BUSY starts that many busy loops for the run, to measure under load. A second test runs the
// KVBackup program itself over trees of KV_BENCH_MEMORY_FILES files (a comma-separated list) and
// compares its peak resident size with restic's on the same tree. A third restores a backed-up tree of
// small and large files below another folder, beside restic restoring the same tree and openssl
// decrypting the large files (KV_BENCH_RESTORE_FILES, KV_BENCH_RESTORE_LARGE_MIB scale it). A fourth
// uploads and restores one large file in each speed mode; a fifth measures the engine and the watcher
// daemon at rest, then under a stream of another program's file events; a sixth runs the KVBackup
// program with its window over a first backup and measures its interface thread.
#include "core/command/I_KVScheduler.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVHashIndexer.h"
#include "engine/actions/C_KVActionCompareParallel.h"
#include "engine/actions/C_KVActionRestore.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "selection/C_KVDirectoryWatcher.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/journey/KVJourneyKit.h"
#include "tests/selection/KVScanTestKit.h"
#include "tests/support/KVDaemonNamedTable.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVWaitUntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace kvrun;

const QString kLogin = QStringLiteral("bench@example.org");
const QString kPassword = QStringLiteral("bench-pass1");
constexpr int kLongMs = 3600000;

int Setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The machine's load over the last minute.
double Load()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// The most items a second the compare action lets through: a batch, then its pause.
double Ceiling()
{
    return 1000.0 * C_KVActionCompareParallel::kBatch / C_KVActionCompareParallel::kBatchPauseMs;
}

// The fixed waits before the first item of a run that a backup-now starts while a run goes on: the
// scheduler pauses 200 ms after cancelling each of the running run, its compare and its upload worker,
// waits 1 s after a backup-now before the next run, and the run waits 2 s before its scan.
constexpr double kCancelPausesS = 3 * 0.2;
constexpr double kAfterBackupNowS = 1.0;
constexpr double kBeforeScanS = 2.0;
constexpr double kStartWaitsS = kCancelPausesS + kAfterBackupNowS + kBeforeScanS;

// The pace the engine's own pacing allows for a run of that many files started by a backup-now: its start-up waits,
// then the batches.
double CeilingSeconds(int files)
{
    return kStartWaitsS + files / Ceiling();
}

// Samples the number of runnable tasks ("procs_running" of /proc/stat) every 100 ms, without the
// sampler itself, for the mean over a phase: the one-minute load lags behind a phase that just began.
class C_RunnableTasks
{
public:
    C_RunnableTasks()
        : m_thread([this] { Sample(); })
    {
    }
    ~C_RunnableTasks()
    {
        m_stop.store(true);
        m_thread.join();
    }
    C_RunnableTasks(const C_RunnableTasks&) = delete;
    C_RunnableTasks& operator=(const C_RunnableTasks&) = delete;

    void Restart()
    {
        m_sum.store(0);
        m_count.store(0);
    }
    double Mean() const
    {
        const long count = m_count.load();
        return count > 0 ? double(m_sum.load()) / count : -1;
    }

private:
    static int Running()
    {
        QFile file("/proc/stat");
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("procs_running "))
                return line.mid(14).trimmed().toInt() - 1;
        return -1;
    }
    void Sample()
    {
        while (!m_stop.load()) {
            const int running = Running();
            if (running >= 0) {
                m_sum.fetch_add(running);
                m_count.fetch_add(1);
            }
            QThread::msleep(100);
        }
    }

    std::atomic<bool> m_stop { false };
    std::atomic<long> m_sum { 0 };
    std::atomic<long> m_count { 0 };
    std::thread m_thread;
};

// The name and the processor time in clock ticks of a /proc stat file (of a process or a thread).
bool StatTicks(const QString& file, QString& name, qint64& ticks)
{
    QFile stat(file);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const int open = line.indexOf('('), close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() <= 12)
        return false;
    name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
    ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return true;
}

// The processor time of a process, with its ended threads, and of each of its threads by identifier.
struct s_Ticks {
    qint64 total = 0;
    QMap<QString, QPair<QString, qint64>> threads;
};
s_Ticks ProcessTicks(qint64 pid)
{
    s_Ticks ticks;
    QString name;
    StatTicks(QString("/proc/%1/stat").arg(pid), name, ticks.total);
    const QString tasks = QString("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        qint64 thread = 0;
        if (StatTicks(tasks + "/" + task + "/stat", name, thread))
            ticks.threads.insert(task, { name, thread });
    }
    return ticks;
}

// The ticks each thread name took between two readings, the busiest first; names that took none
// are left out.
QList<QPair<qint64, QString>> BusiestThreads(const s_Ticks& from, const s_Ticks& to)
{
    QMap<QString, qint64> byName;
    for (auto it = to.threads.constBegin(); it != to.threads.constEnd(); ++it)
        byName[it->first] += it->second - from.threads.value(it.key()).second;
    QList<QPair<qint64, QString>> sorted;
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it)
        if (it.value() > 0)
            sorted.append({ it.value(), it.key() });
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return sorted;
}

// The processor time of the engine (this process) and of the stand-in over a phase, with that of the
// threads alive at its end by thread name: what each file costs, on the path of an item or beside it.
class C_PhaseCpu
{
public:
    C_PhaseCpu(qint64 standin)
        : m_standin(standin)
    {
        Restart();
    }
    void Restart()
    {
        m_engine = ProcessTicks(::getpid());
        m_service = ProcessTicks(m_standin);
    }
    QString PerFile(int files) const
    {
        return QString("engine %1; stand-in %2")
            .arg(Text(m_engine, ProcessTicks(::getpid()), files), Text(m_service, ProcessTicks(m_standin), files));
    }

private:
    // "t ms a file (name x.xx, ...)", the largest first.
    static QString Text(const s_Ticks& from, const s_Ticks& to, int files)
    {
        const double msPerTick = 1000.0 / ::sysconf(_SC_CLK_TCK);
        const QList<QPair<qint64, QString>> sorted = BusiestThreads(from, to);
        QStringList parts;
        for (const auto& entry : sorted)
            parts << QString("%1 %2").arg(entry.second).arg(entry.first * msPerTick / files, 0, 'f', 2);
        return QString("%1 ms a file (threads alive at the end: %2)")
            .arg((to.total - from.total) * msPerTick / files, 0, 'f', 2)
            .arg(parts.join(", "));
    }

    qint64 m_standin;
    s_Ticks m_engine;
    s_Ticks m_service;
};

// Waits for the condition, looking every 20 ms: a test's usual wait looks every millisecond, and the
// thread doing so shares the machine with the engine it measures.
template <typename F> bool Until(F condition, int timeoutMs)
{
    return kvtest::WaitUntil(condition, timeoutMs, 20);
}

// Processes that only spin, started and ended by the bench itself, to measure under load.
class C_BusyLoops
{
public:
    explicit C_BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~C_BusyLoops()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids)
            ::waitpid(pid, nullptr, 0);
    }
    C_BusyLoops(const C_BusyLoops&) = delete;
    C_BusyLoops& operator=(const C_BusyLoops&) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The largest resident size this process has had since the last reset, in MiB.
double PeakMiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}
// Starts the peak over from the present size.
void ResetPeak()
{
    QFile refs("/proc/self/clear_refs");
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One run of a program: its wall time and the peak resident size of that process alone.
struct s_Measure {
    double seconds = -1;
    double peakMiB = -1;
};

// Starts a program with the extra environment, its standard output to /dev/null; -1 when it cannot.
pid_t Spawn(const QString& path, const QStringList& arguments, const QMap<QString, QString>& env)
{
    QList<QByteArray> args = { QFile::encodeName(path) };
    for (const QString& argument : arguments)
        args << argument.toUtf8();
    QList<QByteArray> vars;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.constBegin(); it != env.constEnd(); ++it)
        environment.insert(it.key(), it.value());
    for (const QString& entry : environment.toStringList())
        vars << entry.toUtf8();
    std::vector<char*> argv;
    for (QByteArray& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& var : vars)
        envp.push_back(var.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, so that a wrapper is ended with what it started.
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for the program's end: its wall time since the clock started and its own peak resident size.
// A program that failed gives no figures unless it was ended on purpose.
s_Measure Reap(pid_t pid, const QElapsedTimer& clock, bool ended)
{
    s_Measure measure;
    int status = 0;
    struct rusage usage {
    };
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return measure;
    if (!ended && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        return measure;
    measure.seconds = clock.elapsed() / 1000.0;
    measure.peakMiB = usage.ru_maxrss / 1024.0;
    return measure;
}

s_Measure Measure(const QString& program, const QStringList& arguments, const QMap<QString, QString>& env = {})
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return s_Measure();
    QElapsedTimer clock;
    clock.start();
    return Reap(Spawn(path, arguments, env), clock, false);
}

// restic's repository and cache in the folder.
QMap<QString, QString> ResticEnvironment(const QString& folder)
{
    return { { "RESTIC_PASSWORD", "bench" }, { "RESTIC_REPOSITORY", folder + "/restic-repo" },
        { "RESTIC_CACHE_DIR", folder + "/restic-cache" } };
}

class JourneyBench : public EngineRun
{
protected:
    void SetUp() override
    {
        EngineRun::SetUp();
        if (HasFatalFailure())
            return;
        FullSpeedAccount(kLogin, kPassword, true);
        m_tree = m_home.Sub("tree/");
    }

    // Files of 1 to maxKiB KiB in folders of a hundred, with contents of their own.
    qint64 MakeSmallFiles(int count, int maxKiB = 64) { return MakeSmallFiles(m_tree, count, maxKiB); }
    qint64 MakeSmallFiles(const QString& tree, int count, int maxKiB)
    {
        qint64 bytes = 0;
        quint32 seed = 12345;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245 + 12345;
            const int size = 1024 + int((seed >> 8) % ((maxKiB - 1) * 1024 + 1));
            QByteArray content(size, char('a' + i % 26));
            content.replace(0, 16, QByteArray::number(i).leftJustified(16, '.'));
            EXPECT_TRUE(kvcentre::WriteFile(tree + QString("small/d%1/f%2.dat").arg(i / 100).arg(i), content));
            bytes += size;
        }
        return bytes;
    }
    qint64 MakeLargeFiles(int count, int mib)
    {
        QByteArray block(1 << 20, 0);
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((i * 31 + i / 4096) & 0xff);
        for (int n = 0; n < count; ++n) {
            QDir().mkpath(m_tree + "large");
            QFile file(m_tree + QString("large/l%1.bin").arg(n));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < mib; ++i) {
                block[0] = char(n);
                block[1] = char(i);
                file.write(block);
            }
        }
        return qint64(count) * mib << 20;
    }

    // The account, full-speed uploads and the tree chosen by hand.
    void Seed() { Seed(kLogin, m_tree); }
    void Seed(const QString& account, const QString& tree)
    {
        C_KVDataLoginInfo login(account, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("Bench");
        login.SetBackupInfo(&backup);
        EngineRun::Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, tree, false);
    }

    int Uploaded(const QString& account = kLogin)
    {
        int total = -1;
        m_standin.Uploads(account, &total);
        return total;
    }
    // The uploads the engine reported as done since it started.
    int EngineUploaded() const { return kvtest::UploadsReported(*m_recorder); }
    // Seconds until the engine reported this many uploads, which the stand-in then counts. The
    // engine's reports are watched rather than the stand-in's list, whose every reading costs both
    // processes more the longer it grows and would slow the run it measures.
    double UntilUploaded(int total, const QElapsedTimer& clock)
    {
        const bool reached = Until(
            [&] { return m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) >= total && EngineUploaded() >= total; }, kLongMs);
        const double seconds = clock.elapsed() / 1000.0;
        EXPECT_TRUE(reached) << EngineUploaded() << " of " << total << " reported";
        EXPECT_GE(Uploaded(), total);
        return seconds;
    }
    // Seconds from each item's start to its end report, by file identifier, for the items reported.
    QList<double> ItemSeconds() const
    {
        QMap<uint64_t, qint64> started;
        for (const auto& start : m_recorder->Received(CMD_TOOL_BACKUP_FILE_START))
            if (!start.numbers.isEmpty())
                started.insert(start.numbers.first(), start.atMs);
        QList<double> seconds;
        for (const auto& end : m_recorder->Received(CMD_TOOL_RET_BACKUP_FILE))
            if (!end.numbers.isEmpty() && started.contains(end.numbers.first()))
                seconds << (end.atMs - started.value(end.numbers.first())) / 1000.0;
        return seconds;
    }
    // Milliseconds from the clock's start to the first item's start.
    qint64 FirstItemAt(qint64 clockStartMs) const
    {
        const auto starts = m_recorder->Received(CMD_TOOL_BACKUP_FILE_START);
        return starts.isEmpty() ? -1 : starts.first().atMs - clockStartMs;
    }
    bool Seen(uint32_t id, int count)
    {
        return Until([&] { return m_recorder->Count(id) >= count; }, kLongMs);
    }
    // A backup now: the running run ends and the next one scans the whole selection.
    void BackupNow()
    {
        C_KVCommand now(CMD_TOOL_BACKUP_NOW);
        I_KVScheduler* scheduler = GetScheduler();
        ASSERT_TRUE(scheduler && scheduler->SendCommand(&now));
    }
    // The scan of the run is over and every item it found has been compared.
    bool RunDrained(int scans)
    {
        return Until(
            [&] {
                if (m_recorder->Count(CMD_TOOL_SCAN_PHASE_DONE) < scans)
                    return false;
                const auto scan = C_KVBackupQueues::GetScanContainer();
                const auto priority = C_KVBackupQueues::GetToBackupPriority();
                const auto toBackup = C_KVBackupQueues::GetToBackupContainer();
                return (!scan || scan->count() == 0) && (!priority || priority->count() == 0)
                    && (!toBackup || toBackup->count() == 0);
            },
            kLongMs);
    }

    // A restore of the files category below the folder, as the user starts it; false when it did not
    // end, or an item failed.
    bool RestoreBelow(const QString& folder)
    {
        GetAppCenter()->SetConf(C_KVBackupSelection::GetConfKeyForMode(1, KVCATEGORY_FILES),
            QString::number(KVSELECT_AUTOMATIC), KVCONF_LOCAL);
        const int before = m_recorder->Count(CMD_TOOL_RESTORE_ENDED);
        C_KVCommand restore(CMD_ACTION_RESTORE);
        restore.AddParam(static_cast<uint16_t>(KVRESTORE_OVERWRITE));
        restore.AddParam(folder);
        restore.AddParam(false);
        I_KVScheduler* scheduler = GetScheduler();
        if (!scheduler || !scheduler->SendCommand(&restore) || !Seen(CMD_TOOL_RESTORE_ENDED, before + 1)) {
            std::printf("the restore did not end\n");
            return false;
        }
        int failed = 0;
        for (const auto& end : m_recorder->Received(CMD_TOOL_RESTORE_FILE_END))
            if (end.numbers.value(0) != 0 && ++failed <= 5)
                std::printf("restore of %s ended with %llu\n", qPrintable(end.texts.value(0)),
                    static_cast<unsigned long long>(end.numbers.value(0)));
        return failed == 0;
    }
    // Seconds from each restored item's start to its end, by the size the start announced: below and
    // from the size given.
    QPair<double, double> RestoreItemSeconds(quint64 largeFrom) const
    {
        QMap<QString, QPair<qint64, quint64>> started;
        for (const auto& start : m_recorder->Received(CMD_TOOL_RESTORE_FILE_START))
            started.insert(start.texts.value(0), { start.atMs, start.numbers.value(0) });
        QPair<double, double> seconds { 0, 0 };
        for (const auto& end : m_recorder->Received(CMD_TOOL_RESTORE_FILE_END)) {
            const auto start = started.value(end.texts.value(0), { -1, 0 });
            if (start.first < 0)
                continue;
            (start.second >= largeFrom ? seconds.second : seconds.first) += (end.atMs - start.first) / 1000.0;
        }
        return seconds;
    }

    QString m_tree;
};

TEST_F(JourneyBench, FirstBackupAndUnchangedRescanBesideRestic)
{
    const int smallCount = Setting("KV_BENCH_FILES", 10000);
    const int largeMiB = Setting("KV_BENCH_LARGE_MIB", 64);
    const int busy = qEnvironmentVariableIntValue("KV_BENCH_BUSY");
    const int largeCount = 4;
    const double largeMB = largeCount * largeMiB * 1.048576;
    MakeLargeFiles(largeCount, largeMiB);
    Seed();
    ASSERT_FALSE(HasFatalFailure());
    C_BusyLoops loops(busy);
    C_RunnableTasks runnable;
    C_PhaseCpu cpu(m_standin.Pid());

    // The engine: first the large files alone (encryption is the limit), then the small ones, then
    // the same tree unchanged.
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(Init(
        { CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_BACKUP_FILE_START, CMD_TOOL_RET_BACKUP_FILE }));
    ASSERT_TRUE(StartCore());
    const double engineLarge = UntilUploaded(largeCount, clock);
    const double loadLarge = Load();
    const double runnableLarge = runnable.Mean();
    const qint64 firstItemMs = FirstItemAt(startMs);
    const QList<double> largeItems = ItemSeconds();
    ASSERT_TRUE(Seen(CMD_TOOL_SCAN_PHASE_DONE, 1));
    const qint64 smallBytes = MakeSmallFiles(smallCount);
    const double smallMB = smallBytes / 1e6;
    clock.restart();
    runnable.Restart();
    cpu.Restart();
    BackupNow();
    const qint64 smallStartMs = QDateTime::currentMSecsSinceEpoch();
    const double engineSmall = UntilUploaded(largeCount + smallCount, clock);
    const double loadSmall = Load();
    const double runnableSmall = runnable.Mean();
    const QString cpuSmall = cpu.PerFile(smallCount);
    // The run's own start (the new run's queues, scan and first batch) apart from the uploads.
    qint64 firstSmallMs = -1;
    for (const auto& start : m_recorder->Received(CMD_TOOL_BACKUP_FILE_START))
        if (start.atMs >= smallStartMs) {
            firstSmallMs = start.atMs - smallStartMs;
            break;
        }
    const double smallUploading = engineSmall - firstSmallMs / 1000.0;
    const double engineFirstPeak = PeakMiB();
    ASSERT_TRUE(RunDrained(2));
    ResetPeak();
    clock.restart();
    runnable.Restart();
    cpu.Restart();
    BackupNow();
    ASSERT_TRUE(RunDrained(3));
    const double engineRescan = clock.elapsed() / 1000.0;
    const double loadRescan = Load();
    const double runnableRescan = runnable.Mean();
    const QString cpuRescan = cpu.PerFile(largeCount + smallCount);
    const double engineRescanPeak = PeakMiB();
    const int uploadsAfterRescan = Uploaded();
    Shut();
    EXPECT_EQ(uploadsAfterRescan, largeCount + smallCount);

    // The standard tools on the same data.
    QStringList large;
    for (int n = 0; n < largeCount; ++n)
        large << m_tree + QString("large/l%1.bin").arg(n);
    double openssl = 0;
    for (const QString& file : large) {
        const s_Measure one = Measure("openssl",
            { "enc", "-e", "-des-ede-cbc", "-K", "0123456789abcdeffedcba9876543210", "-iv", "3a915ce708b46fd2", "-in",
                file, "-out", m_home.Sub("large.enc") });
        openssl = one.seconds < 0 || openssl < 0 ? -1 : openssl + one.seconds;
    }
    const double loadOpenssl = Load();
    QFile::remove(m_home.Sub("large.enc"));
    const QMap<QString, QString> env = ResticEnvironment(m_home.Path());
    const bool restic = Measure("restic", { "init", "--quiet" }, env).seconds >= 0;
    const s_Measure resticFirst = restic ? Measure("restic", { "backup", "--quiet", m_tree }, env) : s_Measure();
    const s_Measure resticRescan = restic ? Measure("restic", { "backup", "--quiet", m_tree }, env) : s_Measure();
    const double loadRestic = Load();

    const int files = largeCount + smallCount;
    const double totalMB = largeMB + smallMB;
    const double engineFirst = engineLarge + engineSmall;
    const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    double largeItemSeconds = 0;
    for (const double item : largeItems)
        largeItemSeconds += item;
    std::printf("busy loops started by the bench: %d; pacing ceiling %.0f files/s (batches of %d, %d ms pause)\n", busy,
        Ceiling(), C_KVActionCompareParallel::kBatch, C_KVActionCompareParallel::kBatchPauseMs);
    std::printf("tree: %d files of 1-64 KiB (%.1f MB) and %d files of %d MiB (%.1f MB)\n", smallCount, smallMB,
        largeCount, largeMiB, largeMB);
    std::printf(
        "large files, each from its first byte to stored: engine %.2f s for %d (%.1f MB/s), openssl enc "
        "-des-ede-cbc %.2f s (%.1f MB/s), engine at %.2f of openssl's MB/s [load %.1f, %.1f runnable, openssl at load "
        "%.1f]\n",
        largeItemSeconds, int(largeItems.size()), ratio(largeMB * largeItems.size() / largeCount, largeItemSeconds),
        openssl, ratio(largeMB, openssl), ratio(openssl * largeItems.size() / largeCount, largeItemSeconds), loadLarge,
        runnableLarge, loadOpenssl);
    std::printf("large files, start-up apart: %.2f s from the engine's start to the first item (the upload worker's "
                "500 ms start wait among it; WaitBeforeCompare 0), %.2f s from the start to all stored\n",
        firstItemMs / 1000.0, engineLarge);
    std::printf("small files: engine %.2f s (%.1f files/s, %.1f MB/s), ceiling %.0f files/s, %.2f of it [load %.1f, "
                "%.1f runnable]\n",
        engineSmall, smallCount / engineSmall, smallMB / engineSmall, Ceiling(),
        ratio(smallCount / engineSmall, Ceiling()), loadSmall, runnableSmall);
    std::printf("small files beside the pace with the start-up waits: %.2f s allowed (%.1f s of fixed waits: %.1f s of "
                "pauses after cancelling the running run, %.1f s after the backup-now, %.1f s before the scan; then "
                "%.0f files/s), %.2f of it [%.1f runnable]\n",
        CeilingSeconds(smallCount), kStartWaitsS, kCancelPausesS, kAfterBackupNowS, kBeforeScanS, Ceiling(),
        ratio(CeilingSeconds(smallCount), engineSmall), runnableSmall);
    std::printf("small files, start-up apart: %.2f s from the backup-now to the first item, then %.1f files/s, "
                "%.2f of the ceiling [load %.1f, %.1f runnable]\n",
        firstSmallMs / 1000.0, ratio(smallCount, smallUploading), ratio(ratio(smallCount, smallUploading), Ceiling()),
        loadSmall, runnableSmall);
    std::printf("small files, processor time: %s\n", qPrintable(cpuSmall));
    std::printf("first backup: engine %.2f s (%.0f files/s, %.1f MB/s, peak %.0f MiB), restic backup %.2f s "
                "(%.0f files/s, %.1f MB/s, peak %.0f MiB), engine time %.2f x restic's [load %.1f, restic at %.1f]\n",
        engineFirst, files / engineFirst, totalMB / engineFirst, engineFirstPeak, resticFirst.seconds,
        ratio(files, resticFirst.seconds), ratio(totalMB, resticFirst.seconds), resticFirst.peakMiB,
        ratio(engineFirst, resticFirst.seconds), loadSmall, loadRestic);
    std::printf("unchanged rescan: engine %.2f s (%.1f files/s, peak %.0f MiB, %d uploads), ceiling %.0f files/s, "
                "%.2f of it; restic backup %.2f s (%.0f files/s, peak %.0f MiB), engine time %.2f x restic's "
                "[load %.1f, %.1f runnable, restic at %.1f]\n",
        engineRescan, files / engineRescan, engineRescanPeak, uploadsAfterRescan - files, Ceiling(),
        ratio(files / engineRescan, Ceiling()), resticRescan.seconds, ratio(files, resticRescan.seconds),
        resticRescan.peakMiB, ratio(engineRescan, resticRescan.seconds), loadRescan, runnableRescan, loadRestic);
    std::printf("unchanged rescan beside the pace with the start-up waits: %.2f s allowed (%.1f s of fixed waits, then "
                "%.0f files/s), %.2f of it [%.1f runnable]\n",
        CeilingSeconds(files), kStartWaitsS, Ceiling(), ratio(CeilingSeconds(files), engineRescan), runnableRescan);
    std::printf("unchanged rescan, processor time: %s\n", qPrintable(cpuRescan));
}

// The program itself, offscreen, from its start over a first backup of a tree of small files, beside
// restic's first backup of the same tree: the peak resident size of each process.
TEST_F(JourneyBench, PeakMemoryOfTheClientProgramBesideRestic)
{
    QList<int> counts;
    for (const QString& count : qEnvironmentVariable("KV_BENCH_MEMORY_FILES", "10000,50000,100000").split(','))
        if (count.toInt() > 0)
            counts << count.toInt();
    // The program takes its application folder from where it lies: a link to it in the seeded one.
    const QString program = m_app + "KVBackup";
    ASSERT_TRUE(::link(KV_BACKUP_PROGRAM, QFile::encodeName(program).constData()) == 0
        || QFile::copy(KV_BACKUP_PROGRAM, program));
    WriteOptions(FullSpeedOptions(true) << R"({"name": "INSTALL_MODE", "description": "", "value": 0})");
    const QByteArray home = qgetenv("HOME");
    for (const int count : counts) {
        const QString account = QString("memory%1@example.org").arg(count);
        const QString userHome = m_home.Sub(QString("home%1").arg(count));
        const QString tree = userHome + "/tree/";
        ASSERT_TRUE(m_standin.AddAccount(account, kPassword));
        MakeSmallFiles(tree, count, 4);
        qputenv("HOME", userHome.toUtf8());
        Seed(account, tree);
        qputenv("HOME", home);
        ASSERT_FALSE(HasFatalFailure());

        QElapsedTimer clock;
        clock.start();
        // KV_BENCH_CLIENT_WRAPPER runs the program under a tool of its own (heaptrack, for where the
        // memory goes); the figures are then the tool's with the program.
        const QString wrapper = qEnvironmentVariable("KV_BENCH_CLIENT_WRAPPER");
        const pid_t client = Spawn(wrapper.isEmpty() ? program : QStandardPaths::findExecutable(wrapper),
            wrapper.isEmpty() ? QStringList() : QStringList { program },
            { { "HOME", userHome }, { "QT_QPA_PLATFORM", "offscreen" } });
        ASSERT_GT(client, 0);
        // The program's end is looked at every 20 ms; the service's list only every 5 s, as each
        // reading costs more the longer it is.
        QElapsedTimer lastReading;
        lastReading.start();
        const bool stored = Until(
            [&] {
                siginfo_t ended {};
                // Looked at, not reaped: its figures are taken below.
                ::waitid(P_PID, static_cast<id_t>(client), &ended, WEXITED | WNOHANG | WNOWAIT);
                if (ended.si_pid == client)
                    return true;
                if (lastReading.elapsed() < 5000)
                    return false;
                lastReading.restart();
                return Uploaded(account) >= count;
            },
            count * 100 + 600000);
        const double seconds = clock.elapsed() / 1000.0;
        const double load = Load();
        ::kill(-client, SIGKILL);
        const s_Measure engine = Reap(client, clock, true);
        EXPECT_TRUE(stored) << Uploaded(account) << " of " << count;

        const QMap<QString, QString> env = ResticEnvironment(userHome);
        const bool restic = Measure("restic", { "init", "--quiet" }, env).seconds >= 0;
        const s_Measure resticFirst = restic ? Measure("restic", { "backup", "--quiet", tree }, env) : s_Measure();
        const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
        std::printf("%d files of 1-4 KiB: KVBackup first backup %.0f s (%.1f files/s), peak %.1f MiB [load %.1f]; "
                    "restic backup %.1f s, peak %.1f MiB [load %.1f]; KVBackup's peak %.2f x restic's\n",
            count, seconds, count / seconds, engine.peakMiB, load, resticFirst.seconds, resticFirst.peakMiB, Load(),
            ratio(engine.peakMiB, resticFirst.peakMiB));
        std::fflush(stdout);
    }
}

// The program itself with its window, offscreen, over a first backup of small files at the compare's
// pace: the processor time of its interface thread (the process's first) while the files are stored,
// as a share of one core, with the process's busiest threads beside it.
TEST_F(JourneyBench, WindowThreadDuringAFirstBackup)
{
    const int count = Setting("KV_BENCH_WINDOW_FILES", 3000);
    const int busy = qEnvironmentVariableIntValue("KV_BENCH_BUSY");
    const QString program = m_app + "KVBackup";
    ASSERT_TRUE(::link(KV_BACKUP_PROGRAM, QFile::encodeName(program).constData()) == 0
        || QFile::copy(KV_BACKUP_PROGRAM, program));
    WriteOptions(FullSpeedOptions(true) << R"({"name": "INSTALL_MODE", "description": "", "value": 0})");
    const QString account = QStringLiteral("window@example.org");
    const QString userHome = m_home.Sub("window-home");
    const QString tree = userHome + "/tree/";
    ASSERT_TRUE(m_standin.AddAccount(account, kPassword));
    MakeSmallFiles(tree, count, 4);
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", userHome.toUtf8());
    Seed(account, tree);
    qputenv("HOME", home);
    ASSERT_FALSE(HasFatalFailure());
    C_BusyLoops loops(busy);

    const pid_t client = Spawn(program, {}, { { "HOME", userHome }, { "QT_QPA_PLATFORM", "offscreen" } });
    ASSERT_GT(client, 0);
    // The phase runs from the first reading that finds files stored to the one that finds them all;
    // the service's list is read every 2 s, each reading costing more the longer it is.
    struct s_Reading {
        qint64 ms = -1;
        int stored = 0;
        s_Ticks ticks;
    };
    s_Reading first, last;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer lastReading;
    lastReading.start();
    bool ended = false;
    const bool stored = Until(
        [&] {
            siginfo_t info {};
            ::waitid(P_PID, static_cast<id_t>(client), &info, WEXITED | WNOHANG | WNOWAIT);
            ended = info.si_pid == client;
            if (ended || lastReading.elapsed() < 2000)
                return ended;
            lastReading.restart();
            s_Reading now { clock.elapsed(), Uploaded(account), ProcessTicks(client) };
            if (now.stored > 0 && first.ms < 0)
                first = now;
            else if (now.stored > 0)
                last = now;
            return now.stored >= count;
        },
        count * 100 + 600000);
    const double load = Load();
    ::kill(-client, SIGKILL);
    Reap(client, clock, true);
    EXPECT_TRUE(stored && !ended) << Uploaded(account) << " of " << count;
    ASSERT_GT(last.ms, first.ms);

    const double msPerTick = 1000.0 / ::sysconf(_SC_CLK_TCK);
    const double seconds = (last.ms - first.ms) / 1000.0;
    const auto core = [&](qint64 ticks) { return ticks * msPerTick / 1000.0 / seconds; };
    const QString main = QString::number(client);
    const qint64 window = last.ticks.threads.value(main).second - first.ticks.threads.value(main).second;
    QList<QPair<qint64, QString>> threads;
    for (auto it = last.ticks.threads.constBegin(); it != last.ticks.threads.constEnd(); ++it)
        if (it.key() != main)
            threads.append({ it->second - first.ticks.threads.value(it.key()).second, it->first });
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList busiest;
    for (int i = 0; i < threads.size() && i < 5; ++i)
        busiest << QString("%1 %2").arg(threads.at(i).second).arg(core(threads.at(i).first), 0, 'f', 3);
    std::printf(
        "busy loops started by the bench: %d; KVBackup with its window over %d files of 1-4 KiB\n", busy, count);
    std::printf("window thread %.3f core while %d files were stored in %.1f s (%.1f files/s, ceiling %.0f); the "
                "whole program %.3f core; busiest other threads: %s [load %.1f]\n",
        core(window), last.stored - first.stored, seconds, (last.stored - first.stored) / seconds, Ceiling(),
        core(last.ticks.total - first.ticks.total), qPrintable(busiest.join(", ")), load);
}

// The restore of a backed-up tree below another folder: the small files beside restic restoring them,
// the large ones beside restic and beside openssl decrypting them (the machine's 3DES rate).
TEST_F(JourneyBench, RestoreBesideRestic)
{
    const int smallCount = Setting("KV_BENCH_RESTORE_FILES", 2000);
    const int largeMiB = Setting("KV_BENCH_RESTORE_LARGE_MIB", 40);
    const int busy = qEnvironmentVariableIntValue("KV_BENCH_BUSY");
    const int largeCount = 4;
    const double largeMB = largeCount * largeMiB * 1.048576;
    MakeLargeFiles(largeCount, largeMiB);
    const double smallMB = MakeSmallFiles(smallCount) / 1e6;
    Seed();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_BACKUP_FILE_START,
        CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_RESTORE_FILE_START, CMD_TOOL_RESTORE_FILE_END, CMD_TOOL_RESTORE_ENDED }));
    ASSERT_TRUE(StartCore());
    QElapsedTimer clock;
    clock.start();
    UntilUploaded(largeCount + smallCount, clock);
    ASSERT_TRUE(RunDrained(1));

    C_BusyLoops loops(busy);
    C_RunnableTasks runnable;
    C_PhaseCpu cpu(m_standin.Pid());
    const QString target = m_home.Sub("restored");
    clock.restart();
    ASSERT_TRUE(RestoreBelow(target));
    const double engineAll = clock.elapsed() / 1000.0;
    const double loadEngine = Load();
    const double runnableEngine = runnable.Mean();
    const QString cpuRestore = cpu.PerFile(largeCount + smallCount);
    const QPair<double, double> items = RestoreItemSeconds(quint64(largeMiB) << 20);
    // What is not in a large item belongs to the small ones: their items and the steps between.
    const double engineSmall = engineAll - items.second;
    Shut();
    int restored = 0;
    for (QDirIterator it(target, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++restored;
    EXPECT_EQ(restored, largeCount + smallCount);

    const QMap<QString, QString> env = ResticEnvironment(m_home.Path());
    const bool restic = Measure("restic", { "init", "--quiet" }, env).seconds >= 0
        && Measure("restic", { "backup", "--quiet", m_tree }, env).seconds >= 0;
    const auto resticRestore = [&](const QString& part, const QString& into) {
        return restic ? Measure("restic",
                   { "restore", "latest", "--quiet", "--target", m_home.Sub(into), "--include", m_tree + part }, env)
                      : s_Measure();
    };
    const s_Measure resticSmall = resticRestore("small", "restic-small");
    const s_Measure resticLarge = resticRestore("large", "restic-large");
    const double loadRestic = Load();
    double openssl = 0;
    for (int n = 0; n < largeCount && openssl >= 0; ++n) {
        const QString plain = m_tree + QString("large/l%1.bin").arg(n);
        const QString crypted = m_home.Sub("large.enc");
        const QStringList key = { "-K", "0123456789abcdeffedcba9876543210", "-iv", "3a915ce708b46fd2" };
        if (Measure("openssl", QStringList { "enc", "-e", "-des-ede-cbc", "-in", plain, "-out", crypted } + key).seconds
            < 0)
            openssl = -1;
        const s_Measure one = Measure("openssl",
            QStringList { "enc", "-d", "-des-ede-cbc", "-in", crypted, "-out", m_home.Sub("large.dec") } + key);
        openssl = one.seconds < 0 || openssl < 0 ? -1 : openssl + one.seconds;
    }
    const double loadOpenssl = Load();

    const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    std::printf("busy loops started by the bench: %d; tree: %d files of 1-64 KiB (%.1f MB) and %d files of %d MiB "
                "(%.1f MB)\n",
        busy, smallCount, smallMB, largeCount, largeMiB, largeMB);
    std::printf("restore small files: engine %.2f s (%.1f files/s), restic restore %.2f s (%.1f files/s), restore "
                "%.2f x restic [load %.1f, %.1f runnable, restic at load %.1f]\n",
        engineSmall, ratio(smallCount, engineSmall), resticSmall.seconds, ratio(smallCount, resticSmall.seconds),
        ratio(engineSmall, resticSmall.seconds), loadEngine, runnableEngine, loadRestic);
    std::printf("restore large files: engine %.2f s (%.1f MB/s), restic restore %.2f s (%.1f MB/s), openssl enc -d "
                "-des-ede-cbc %.2f s (%.1f MB/s), engine at %.2f of openssl's MB/s [load %.1f, openssl at load "
                "%.1f]\n",
        items.second, ratio(largeMB, items.second), resticLarge.seconds, ratio(largeMB, resticLarge.seconds), openssl,
        ratio(largeMB, openssl), ratio(openssl, items.second), loadEngine, loadOpenssl);
    std::printf("restore, processor time: %s\n", qPrintable(cpuRestore));
}

// The speed choice on one large file: uploaded and restored in the gentle mode, then again after the
// choice of full speed, with the counters' own figures ("cpu_low" 10 and "cpu_high" 100 by default):
// one pause after every period of 32 KiB chunks.
TEST_F(JourneyBench, SpeedChoiceOnALargeFile)
{
    const qint64 bytes = qint64(Setting("KV_BENCH_SPEED_MB", 50)) * 1000000;
    const int busy = qEnvironmentVariableIntValue("KV_BENCH_BUSY");
    WriteOptions({ R"({"name": "WAIT_BETWEEN_BACKUP", "description": "", "value": 0})" });
    const QString file = m_tree + "speed/large.bin";
    const auto write = [&](char seed) {
        QDir().mkpath(m_tree + "speed");
        QFile out(file);
        QByteArray block(1 << 20, seed);
        bool done = out.open(QIODevice::WriteOnly);
        for (qint64 left = bytes; done && left > 0; left -= block.size())
            done = out.write(block.constData(), qMin<qint64>(left, block.size())) > 0;
        return done;
    };
    ASSERT_TRUE(write('a'));
    Seed();
    EngineRun::Seed({ { "normal_speed", "1" } });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_BACKUP_FILE_START,
        CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_RESTORE_FILE_START, CMD_TOOL_RESTORE_FILE_END, CMD_TOOL_RESTORE_ENDED }));
    C_BusyLoops loops(busy);
    struct s_Mode {
        bool normal;
        double upload = -1;
        double restore = -1;
        double load = -1;
    };
    QList<s_Mode> modes { { true }, { false } };
    for (int m = 0; m < modes.size(); ++m) {
        s_Mode& mode = modes[m];
        if (m == 0) {
            ASSERT_TRUE(StartCore());
        } else {
            // As the Conf behaviour stores the user's choice.
            GetAppCenter()->SetConf("normal_speed", "0", KVCONF_LOCAL);
            GetAppCenter()->SaveConf(false);
            ASSERT_TRUE(write('b'));
            BackupNow();
        }
        QElapsedTimer clock;
        clock.start();
        UntilUploaded(m + 1, clock);
        // The file keeps its identifier: its last start and end are those of this upload.
        mode.upload = ItemSeconds().value(ItemSeconds().size() - 1, -1);
        ASSERT_TRUE(RunDrained(m + 1));
        clock.restart();
        ASSERT_TRUE(RestoreBelow(m_home.Sub(QString("restored%1").arg(m))));
        mode.restore = clock.elapsed() / 1000.0;
        mode.load = Load();
    }
    const int storedLow = int(KVStrToInt(GetAppCenter()->GetConf("cpu_low")));
    const int storedHigh = int(KVStrToInt(GetAppCenter()->GetConf("cpu_high")));
    const int low = storedLow ? storedLow : 10;
    const int high = storedHigh ? storedHigh : 100;
    Shut();
    const double chunk = 32768;
    std::printf("busy loops started by the bench: %d; one file of %.0f MB, cpu_low %d, cpu_high %d\n", busy,
        bytes / 1e6, low, high);
    for (const s_Mode& mode : qAsConst(modes)) {
        const int period = C_KVSlowDown::Period(1, mode.normal ? low : high);
        const int pause = C_KVSlowDown::Pause(40, low);
        const double counted = pause > 0 ? chunk * period / (pause / 1000.0) / 1e6 : 0;
        std::printf("%s: upload %.1f s (%.3f MB/s), restore %.1f s (%.3f MB/s); the counters allow %.3f MB/s "
                    "(a pause of %d ms every %d chunks of 32 KiB) [load %.1f]\n",
            mode.normal ? "gentle mode (normal_speed 1)" : "full speed (normal_speed 0, Use more computer resources)",
            mode.upload, bytes / 1e6 / mode.upload, mode.restore, bytes / 1e6 / mode.restore, counted, pause, period,
            mode.load);
    }
}

// The engine and the watcher daemon at rest after a first backup: the processor time of each over
// KV_BENCH_IDLE_S seconds with no change at all, then while another program writes
// KV_BENCH_EVENT_RATE new files a second in a folder of HOME outside the selection.
TEST_F(JourneyBench, IdleCostOfEngineAndDaemon)
{
    const int seconds = Setting("KV_BENCH_IDLE_S", 30);
    const int rate = Setting("KV_BENCH_EVENT_RATE", 200);
    const int busy = qEnvironmentVariableIntValue("KV_BENCH_BUSY");
    // No run follows the first at once: the engine waits for the next as the product does.
    WriteOptions(FullSpeedOptions(false));
    const QString pipes = m_home.Sub("pipes/KVFSWatcher");
    const QString previousPipes = C_KVDirectoryWatcher::GetPipeFolder();
    C_KVDirectoryWatcher::SetPipeFolder(pipes);
    // A copy of its own name: another daemon of the machine is none of this one's business.
    const QString program = m_home.Sub(QString("pipes/kvb%1").arg(::getpid()));
    ASSERT_TRUE(QDir().mkpath(m_home.Sub("pipes")));
    ASSERT_TRUE(QFile::copy(QFileInfo(KV_BACKUP_PROGRAM).path() + "/KVMacFSWatcher", program));
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_home.Path());
    daemon.setProcessEnvironment(environment);
    daemon.start(program, { "--pipe-folder", pipes, "--events", "inotify" });
    ASSERT_TRUE(daemon.waitForStarted(10000));
    C_KVDaemonNamedTable table(static_cast<qint32>(daemon.processId()));
    SetProcessTable(&table);

    MakeSmallFiles(100);
    Seed();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Init(
        { CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_BACKUP_FILE_START, CMD_TOOL_RET_BACKUP_FILE }));
    ASSERT_TRUE(StartCore());
    QElapsedTimer clock;
    clock.start();
    UntilUploaded(100, clock);
    ASSERT_TRUE(RunDrained(1));
    // The exclusion automaton is built once after the start: start-up work, not the cost at rest.
    ASSERT_TRUE(Until(
        [] {
            for (const auto& thread : ProcessTicks(::getpid()).threads)
                if (thread.first == QLatin1String("KVExclusions"))
                    return false;
            return true;
        },
        kLongMs));
    C_BusyLoops loops(busy);

    const double msPerTick = 1000.0 / ::sysconf(_SC_CLK_TCK);
    // The busiest threads of a process over the phase, as shares of a core.
    const auto threads = [&](const s_Ticks& from, const s_Ticks& to) {
        const QList<QPair<qint64, QString>> sorted = BusiestThreads(from, to);
        QStringList parts;
        for (int i = 0; i < sorted.size() && i < 6; ++i)
            parts << QString("%1 %2%")
                         .arg(sorted.at(i).second)
                         .arg(100.0 * sorted.at(i).first * msPerTick / 1000.0 / seconds, 0, 'f', 2);
        return parts.isEmpty() ? QString("none") : parts.join(", ");
    };
    struct s_Phase {
        QString engineThreads;
        double engine = 0;
        double daemon = 0;
        int events = 0;
        int lost = 0;
        double load = 0;
    };
    const auto measure = [&](bool writing) {
        s_Phase phase;
        C_KVReportCapture capture;
        const s_Ticks engineTicks = ProcessTicks(::getpid());
        const qint64 engineFrom = engineTicks.total;
        const qint64 daemonFrom = ProcessTicks(daemon.processId()).total;
        const QString elsewhere = m_home.Sub("elsewhere/");
        QDir().mkpath(elsewhere);
        const pid_t writer = writing ? ::fork() : -1;
        if (writer == 0) {
            for (int n = 0;; ++n) {
                const QByteArray name = QFile::encodeName(elsewhere + QString("f%1").arg(n));
                const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0)
                    ::close(fd);
                ::usleep(static_cast<useconds_t>(1000000 / rate));
            }
        }
        QThread::sleep(static_cast<unsigned long>(seconds));
        if (writer > 0) {
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
        }
        const s_Ticks engineTo = ProcessTicks(::getpid());
        phase.engine = (engineTo.total - engineFrom) * msPerTick / 1000.0;
        phase.engineThreads = threads(engineTicks, engineTo);
        phase.daemon = (ProcessTicks(daemon.processId()).total - daemonFrom) * msPerTick / 1000.0;
        phase.events = writing ? int(QDir(elsewhere).entryList(QDir::Files).size()) : 0;
        for (const C_KVReportCapture::Line& line : capture.Lines())
            phase.lost += line.text.contains("the watcher lost events") ? 1 : 0;
        phase.load = Load();
        QDir(elsewhere).removeRecursively();
        return phase;
    };
    const s_Phase quiet = measure(false);
    const s_Phase stream = measure(true);
    Shut();
    SetProcessTable(nullptr);
    daemon.kill();
    daemon.waitForFinished(10000);
    C_KVDirectoryWatcher::SetPipeFolder(previousPipes);

    const auto share = [&](double cpu) { return 100.0 * cpu / seconds; };
    std::printf(
        "busy loops started by the bench: %d; idle for %d s after a first backup of 100 files\n", busy, seconds);
    std::printf("idle, no change: engine %.2f s of processor time (%.2f%% of a core), daemon %.2f s (%.2f%%), together "
                "%.2f%% of a core [load %.1f]; engine threads: %s\n",
        quiet.engine, share(quiet.engine), quiet.daemon, share(quiet.daemon), share(quiet.engine + quiet.daemon),
        quiet.load, qPrintable(quiet.engineThreads));
    std::printf("idle, %d new files of another program outside the selection (%d a second): engine %.2f s (%.2f%%), "
                "daemon %.2f s (%.2f%%), daemon %.3f ms an event, engine %.3f ms an event, %d lost-events notices "
                "[load %.1f]; engine threads: %s\n",
        stream.events, rate, stream.engine, share(stream.engine), stream.daemon, share(stream.daemon),
        stream.events > 0 ? 1000.0 * stream.daemon / stream.events : 0.0,
        stream.events > 0 ? 1000.0 * stream.engine / stream.events : 0.0, stream.lost, stream.load,
        qPrintable(stream.engineThreads));
}

} // namespace

int main(int argc, char** argv)
{
    // As the client program does.
    mallopt(M_ARENA_MAX, 2);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
