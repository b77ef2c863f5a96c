// The backup run over the real scanner, meta vault, local disk, selection model and queues, with small
// actions in place of the compare and the upload worker: the queues fill in priority order, an
// interrupted upload comes first, a cancel keeps what the queues hold, smart or full as the settings and
// the watcher say, and a run killed mid-scan resumes where it was.
#include "tests/engine/tst_backuprunkit.h"

#include "core/ValueList.h"
#include "data/C_KVDataFileInfo.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/actions/C_KVBackupPriority.h"
#include "foundation/KVFileUtils.h"
#include "platform/I_KVProcessTable.h"
#include "tests/support/KVReportCapture.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

using kvbackup::kLongWaitMs;

const QList<uint32_t> kWatched = { CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED, CMD_TOOL_WATCH_SELECTION,
    CMD_TOOL_BACKUP_STEP, CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_NOTHING_SELECTED, CMD_ACTION_CALCULATE, CMD_ACTION_PURGE,
    CMD_TOOL_SCHEDULE_NEXT, CMD_TOOL_UNCANCEL, CMD_TOOL_CANCEL_ALL };

const char* const kChildMode = "KV_BACKUPRUN_CHILD";
const char* const kChildResults = "KV_BACKUPRUN_RESULTS";

QString Stamp(const QDateTime& when)
{
    return when.toString("yyyy-MM-dd hh:mm:ss");
}

// The priority a file of the tree gets as it is on the disk.
uint64_t PriorityOf(const QString& name)
{
    const QFileInfo info(name);
    C_KVDataFileInfo record(name, 100000, "-");
    record.SetSize(static_cast<uint64_t>(info.size()));
    record.SetDateLastModif(Stamp(info.lastModified()));
    return C_KVBackupPriority().Evaluate(&record);
}

// A process table holding the watcher daemon.
class C_WatcherRunning : public I_KVProcessTable
{
public:
    bool Read(QVector<s_Entry>& entries, int&) const override
    {
        entries = { { 1, "systemd" }, { 4242, "KVMacFSWatcher" } };
        return true;
    }
    int NameLength() const override { return 15; }
};

// One run, started as the dispatcher would.
class C_Run
{
public:
    explicit C_Run(bool cleanUp = false)
    {
        if (cleanUp)
            m_start.AddParam(true);
    }
    void Start() { action->DoAction(&m_start, nullptr); }
    bool WaitEnd()
    {
        return kvtest::WaitUntil([&] { return action->isFinished(); }, kLongWaitMs);
    }
    std::unique_ptr<C_KVActionMultiBackupParallel> action = std::make_unique<C_KVActionMultiBackupParallel>();

private:
    C_KVCommand m_start { CMD_ACTION_MULTI_BACKUP };
};

class BackupRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(m_stage.Start());
        ASSERT_TRUE(m_stage.Choose({ m_tree }));
        GetAppCenter()->SetConfValue("auto_start", "0", 3);
        m_recorder = std::make_unique<C_KVCommandRecorder>(kvbackup::Bus(), kWatched);
    }
    void TearDown() override
    {
        m_recorder.reset();
        SetProcessTable(nullptr);
        m_stage.Stop();
    }
    // Files of the tree: small and large, pictures, documents and others, new and old.
    QStringList MakeTree()
    {
        QStringList names;
        const QDateTime old = QDateTime::currentDateTime().addDays(-60);
        for (int folder = 0; folder < 3; ++folder) {
            for (int i = 0; i < 8; ++i) {
                const char* extension = i % 3 == 0 ? "jpg" : i % 3 == 1 ? "doc" : "zzz";
                const QString name = m_tree + QString("d%1/f%2.%3").arg(folder).arg(i).arg(extension);
                const QByteArray bytes(i % 2 ? 2 << 20 : 100, 'x');
                EXPECT_TRUE(kvbackup::MakeFile(name, bytes));
                if (i % 4 == 3) {
                    QFile file(name);
                    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
                    EXPECT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
                }
                names << name;
            }
        }
        return names;
    }
    QString StepFile() const { return m_stage.Recovery() + "BackupStep"; }

    C_KVTempHome m_home;
    kvbackup::C_RunStage m_stage;
    QString m_tree;
    std::unique_ptr<C_KVCommandRecorder> m_recorder;
};

