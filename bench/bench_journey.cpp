// A first backup and an unchanged rescan of one tree by the whole engine against the stand-in on
// loopback, beside restic backing up the same tree to a local repository twice and openssl enc
// encrypting the large files, all in the same run: files per second, MB/s, wall time and peak memory
// of each, and the ratios. KV_BENCH_FILES and KV_BENCH_LARGE_MIB scale the tree down for a quick run.
#include "core/command/I_KVScheduler.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVHashIndexer.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"
#include "service/C_KVServer.h"
#include "service/KVServiceAccess.h"
#include "tests/engine/KVEngineRunKit.h"
#include "tests/journey/KVJourneyKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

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

s_Measure Measure(const QString& program, const QStringList& arguments, const QMap<QString, QString>& env = {})
{
    s_Measure measure;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return measure;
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
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return measure;
    int status = 0;
    struct rusage usage {
    };
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return measure;
    measure.seconds = clock.elapsed() / 1000.0;
    measure.peakMiB = usage.ru_maxrss / 1024.0;
    return measure;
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

    // Files of 1 to 64 KiB in folders of a hundred, with contents of their own.
    qint64 MakeSmallFiles(int count)
    {
        qint64 bytes = 0;
        quint32 seed = 12345;
        for (int i = 0; i < count; ++i) {
            seed = seed * 1103515245 + 12345;
            const int size = 1024 + int((seed >> 8) % (63 * 1024));
            QByteArray content(size, char('a' + i % 26));
            content.replace(0, 16, QByteArray::number(i).leftJustified(16, '.'));
            EXPECT_TRUE(kvcentre::WriteFile(m_tree + QString("small/d%1/f%2.dat").arg(i / 100).arg(i), content));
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
    void Seed()
    {
        C_KVDataLoginInfo login(kLogin, kPassword);
        C_KVDataBackupInfo backup;
        backup.m_name = QStringLiteral("Bench");
        login.SetBackupInfo(&backup);
        EngineRun::Seed({ { "LoginInfo", login.Serialize() }, { "send_crypted", "KV3DESCBC" }, { "normal_speed", "0" },
            { "upload_type0", "1" } });
        kvjourney::MakeSetAndChoose(login, m_standin.BaseUrl(), m_app, m_tree, false);
    }

    int Uploaded()
    {
        int total = -1;
        m_standin.Uploads(kLogin, &total);
        return total;
    }
    // The uploads the engine reported as done since it started.
    int EngineUploaded() const { return kvtest::UploadsReported(*m_recorder); }
    // Seconds until the engine reported this many uploads, which the stand-in then counts. The
    // engine's reports are watched rather than the stand-in's list, whose every reading costs both
    // processes more the longer it grows and would slow the run it measures.
    double UntilUploaded(int total, const QElapsedTimer& clock)
    {
        const bool reached = kvtest::WaitUntil(
            [&] { return m_recorder->Count(CMD_TOOL_RET_BACKUP_FILE) >= total && EngineUploaded() >= total; }, kLongMs);
        const double seconds = clock.elapsed() / 1000.0;
        EXPECT_TRUE(reached) << EngineUploaded() << " of " << total << " reported";
        EXPECT_GE(Uploaded(), total);
        return seconds;
    }
    bool Seen(uint32_t id, int count)
    {
        return kvtest::WaitUntil([&] { return m_recorder->Count(id) >= count; }, kLongMs);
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
        return kvtest::WaitUntil(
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

    QString m_tree;
};

TEST_F(JourneyBench, FirstBackupAndUnchangedRescanBesideRestic)
{
    const int smallCount = Setting("KV_BENCH_FILES", 10000);
    const int largeMiB = Setting("KV_BENCH_LARGE_MIB", 64);
    const int largeCount = 4;
    const double largeMB = largeCount * largeMiB * 1.048576;
    const qint64 largeBytes = MakeLargeFiles(largeCount, largeMiB);
    Seed();
    ASSERT_FALSE(HasFatalFailure());

    // The engine: first the large files alone (encryption is the limit), then the small ones, then
    // the same tree unchanged.
    ResetPeak();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END, CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_RET_BACKUP_FILE }));
    ASSERT_TRUE(StartCore());
    const double engineLarge = UntilUploaded(largeCount, clock);
    ASSERT_TRUE(Seen(CMD_TOOL_SCAN_PHASE_DONE, 1));
    const qint64 smallBytes = MakeSmallFiles(smallCount);
    const double smallMB = smallBytes / 1e6;
    clock.restart();
    BackupNow();
    const double engineSmall = UntilUploaded(largeCount + smallCount, clock);
    const double engineFirstPeak = PeakMiB();
    ASSERT_TRUE(RunDrained(2));
    ResetPeak();
    clock.restart();
    BackupNow();
    ASSERT_TRUE(RunDrained(3));
    const double engineRescan = clock.elapsed() / 1000.0;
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
    QFile::remove(m_home.Sub("large.enc"));
    const QMap<QString, QString> env = { { "RESTIC_PASSWORD", "bench" },
        { "RESTIC_REPOSITORY", m_home.Sub("restic-repo") }, { "RESTIC_CACHE_DIR", m_home.Sub("restic-cache") } };
    const bool restic = Measure("restic", { "init", "--quiet" }, env).seconds >= 0;
    const s_Measure resticFirst = restic ? Measure("restic", { "backup", "--quiet", m_tree }, env) : s_Measure();
    const s_Measure resticRescan = restic ? Measure("restic", { "backup", "--quiet", m_tree }, env) : s_Measure();

    const int files = largeCount + smallCount;
    const double totalMB = largeMB + smallMB;
    const double engineFirst = engineLarge + engineSmall;
    const auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    std::printf("tree: %d files of 1-64 KiB (%.1f MB) and %d files of %d MiB (%.1f MB)\n", smallCount, smallMB,
        largeCount, largeMiB, largeMB);
    std::printf("large files: engine %.2f s (%.1f MB/s), openssl enc -des-ede-cbc %.2f s (%.1f MB/s), "
                "engine at %.2f of openssl's MB/s\n",
        engineLarge, largeMB / engineLarge, openssl, openssl > 0 ? largeMB / openssl : 0.0,
        ratio(openssl, engineLarge));
    std::printf("small files: engine %.2f s (%.0f files/s, %.1f MB/s)\n", engineSmall, smallCount / engineSmall,
        smallMB / engineSmall);
    std::printf("first backup: engine %.2f s (%.0f files/s, %.1f MB/s, peak %.0f MiB), restic backup %.2f s "
                "(%.0f files/s, %.1f MB/s, peak %.0f MiB), engine time %.2f x restic's\n",
        engineFirst, files / engineFirst, totalMB / engineFirst, engineFirstPeak, resticFirst.seconds,
        ratio(files, resticFirst.seconds), ratio(totalMB, resticFirst.seconds), resticFirst.peakMiB,
        ratio(engineFirst, resticFirst.seconds));
    std::printf("unchanged rescan: engine %.2f s (%.0f files/s, peak %.0f MiB, %d uploads), restic backup %.2f s "
                "(%.0f files/s, peak %.0f MiB), engine time %.2f x restic's\n",
        engineRescan, files / engineRescan, engineRescanPeak, uploadsAfterRescan - files, resticRescan.seconds,
        ratio(files, resticRescan.seconds), resticRescan.peakMiB, ratio(engineRescan, resticRescan.seconds));
    (void)largeBytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
