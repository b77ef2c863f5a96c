// The move from the backup run's scan queue into its priority queue: by batches, in arrival order, with
// pause, resume and cancel from the bus, and without dropping a record it took when a cancel comes.
#include "tests/engine/tst_backuprunkit.h"

#include "data/C_KVDataFileInfo.h"
#include "data/I_KVPriority.h"

#include <QMutex>
#include <QVector>
#include <gtest/gtest.h>

namespace {

// Notes, for every record the priority queue evaluates (in the order they enter it), its name and how
// many records the scan queue still held at that moment; every record gets priority 0.
class C_RecordingPriority : public I_KVPriority
{
public:
    struct s_Log {
        QMutex mutex;
        QStringList names;
        QList<int> scanLeft;
    };
    explicit C_RecordingPriority(std::shared_ptr<s_Log> log)
        : m_log(std::move(log))
    {
    }
    uint64_t Evaluate(const I_KVDataInfo* record) const override
    {
        const auto scan = C_KVBackupQueues::GetScanContainer();
        QMutexLocker locker(&m_log->mutex);
        m_log->names << record->GetID();
        m_log->scanLeft << (scan ? scan->count() : -1);
        return 0;
    }
    I_KVPriority* Clone() const override { return new C_RecordingPriority(m_log); }

private:
    std::shared_ptr<s_Log> m_log;
};

QString Name(int i)
{
    return QString("/t/f%1.txt").arg(i, 5, 10, QChar('0'));
}

class ScanToPriority : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stage.Start(false));
        m_scheduler = std::make_unique<kvtest::C_TestScheduler>(kvbackup::Bus());
        m_log = std::make_shared<C_RecordingPriority::s_Log>();
        C_RecordingPriority source(m_log);
        const QString folder = GetAppCenter()->GetRecoveryPath();
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(C_KVBackupQueues::CreateScanContainer(folder));
        ASSERT_TRUE(C_KVBackupQueues::CreateBackupPriority(folder, &source));
    }
    void TearDown() override
    {
        m_action.Cancel_old(0);
        m_action.wait();
        C_KVBackupQueues::DeleteScanContainer();
        C_KVBackupQueues::DeleteBackupPriority();
        m_scheduler.reset();
        m_stage.Stop();
    }
    void Fill(int from, int to)
    {
        const auto scan = C_KVBackupQueues::GetScanContainer();
        for (int i = from; i < to; ++i)
            ASSERT_TRUE(scan->Enqueue(std::make_unique<C_KVDataFileInfo>(Name(i), 100000, "-").get()));
    }
    int Moved()
    {
        QMutexLocker locker(&m_log->mutex);
        return m_log->names.size();
    }
    int InPriority() { return C_KVBackupQueues::GetToBackupPriority()->count(); }
    void Start() { m_action.DoAction(&m_start, nullptr); }

    C_KVTempHome m_home;
    kvscan::C_ScanStage m_stage;
    std::unique_ptr<kvtest::C_TestScheduler> m_scheduler;
    std::shared_ptr<C_RecordingPriority::s_Log> m_log;
    C_KVCommand m_start { CMD_ACTION_SCAN_TO_PRIORITY };
    C_KVScanToPriority m_action;
};

TEST_F(ScanToPriority, MovesInBatchesOfAThousandInArrivalOrder)
{
    EXPECT_EQ(m_action.GetActionName(), "C_KVScanToPriority");
    Fill(0, 2500);
    Start();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Moved() == 2500; }, kvbackup::kLongWaitMs));
    QStringList expected;
    for (int i = 0; i < 2500; ++i)
        expected << Name(i);
    QMutexLocker locker(&m_log->mutex);
    EXPECT_EQ(m_log->names, expected);
    // While a batch moves, the scan queue holds what the next batches take: 1500, 500, then nothing.
    EXPECT_EQ(m_log->scanLeft.mid(0, 1000), QVector<int>(1000, 1500).toList());
    EXPECT_EQ(m_log->scanLeft.mid(1000, 1000), QVector<int>(1000, 500).toList());
    EXPECT_EQ(m_log->scanLeft.mid(2000), QVector<int>(500, 0).toList());
    locker.unlock();
    // The source logs an item before its queue counts it: the count may trail by the last one.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return InPriority() == 2500; })) << InPriority();

    // It keeps polling: what arrives later moves too.
    Fill(2500, 2510);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Moved() == 2510; }, kvbackup::kLongWaitMs));
}

TEST_F(ScanToPriority, PausesResumesAndEndsOnTheBusAlsoWhilePaused)
{
    Start();
    Fill(0, 5);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Moved() == 5; }));
    kvbackup::SendOnBus(CMD_TOOL_PAUSE_BACKUP);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_action.IsPaused(); }));
    // Paused: what arrives now waits in the scan queue.
    Fill(5, 10);
    QThread::msleep(1000);
    EXPECT_EQ(Moved(), 5);
    EXPECT_EQ(C_KVBackupQueues::GetScanContainer()->count(), 5);
    kvbackup::SendOnBus(CMD_TOOL_RESUME_BACKUP);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Moved() == 10; }));

    // A cancel while paused ends it.
    kvbackup::SendOnBus(CMD_TOOL_PAUSE_BACKUP);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_action.IsPaused(); }));
    kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return m_action.isFinished(); }));
}

// The upload worker's end (10080) cancels it too; without a scan queue it ends by itself.
TEST_F(ScanToPriority, EndsOnTheUploadEndAndWithoutAScanQueue)
{
    Start();
    Fill(0, 1);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Moved() == 1; }));
    kvbackup::SendOnBus(CMD_TOOL_BACKUP_PARALLEL_ENDED);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return m_action.isFinished(); }));
    C_KVScanToPriority second;
    C_KVBackupQueues::DeleteScanContainer();
    second.DoAction(&m_start, nullptr);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return second.isFinished(); }));
}

// A cancel that comes while a batch waits for room in a full priority queue stops the taking, not the
// move: every record taken reaches the priority queue, or, when that queue is freed, goes back into
// the scan queue.
TEST_F(ScanToPriority, RecordsTakenAtACancelAreNotDropped)
{
    Start();
    Fill(0, C_KVBackupQueues::kPriorityCapacity);
    ASSERT_TRUE(
        kvtest::WaitUntil([&] { return InPriority() == C_KVBackupQueues::kPriorityCapacity; }, kvbackup::kLongWaitMs));
    Fill(100000, 100010);
    // The batch is taken and its first record waits for room.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return C_KVBackupQueues::GetScanContainer()->count() == 0; }));
    kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_action.IsCancel(); }));
    const auto priority = C_KVBackupQueues::GetToBackupPriority();
    for (I_KVDataInfo* record : priority->Dequeue(4))
        delete record;
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Moved() == C_KVBackupQueues::kPriorityCapacity + 4; }));
    EXPECT_FALSE(m_action.isFinished());

    // The run frees the priority queue: the six records still in hand go back to the scan queue.
    C_KVBackupQueues::DeleteBackupPriority();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_action.isFinished(); }));
    const auto scan = C_KVBackupQueues::GetScanContainer();
    QStringList back;
    for (I_KVDataInfo* record : scan->Dump(-1)) {
        back << record->GetID();
        delete record;
    }
    QStringList expected;
    {
        QMutexLocker locker(&m_log->mutex);
        for (int i = 100000; i < 100010; ++i) {
            if (!m_log->names.contains(Name(i)))
                expected << Name(i);
        }
    }
    EXPECT_EQ(expected.size(), 6);
    EXPECT_EQ(back, expected);
}

} // namespace