TEST_F(BackupRun, AFullRunQueuesEveryFileInPriorityOrderInterruptedUploadFirstAndEndsAllDone)
{
    const QStringList files = MakeTree();
    // An upload cut off in an earlier run, of a file of low priority, with what the compare appended.
    const QString interrupted = m_tree + "d2/f7.doc";
    C_KVDataFileInfo record(interrupted, 100000, "4|77|1");
    record.SetSize(2 << 20);
    record.SetDateLastModif(Stamp(QFileInfo(interrupted).lastModified()));
    // The engine's manager asks the backup strategy itself whether the item is still wanted.
    C_KVCurrentUploadManager* manager = m_stage.Core().GetCurrentUploadManager();
    manager->SetCurrentUpload(record.Serialize());
    manager->SetCurrentUploadMode(KVCURRENTUPLOAD_SELECTION_CHANGED);

    {
        kvbackup::C_Pipeline pipeline;
        pipeline.compare.hold = true;
        C_Run run;
        EXPECT_EQ(run.action->GetActionName(), "C_KVActionMultiBackup||");
        run.Start();
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_SCAN_PHASE_DONE, 1, kLongWaitMs));
        // Everything found waits in the priority queue; then the compare takes it.
        ASSERT_TRUE(kvtest::WaitUntil([&] {
            const auto scan = C_KVBackupQueues::GetScanContainer();
            return scan && scan->count() == 0 && C_KVBackupQueues::GetToBackupPriority()->count() == files.size() + 1;
        }));
        EXPECT_EQ(m_stage.Core().GetCurrentUploadManager()->GetCurrentUpload(), record.Serialize());
        pipeline.compare.hold = false;
        ASSERT_TRUE(kvtest::WaitUntil([&] { return pipeline.compare.Names().size() == files.size() + 1; }));

        const QStringList taken = pipeline.compare.Names();
        EXPECT_EQ(taken.first(), interrupted);
        QStringList rest = taken.mid(1);
        for (int i = 1; i < rest.size(); ++i)
            EXPECT_GE(PriorityOf(rest[i - 1]), PriorityOf(rest[i]))
                << rest[i - 1].toStdString() << " before " << rest[i].toStdString();
        rest.sort();
        QStringList sorted = files;
        sorted.sort();
        EXPECT_EQ(rest, sorted);

        // The compare ends, then the upload worker, with everything done: the run ends.
        pipeline.compare.finish = true;
        ASSERT_TRUE(run.WaitEnd());
        EXPECT_TRUE(kvtest::WaitUntil([&] { return pipeline.AllEnded(); }));
        EXPECT_EQ(m_recorder->Count(CMD_TOOL_BACKUP_ENDED), 0);
    }
    ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_BACKUP_ENDED, 1));
    EXPECT_EQ(m_recorder->Sequence({ CMD_TOOL_BACKUP_STARTED, CMD_TOOL_WATCH_SELECTION, CMD_TOOL_BACKUP_STEP,
                  CMD_TOOL_SCAN_PHASE_DONE, CMD_ACTION_CALCULATE, CMD_TOOL_BACKUP_ENDED }),
        (std::vector<uint32_t> { CMD_TOOL_BACKUP_STARTED, CMD_TOOL_WATCH_SELECTION, CMD_TOOL_BACKUP_STEP,
            CMD_TOOL_SCAN_PHASE_DONE, CMD_ACTION_CALCULATE, CMD_TOOL_BACKUP_ENDED }));
    EXPECT_EQ(m_recorder->Received(CMD_TOOL_BACKUP_STEP).first().numbers, QVector<uint64_t> { 15 });
    bool flag = true;
    ASSERT_TRUE(m_recorder->First(CMD_ACTION_CALCULATE)->GetParam(0, &flag));
    EXPECT_FALSE(flag);
    // The purge is started once by the run, beside the scan.
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_PURGE), 1);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_CANCEL_ALL), 0);
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_SCHEDULE_NEXT), 0);
    // A full scan ended: its date; everything done: the next run starts from nothing.
    const QDateTime last = QDateTime::fromString(GetAppCenter()->GetConf("last_scan_end"), "yyyy-MM-dd hh:mm:ss");
    EXPECT_LE(qAbs(last.secsTo(QDateTime::currentDateTime())), 120);
    EXPECT_FALSE(QFileInfo::exists(m_stage.Recovery()));
    EXPECT_EQ(manager->GetCurrentUploadMode(), KVCURRENTUPLOAD_SELECTION_CHANGED);
}

