// Backup throughput through the engine: the compare action and the upload worker, both made by the
// engine's factory, against the stand-in on loopback, for one large file and for many 4 KiB files;
// each figure printed beside the standard tool doing the same work in the same run (openssl enc for
// the encryption of the large file, restic backup of the same tree to a local repository).
#include "engine/actions/C_KVActionBackupParallel.h"
#include "engine/actions/C_KVActionCompareParallel.h"

#include "data/C_KVHashIndexer.h"
#include "engine/C_KVBackupClientFactory.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "tests/engine/KVUploadStage.h"
#include "tests/support/KVCommandRecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

using namespace kvupload_test;

// Seconds a program takes, -1 when it cannot run or fails.
double TimeOf(const QString& program, const QStringList& arguments, const QMap<QString, QString>& env = {})
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.constBegin(); it != env.constEnd(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        return -1;
    return clock.elapsed() / 1000.0;
}

class UploadBench : public C_UploadStage
{
protected:
    // Compare and upload of everything scanned; the seconds from the start to the last report, and
    // (when asked) from the first item's start to the last report, without the run's set-up waits.
    double BackUp(int files, double* fromFirstItem = nullptr)
    {
        C_KVActionCompareParallel::m_fileID = 0;
        QDir().mkpath(bkpath());
        Prioritise(Scan(3));
        C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_BACKUP_FILE_START, CMD_TOOL_RET_BACKUP_FILE });
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<C_KVAction> compare(
            static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionCompareParallel()));
        std::unique_ptr<C_KVAction> worker(
            static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionBackupParallel()));
        C_KVCommand compareStart(CMD_ACTION_COMPARE);
        C_KVCommand workerStart(CMD_ACTION_BACKUP);
        workerStart.AddParam(false);
        workerStart.AddParam(static_cast<uint16_t>(KV3DESCBC));
        workerStart.AddParam(true);
        compare->DoAction(&compareStart, nullptr);
        worker->DoAction(&workerStart, nullptr);
        const bool started = recorder.WaitFor(CMD_TOOL_BACKUP_FILE_START, 1, 1800000);
        const qint64 firstItem = clock.elapsed();
        const bool done = recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, files, 1800000);
        const double seconds = clock.elapsed() / 1000.0;
        if (fromFirstItem)
            *fromFirstItem = seconds - firstItem / 1000.0;
        EXPECT_TRUE(started);
        compare->Cancel_old(0);
        compare->wait(60000);
        worker->wait(60000);
        EXPECT_TRUE(done);
        return seconds;
    }
    // The upload worker alone, its queue fed as fast as it takes items (as the compare action would
    // without its fixed wait after each batch of ten): the seconds from the first item's start to the
    // last report.
    double WorkerAlone(int files)
    {
        QDir().mkpath(bkpath());
        const QList<std::shared_ptr<I_KVDataInfo>> records = Scan(3);
        EXPECT_EQ(records.size(), files);
        uint64_t id = 0;
        for (const auto& record : records)
            record->SetApplicationData(QString("3|%1|0").arg(++id));
        C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_BACKUP_FILE_START, CMD_TOOL_RET_BACKUP_FILE });
        std::unique_ptr<C_KVAction> worker(
            static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionBackupParallel()));
        C_KVCommand workerStart(CMD_ACTION_BACKUP);
        workerStart.AddParam(false);
        workerStart.AddParam(static_cast<uint16_t>(KV3DESCBC));
        workerStart.AddParam(true);
        worker->DoAction(&workerStart, nullptr);
        // Adding waits while the queue is full, until the worker takes an item.
        std::thread feeder([&records] {
            for (const auto& record : records)
                if (const auto toBackup = C_KVBackupQueues::GetToBackupContainer())
                    toBackup->Add(record.get());
        });
        EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_FILE_START, 1, 1800000));
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, files, 1800000));
        const double seconds = clock.elapsed() / 1000.0;
        feeder.join();
        C_KVCommand ended(CMD_TOOL_COMPARE_ENDED);
        ended.AddParam(true);
        Bus()->SendCommand(&ended);
        worker->wait(60000);
        return seconds;
    }
    double Restic(const QString& repository)
    {
        const QMap<QString, QString> env = { { "RESTIC_PASSWORD", "bench" }, { "RESTIC_REPOSITORY", repository } };
        if (TimeOf("restic", { "init", "--quiet" }, env) < 0)
            return -1;
        return TimeOf("restic", { "backup", "--quiet", m_tree }, env);
    }
};

TEST_F(UploadBench, LargeFile)
{
    const int mib = 64;
    MakeFile("large.bin", QByteArray(mib << 20, 'L'));
    double upload = 0;
    const double engine = BackUp(1, &upload);
    const double openssl = TimeOf("openssl",
        { "enc", "-e", "-des-ede-cbc", "-K", "0123456789abcdeffedcba9876543210", "-iv", "3a915ce708b46fd2", "-in",
            T("large.bin"), "-out", m_home.Sub("large.enc") });
    std::printf("large file %d MiB: engine run %.2f s (%.1f MiB/s, ratio %.2f of openssl), of which the file's "
                "upload %.2f s (%.1f MiB/s, ratio %.2f of openssl); openssl enc -des-ede-cbc %.2f s (%.1f MiB/s)\n",
        mib, engine, mib / engine, openssl > 0 ? openssl / engine : 0.0, upload, mib / upload,
        openssl > 0 ? openssl / upload : 0.0, openssl, openssl > 0 ? mib / openssl : 0.0);
}

TEST_F(UploadBench, SmallFiles)
{
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        MakeFile(QString("d%1/f%2.dat").arg(i / 100).arg(i), QByteArray(4096, char('a' + i % 26)));
    double uploads = 0;
    const double engine = BackUp(count, &uploads);
    const double restic = Restic(m_home.Sub("restic-repo"));
    std::printf("%d files of 4 KiB: engine run %.2f s (%.0f files/s), from the first item %.2f s (%.0f files/s); "
                "restic backup %.2f s (%.0f files/s)\n",
        count, engine, count / engine, uploads, count / uploads, restic, restic > 0 ? count / restic : 0.0);
}

TEST_F(UploadBench, SmallFilesWorkerAlone)
{
    const int count = 1000;
    for (int i = 0; i < count; ++i)
        MakeFile(QString("d%1/f%2.dat").arg(i / 100).arg(i), QByteArray(4096, char('a' + i % 26)));
    const double worker = WorkerAlone(count);
    const double restic = Restic(m_home.Sub("restic-repo"));
    std::printf("%d files of 4 KiB, upload worker alone: from the first item %.2f s (%.0f files/s); restic backup "
                "%.2f s (%.0f files/s)\n",
        count, worker, count / worker, restic, restic > 0 ? count / restic : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