// A cancel ends the run with the queue files whole; a run that finds "allScan" = "1" does not scan again
// and takes up what the queues kept, each record once.
TEST_F(BackupRun, ACancelKeepsTheQueuedRecordsForTheNextRunWhichDoesNotScanAgain)
{
    const QStringList files = MakeTree();
    {
        kvbackup::C_Pipeline pipeline;
        pipeline.compare.hold = true;
        C_Run run;
        run.Start();
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_SCAN_PHASE_DONE, 1, kLongWaitMs));
        ASSERT_TRUE(
            kvtest::WaitUntil([&] { return C_KVBackupQueues::GetToBackupPriority()->count() == files.size(); }));
        kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
        ASSERT_TRUE(run.WaitEnd());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return pipeline.AllEnded(); }));
        EXPECT_TRUE(pipeline.compare.Names().isEmpty());
    }
    EXPECT_EQ(m_recorder->Count(CMD_ACTION_CALCULATE), 0);
    EXPECT_TRUE(m_recorder->WaitFor(CMD_TOOL_UNCANCEL, 2));
    EXPECT_TRUE(QFileInfo::exists(m_stage.Recovery()));
    // The whole strategy was walked: no resume record is left.
    EXPECT_FALSE(QFileInfo::exists(StepFile()));
    {
        C_KVDataPriorityQueue kept(m_stage.Recovery() + "BackupPriorityQueue", nullptr, 16384, true, true);
        EXPECT_EQ(kept.count(), files.size());
    }

    ValueList step(StepFile());
    step["scanStep"] = "0";
    step["allScan"] = "1";
    ASSERT_TRUE(step.Save(true, 3));
    m_recorder->Clear();
    {
        kvbackup::C_Pipeline pipeline;
        C_Run run;
        QElapsedTimer clock;
        clock.start();
        run.Start();
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_SCAN_PHASE_DONE, 1, kLongWaitMs));
        EXPECT_GE(clock.elapsed(), 1000);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return pipeline.compare.Names().size() == files.size(); }));
        QStringList taken = pipeline.compare.Names();
        taken.sort();
        QStringList sorted = files;
        sorted.sort();
        EXPECT_EQ(taken, sorted);
        kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
        ASSERT_TRUE(run.WaitEnd());
        EXPECT_EQ(pipeline.compare.Names().size(), files.size());
    }
}

TEST_F(BackupRun, SmartOnlyWithAutoStartARecentFullScanAndTheWatcherRunning)
{
    const QDate today(2026, 6, 15);
    const struct {
        const char* autoStart;
        QString last;
        bool smart;
    } cases[] = {
        { "0", Stamp(QDateTime(today.addDays(-1), QTime(12, 0))), false },
        { "1", "", false },
        { "1", Stamp(QDateTime(today.addDays(-9), QTime(0, 0, 1))), true },
        { "1", Stamp(QDateTime(today.addDays(-10), QTime(23, 59, 59))), false },
        { "1", Stamp(QDateTime(today.addDays(3), QTime(8, 0))), true },
        { "1", "not a date", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last.toStdString());
        EXPECT_EQ(C_KVActionMultiBackupParallel::SmartScanAllowed(c.autoStart, c.last, today), c.smart);
    }

    // Allowed, with the watcher: the disk is left to the notices, which are served.
    const QStringList files = MakeTree();
    const QString last = Stamp(QDateTime::currentDateTime().addDays(-2));
    GetAppCenter()->SetConfValue("auto_start", "1", 3);
    GetAppCenter()->SetConfValue("last_scan_end", last, 3);
    C_WatcherRunning watcher;
    SetProcessTable(&watcher);
    {
        kvbackup::C_Pipeline pipeline;
        C_Run run;
        run.Start();
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_SCAN_PHASE_DONE, 1, kLongWaitMs));
        ASSERT_TRUE(kvtest::WaitUntil([&] {
            C_KVCommand notice(CMD_TOOL_FILE_CHANGED);
            notice.AddParam(uint16_t(16));
            C_KVDataFileInfo changed(files.first(), 100000, "-");
            notice.AddParam(static_cast<const I_KVSerialize*>(&changed));
            kvbackup::Bus()->SendCommand(&notice);
            return kvtest::WaitUntil([&] { return !pipeline.compare.Names().isEmpty(); }, 500);
        }));
        EXPECT_EQ(pipeline.compare.Names(), QStringList { files.first() });
        kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
        ASSERT_TRUE(run.WaitEnd());
    }
    EXPECT_EQ(GetAppCenter()->GetConf("last_scan_end"), last);
    EXPECT_FALSE(QFileInfo::exists(StepFile()));

    // Allowed, without the watcher: said so, and a full scan, whose end is noted.
    SetProcessTable(nullptr);
    C_KVReportCapture report;
    m_recorder->Clear();
    {
        kvbackup::C_Pipeline pipeline;
        C_Run run;
        run.Start();
        ASSERT_TRUE(m_recorder->WaitFor(CMD_TOOL_SCAN_PHASE_DONE, 1, kLongWaitMs));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return pipeline.compare.Names().size() >= files.size(); }));
        kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
        ASSERT_TRUE(run.WaitEnd());
    }
    EXPECT_TRUE(report.Contains("C_KVActionMultiBackupParallel::launchMultiBackup() > SMART_SCAN is defined but "
                                "KVMacFSWatcher is not running, realtime notification disabled"));
    EXPECT_NE(GetAppCenter()->GetConf("last_scan_end"), last);
}

TEST_F(BackupRun, NothingSelectedEndsTheRunAtOnce)
{
    DeleteBackupSelection();
    kvbackup::C_Pipeline pipeline;
    C_Run run;
    run.Start();
    ASSERT_TRUE(run.WaitEnd());
    EXPECT_TRUE(m_recorder->WaitFor(CMD_TOOL_NOTHING_SELECTED, 1));
    EXPECT_EQ(m_recorder->Count(CMD_TOOL_WATCH_SELECTION), 0);
    EXPECT_EQ(pipeline.Count(CMD_ACTION_COMPARE), 0);
    run.action.reset();
    EXPECT_TRUE(m_recorder->WaitFor(CMD_TOOL_BACKUP_ENDED, 1));
}

// The folder part of a file's name, with its final "/".
QString FolderOf(const QString& name)
{
    return name.left(name.lastIndexOf('/') + 1);
}

// The child of the kill test: a run over the tree of the HOME it is given, every record the compare
// takes written to the results file. "pause": pauses the scanner once 200 records were taken, waits
// for the pipeline to drain and says so (the test kills it); "drained": the same after the scan phase;
// "finish": lets the run end with everything done.
TEST(BackupRunChild, Run)
{
    const QByteArray mode = qgetenv(kChildMode);
    if (mode.isEmpty())
        GTEST_SKIP() << "only as the child of the kill test";
    const int out = ::open(qgetenv(kChildResults).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(out, 0);
    kvbackup::C_RunStage stage;
    ASSERT_TRUE(stage.Start());
    ASSERT_TRUE(stage.Choose({ QDir::homePath() + "/tree/" }));
    GetAppCenter()->SetConfValue("auto_start", "0", 3);
    C_KVCommandRecorder recorder(kvbackup::Bus(), { CMD_TOOL_SCAN_PHASE_DONE });
    {
        kvbackup::C_Pipeline pipeline;
        pipeline.compare.onTake = [out](const QString& name) {
            // One write per record: what the kernel took survives the kill.
            const QByteArray line = QFile::encodeName(name) + '\n';
            if (::write(out, line.constData(), static_cast<size_t>(line.size())) != line.size())
                ::_exit(4);
        };
        C_Run run;
        run.Start();
        // Drained: nothing waits in the queues or in a mover's hands for a while.
        auto drained = [&] {
            int stable = 0;
            int last = -1;
            return kvtest::WaitUntil(
                [&] {
                    const auto scan = C_KVBackupQueues::GetScanContainer();
                    const auto priority = C_KVBackupQueues::GetToBackupPriority();
                    const int taken = pipeline.compare.Names().size();
                    const bool empty = scan && priority && scan->count() == 0 && priority->count() == 0;
                    stable = empty && taken == last ? stable + 1 : 0;
                    last = taken;
                    QThread::msleep(100);
                    return stable >= 10;
                },
                kLongWaitMs);
        };
        if (mode == "pause") {
            ASSERT_TRUE(kvtest::WaitUntil([&] { return pipeline.compare.Names().size() >= 200; }, kLongWaitMs));
            run.action->Pause();
            ASSERT_TRUE(drained());
        } else {
            ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_SCAN_PHASE_DONE, 1, kLongWaitMs));
            ASSERT_TRUE(drained());
        }
        if (mode != "finish") {
            ::printf("DRAINED\n");
            ::fflush(stdout);
            for (;;)
                QThread::sleep(1);
        }
        pipeline.compare.finish = true;
        ASSERT_TRUE(run.WaitEnd());
    }
    ::close(out);
}

TEST(BackupRunKill, AKilledRunResumesItsScanAndFindsEveryFile)
{
    C_KVTempHome home("/dev/shm");
    const QString tree = home.Sub("tree/");
    QSet<QString> expected;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 20; ++k) {
                const QString name = tree + QString("d%1/e%2/f%3.txt").arg(i).arg(j).arg(k, 2, 10, QChar('0'));
                ASSERT_TRUE(kvbackup::MakeFile(name));
                expected.insert(name);
            }
        }
    }
    const QString resultsPath = home.Sub("results.txt");
    QFile results(resultsPath);
    auto runChild = [&](const QByteArray& mode) {
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({ "--gtest_filter=BackupRunChild.Run" });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildMode, mode);
        env.insert(kChildResults, resultsPath);
        env.insert("HOME", home.Path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start();
        EXPECT_TRUE(child.waitForStarted());
        QByteArray output;
        const bool killed = mode != "finish";
        kvtest::WaitUntil(
            [&] {
                child.waitForReadyRead(10);
                output += child.readAll();
                return (killed && output.contains("DRAINED")) || child.state() == QProcess::NotRunning;
            },
            4 * kLongWaitMs);
        if (killed) {
            EXPECT_TRUE(output.contains("DRAINED")) << output.toStdString();
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        }
        if (child.state() != QProcess::NotRunning) {
            EXPECT_TRUE(child.waitForFinished(60000));
        }
        if (killed) {
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        }
        QStringList lines;
        if (results.isOpen() || results.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = results.readAll();
            for (const QByteArray& line : bytes.split('\n')) {
                if (!line.isEmpty())
                    lines << QFile::decodeName(line);
            }
        }
        return lines;
    };
    auto recoveryFile = [&](const QString& name) {
        QDirIterator it(home.Path(), { name }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };

    const QStringList first = runChild("pause");
    ASSERT_FALSE(HasFailure());
    ASSERT_GE(first.size(), 200);
    ASSERT_LT(first.size(), expected.size());
    QString saved;
    {
        // The resume point the killed run left.
        kvscan::C_ScanStage stage;
        ASSERT_TRUE(stage.Start(false));
        ValueList resume(stage.RecoveryFile());
        ASSERT_TRUE(resume.Load(true));
        ASSERT_TRUE(resume.Exists("100000"));
        saved = resume["100000"];
    }
    ASSERT_TRUE(saved.startsWith(tree)) << saved.toStdString();

    const QStringList second = runChild("drained");
    ASSERT_FALSE(HasFailure());
    const QSet<QString> before(first.begin(), first.end());
    int again = 0;
    for (const QString& name : second) {
        if (!before.contains(name))
            continue;
        ++again;
        // Only what lies in the folder being walked at the kill, or in the files of its parents (walked
        // after their subfolders), may come again.
        EXPECT_TRUE(name.startsWith(saved) || saved.startsWith(FolderOf(name)))
            << name.toStdString() << " again, resume point " << saved.toStdString();
    }
    EXPECT_LT(again, 40);
    QSet<QString> seen(first.begin(), first.end());
    seen.unite(QSet<QString>(second.begin(), second.end()));
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(seen == expected);
    EXPECT_EQ(first.size() + second.size() - again, expected.size());

    // Killed after the whole strategy was walked: the next run does not walk it again.
    const QString step = recoveryFile("BackupStep");
    ASSERT_FALSE(step.isEmpty());
    const QStringList third = runChild("finish");
    EXPECT_TRUE(third.isEmpty()) << third.size();
    EXPECT_TRUE(recoveryFile("BackupStep").isEmpty());
}

} // namespace
