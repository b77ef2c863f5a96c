// The upload worker: its gates (pause windows, the service's load, pacing) on a test clock, the upload
// of one item, and whole runs of the compare action and the worker, both made by the engine's factory,
// over a scanned mixed tree against the stand-in: every file stored once, encrypted with the account's
// key and carrying its meta data; a full backup set refusing the items; and a
// failed item tried again.
#include "engine/actions/C_KVActionBackupParallel.h"
#include "engine/actions/C_KVActionCompareParallel.h"

#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFileInfo.h"
#include "engine/C_KVBackupClientFactory.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "tests/engine/KVUploadStage.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVWaitUntil.h"
#include "vault/C_KVLSBackupCache.h"

#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace kvupload_test;

// A clock that moves only when the worker sleeps: long waits pass at once, short polls still yield.
class C_TestClock
{
public:
    explicit C_TestClock(QDateTime start)
        : m_now(std::move(start))
    {
    }
    void Attach(C_KVActionBackupParallel& worker)
    {
        worker.SetClock(
            [this](unsigned long ms) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_now = m_now.addMSecs(static_cast<qint64>(ms));
                    m_slept += ms;
                    ++m_sleeps;
                    if (m_onSleep)
                        m_onSleep(m_sleeps);
                }
                if (ms <= 250)
                    QThread::msleep(1);
            },
            [this] {
                std::lock_guard<std::mutex> lock(m_mutex);
                return m_now;
            });
    }
    uint64_t Slept() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_slept;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_slept = 0;
        m_sleeps = 0;
    }
    std::function<void(int)> m_onSleep;

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    uint64_t m_slept = 0;
    int m_sleeps = 0;
};

// 2026-12-16 is a Wednesday.
QDateTime Wednesday(int hour, int minute)
{
    return QDateTime(QDate(2026, 12, 16), QTime(hour, minute));
}

class UploadGates : public C_UploadStage
{
};

TEST_F(UploadGates, APauseFollowsAnUploadFasterThanTheLimit)
{
    const struct {
        uint64_t size;
        int32_t elapsed;
        double limit;
        uint32_t pause;
    } cases[] = {
        { 1000000, 20000, 10, 80000 }, // 50 B/ms against 10: 100 s in all, 20 s of it uploading
        { 1000000, 100000, 10, 0 }, // exactly the limit
        { 100, 0, 10, 9 }, // no time counts as 1 ms
        { 100, -5, 10, 9 }, { 1000, 10, 0, 0 }, // no limit
        { 0xFFFFFFFFFFull, 1, 0.5, 0xFFFFFFFFu - 1 }, // capped
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVActionBackupParallel::PauseFor(c.size, c.elapsed, c.limit), c.pause)
            << c.size << " " << c.elapsed;

    C_KVActionBackupParallel worker;
    C_TestClock clock(Wednesday(10, 0));
    clock.Attach(worker);
    const struct {
        const char* limit;
        const char* mode;
        uint64_t slept;
    } settings[] = { { "10", "pause", 80000 }, { "10", "", 0 }, { "0", "pause", 0 }, { "", "pause", 0 } };
    for (const auto& s : settings) {
        SetConf("bandwidth_overwrite", s.limit);
        SetConf("bandwidth_overwrite_mode", s.mode);
        clock.Reset();
        worker.PauseBetweenUpload(1000000, 20000);
        EXPECT_EQ(clock.Slept(), s.slept) << s.limit << " " << s.mode;
    }
}

TEST_F(UploadGates, TheForbiddenWindowOfTheDayHoldsUploadsUntilItsEnd)
{
    const struct {
        const char* window;
        QDateTime now;
        uint64_t atLeast;
        uint64_t atMost;
    } cases[] = {
        // A window over midnight never matches: it has to be split over two days.
        { "22:00-06:00", Wednesday(23, 0), 0, 0 },
        { "22:00-06:00", Wednesday(3, 0), 0, 0 },
        { "0", Wednesday(11, 0), 0, 0 },
        { "", Wednesday(11, 0), 0, 0 },
        { "10:00", Wednesday(11, 0), 0, 0 },
        { "10:00-12:00", Wednesday(9, 59), 0, 0 },
        // Inside: held until the clock has passed the end.
        { "10:00-12:00", Wednesday(11, 0), 3600000, 3600000 + 333 },
        // A start that is no time counts as midnight; an end that is none never matches.
        { "xx-12:00", Wednesday(11, 30), 1800000, 1800000 + 333 },
        { "10:00-yy", Wednesday(11, 0), 0, 0 },
    };
    for (const auto& c : cases) {
        SetConf("exclude_day3", c.window);
        C_KVActionBackupParallel worker;
        C_TestClock clock(c.now);
        clock.Attach(worker);
        worker.TestForPause();
        EXPECT_GE(clock.Slept(), c.atLeast) << c.window << " " << c.now.toString().toStdString();
        EXPECT_LE(clock.Slept(), c.atMost) << c.window << " " << c.now.toString().toStdString();
    }

    // Turning the window off while the worker waits inside it ends the wait at the next look.
    SetConf("exclude_day3", "10:00-12:00");
    C_KVActionBackupParallel worker;
    C_TestClock clock(Wednesday(11, 0));
    clock.m_onSleep = [this](int sleeps) {
        if (sleeps == 3)
            SetConf("exclude_day3", "0");
    };
    clock.Attach(worker);
    worker.TestForPause();
    EXPECT_EQ(clock.Slept(), 3u * 333u);
}

TEST_F(UploadGates, AConnectionTypeThatIsNotAllowedHoldsUploadsUntilItIsAllowed)
{
    SetConf("upload_type0", "0");
    C_KVActionBackupParallel worker;
    C_TestClock clock(Wednesday(10, 0));
    clock.m_onSleep = [this](int sleeps) {
        if (sleeps == 4)
            SetConf("upload_type0", "1");
    };
    clock.Attach(worker);
    worker.TestForPause();
    EXPECT_EQ(clock.Slept(), 4u * 250u);
}

TEST_F(UploadGates, TheServiceLoadDecidesTheWaitAndAFullServiceRefuses)
{
    SetConf("morvexload_3_delay", "500");
    SetConf("morvexload_5_delay", "300");
    SetConf("morvexload_2_delay", "-40");
    const struct {
        const char* load;
        bool allowed;
        uint64_t slept;
        int notices;
    } cases[] = { { "1", true, 0, 0 }, { "2", true, 0, 0 }, { "3", true, 500, 0 }, { "5", false, 300, 1 },
        { "9", true, 0, 0 } };
    for (const auto& c : cases) {
        SetOption("ServerLoad", c.load);
        C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_GUI_NOTIFY });
        C_KVActionBackupParallel worker;
        C_TestClock clock(Wednesday(10, 0));
        clock.Attach(worker);
        EXPECT_EQ(worker.RegulateServer(), c.allowed) << c.load;
        EXPECT_EQ(clock.Slept(), c.slept) << c.load;
        if (c.notices > 0) {
            ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_GUI_NOTIFY, c.notices));
            int16_t code = -1;
            ASSERT_TRUE(recorder.First(CMD_TOOL_GUI_NOTIFY)->GetParam(0, &code));
            EXPECT_EQ(code, 0);
        }
        EXPECT_EQ(recorder.Count(CMD_TOOL_GUI_NOTIFY), c.notices) << c.load;
    }
}

class UploadRun : public C_UploadStage
{
protected:
    void SetUp() override
    {
        C_UploadStage::SetUp();
        C_KVActionCompareParallel::m_fileID = 0;
        ASSERT_TRUE(QDir().mkpath(bkpath()));
    }
    void TearDown() override
    {
        if (m_compare) {
            m_compare->Cancel_old(0);
            m_compare->wait(60000);
        }
        if (m_worker) {
            C_KVCommand cancel(CMD_TOOL_CANCEL_BACKUP);
            Bus()->SendCommand(&cancel);
            m_worker->wait(60000);
        }
        m_compare.reset();
        m_worker.reset();
        C_UploadStage::TearDown();
    }

    // Both actions as the engine's factory makes them, started as the scheduler starts them.
    void StartCompare()
    {
        m_compare.reset(static_cast<C_KVAction*>(C_KVBackupClientFactory().CreateActionCompareParallel()));
        m_compareStart = std::make_unique<C_KVCommand>(CMD_ACTION_COMPARE);
        m_compare->DoAction(m_compareStart.get(), nullptr);
    }
    C_KVActionBackupParallel* StartWorker(bool regulate = false, bool unlimited = false)
    {
        auto* worker = static_cast<C_KVActionBackupParallel*>(C_KVBackupClientFactory().CreateActionBackupParallel());
        m_worker.reset(worker);
        m_workerStart = std::make_unique<C_KVCommand>(CMD_ACTION_BACKUP);
        m_workerStart->AddParam(regulate);
        m_workerStart->AddParam(static_cast<uint16_t>(KV3DESCBC));
        m_workerStart->AddParam(unlimited);
        return worker;
    }
    void Go() { m_worker->DoAction(m_workerStart.get(), nullptr); }
    // The compare ends; the worker, with the queue drained, ends too and reports.
    void EndCompare()
    {
        m_compare->Cancel_old(0);
        ASSERT_TRUE(m_compare->wait(60000));
        m_compare.reset();
    }
    // The compare's word that nothing more comes, as a compare that ran sends it.
    void SayCompareEnded()
    {
        C_KVCommand ended(CMD_TOOL_COMPARE_ENDED);
        ended.AddParam(true);
        Bus()->SendCommand(&ended);
    }
    void WaitWorker()
    {
        ASSERT_TRUE(m_worker->wait(120000));
        m_worker.reset();
    }
    // Records of the tree queued for upload as the compare action leaves them.
    void QueueByHand(const QStringList& relatives)
    {
        uint64_t id = 100;
        for (const QString& relative : relatives) {
            for (const auto& record : Scan(3))
                if (record->GetID() == T(relative)) {
                    record->SetApplicationData(QString("3|%1|0").arg(++id));
                    ASSERT_TRUE(C_KVBackupQueues::GetToBackupContainer()->Add(record.get()));
                }
        }
        ASSERT_EQ(C_KVBackupQueues::GetToBackupContainer()->count(), relatives.size());
    }
    struct s_End {
        bool errors = false;
        bool outOfSpace = false;
        bool allDone = false;
    };
    static s_End EndOf(const I_KVCommand& ended)
    {
        s_End end;
        EXPECT_TRUE(
            ended.GetParam(0, &end.errors) && ended.GetParam(1, &end.outOfSpace) && ended.GetParam(2, &end.allDone));
        return end;
    }
    // File identifier and uploaded flag of every item report.
    static QMultiMap<uint64_t, bool> Reported(const C_KVCommandRecorder& recorder)
    {
        QMultiMap<uint64_t, bool> reports;
        for (const auto& report : recorder.Received(CMD_TOOL_RET_BACKUP_FILE)) {
            uint64_t id = 0;
            bool uploaded = false;
            EXPECT_TRUE(report.command->GetParam(0, &id) && report.command->GetParam(1, &uploaded));
            reports.insert(id, uploaded);
        }
        return reports;
    }

    std::unique_ptr<C_KVAction> m_compare;
    std::unique_ptr<C_KVAction> m_worker;
    std::unique_ptr<C_KVCommand> m_compareStart;
    std::unique_ptr<C_KVCommand> m_workerStart;
};

TEST_F(UploadRun, AMixedTreeIsStoredOnceEncryptedWithItsMetaData)
{
    const QMap<QString, QByteArray> files = {
        { "empty.txt", QByteArray() },
        { "one.bin", QByteArray("x") },
        { "mib.bin", QByteArray(1 << 20, 'm') },
        { "with space/and|bar.txt", QByteArray("space and bar") },
        { QString::fromUtf8("nested/deeper/été ünï.txt"), QByteArray("non-ascii") },
        { "nested/big.bin", QByteArray(20 << 20, 'b') },
    };
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        MakeFile(it.key(), it.value());
    Prioritise(Scan(3));

    C_KVCommandRecorder recorder(Bus(),
        { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_FILE_START, CMD_TOOL_BACKUP_COUNTERS, CMD_TOOL_BACKUP_FILE_NAME,
            CMD_TOOL_BACKUP_PARALLEL_ENDED, CMD_TOOL_ADD_DATA_TO_UPLOAD });
    StartCompare();
    StartWorker();
    Go();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, files.size(), 240000));
    EndCompare();
    WaitWorker();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_PARALLEL_ENDED, 1));
    const s_End end = EndOf(*recorder.First(CMD_TOOL_BACKUP_PARALLEL_ENDED));
    EXPECT_FALSE(end.errors);
    EXPECT_FALSE(end.outOfSpace);

    // One report per file, each uploaded; counters and the uploaded copy's name for each.
    const QMultiMap<uint64_t, bool> reports = Reported(recorder);
    EXPECT_EQ(reports.size(), files.size());
    for (bool uploaded : reports)
        EXPECT_TRUE(uploaded);
    EXPECT_EQ(recorder.Count(CMD_TOOL_BACKUP_FILE_START), files.size());
    EXPECT_EQ(recorder.Count(CMD_TOOL_BACKUP_COUNTERS), files.size());
    EXPECT_EQ(recorder.Count(CMD_TOOL_BACKUP_FILE_NAME), files.size());
    EXPECT_EQ(m_current->GetCurrentUpload(), "");
    EXPECT_TRUE(QDir(bkpath()).entryList(QDir::Files).isEmpty());

    // Stored once each, encrypted with the account's key, with meta data.
    int total = 0;
    const QMap<QString, int> counts = m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_EQ(total, files.size());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QString name = T(it.key());
        EXPECT_EQ(counts.value(name), 1) << name.toStdString();
        const s_Stored stored = StoredFile(name);
        ASSERT_TRUE(stored.found) << name.toStdString();
        EXPECT_FALSE(stored.meta.trimmed().isEmpty()) << name.toStdString();
        EXPECT_EQ(stored.modified, Date().toString("yyyy-MM-dd hh:mm:ss")) << name.toStdString();
        EXPECT_EQ(
            uint64_t(stored.content.size()), C_KVToolCrypt::GetCryptedSize(uint64_t(it.value().size()), KV3DESCBC));
        // A run of a few bytes turns up in any ciphertext by chance: only a longer one shows clear text.
        if (it.value().size() >= 16) {
            EXPECT_FALSE(stored.content.contains(it.value().left(64))) << name.toStdString();
        }
        const QByteArray plain = OpenSslDecrypt(stored.content, C_KVToolCrypt::kHeaderSize, "3a915ce708b46fd2");
        EXPECT_EQ(plain.left(it.value().size()), it.value()) << name.toStdString();
        EXPECT_EQ(plain.size(), (it.value().size() + 7) / 8 * 8) << name.toStdString();
    }
}

TEST_F(UploadRun, AFullBackupSetRefusesTheItemsAndTheRunEndsOutOfSpace)
{
    MakeFile("a.bin", QByteArray(1000, 'a'));
    MakeFile("b.bin", QByteArray(1000, 'b'));
    QueueByHand({ "a.bin", "b.bin" });
    C_KVDataBackupInfo full;
    full.m_used = 5000;
    full.m_free = 500;
    full.m_quota = 5500;
    C_KVLSBackupCache::GetCache()->ResetBackupInfo(&full);

    C_KVReportCapture log;
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_PARALLEL_ENDED });
    C_KVActionBackupParallel* worker = StartWorker();
    C_TestClock clock(QDateTime::currentDateTime());
    clock.Attach(*worker);
    Go();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, 2, 60000));
    SayCompareEnded();
    WaitWorker();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_PARALLEL_ENDED, 1));
    const s_End end = EndOf(*recorder.First(CMD_TOOL_BACKUP_PARALLEL_ENDED));
    EXPECT_TRUE(end.errors);
    EXPECT_TRUE(end.outOfSpace);
    for (bool uploaded : Reported(recorder))
        EXPECT_FALSE(uploaded);
    EXPECT_EQ(log.Texts().filter("Espace insuffisant").size(), 1);
    // The second item waited 10 s after the first was refused.
    EXPECT_GE(clock.Slept(), 10000u);
    int total = -1;
    m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_EQ(total, 0);
    C_KVLSBackupCache::GetCache()->Invalidate();
}

// A failed item goes back into the to-backup queue and is tried again after a pause, rather than only
// after the next full scan.
TEST_F(UploadRun, AFailedItemIsTriedAgainAfterAPause)
{
    MakeFile("later.txt", "here later");
    MakeFile("other.txt", "other");
    QueueByHand({ "later.txt", "other.txt" });
    const QByteArray kept = "here later";
    ASSERT_TRUE(QFile::remove(T("later.txt")));

    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_PARALLEL_ENDED });
    C_KVActionBackupParallel* worker = StartWorker(false, true);
    C_TestClock clock(QDateTime::currentDateTime());
    clock.Attach(*worker);
    Go();
    // The first attempt fails; the file is back before the second.
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, 2, 60000));
    MakeFile("later.txt", kept);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, 3, 60000));
    SayCompareEnded();
    WaitWorker();
    const QMultiMap<uint64_t, bool> reports = Reported(recorder);
    EXPECT_EQ(reports.values(101), (QList<bool> { true, false }));
    EXPECT_EQ(reports.values(102), QList<bool> { true });
    EXPECT_GE(clock.Slept(), uint64_t(C_KVActionBackupParallel::kFirstRetryMs));
    int total = 0;
    const QMap<QString, int> counts = m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(counts.value(T("later.txt")), 1);
}

// A server error ends the worker while the compare still has more to queue than the to-backup queue
// holds: the compare, waiting for room, is released by the worker's end notice and ends too, rather
// than the run hanging on a full queue that nobody takes from.
TEST_F(UploadRun, AServerErrorEndsTheWorkerAndReleasesACompareWaitingOnAFullQueue)
{
    const int files = C_KVBackupQueues::kToBackupCountLimit + 20;
    for (int i = 0; i < files; ++i)
        MakeFile(QString("many/f%1.txt").arg(i, 3, 10, QLatin1Char('0')), QByteArray::number(i));
    Prioritise(Scan(3));

    C_KVCommandRecorder recorder(
        Bus(), { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_PARALLEL_ENDED, CMD_TOOL_COMPARE_ENDED });
    StartCompare();
    StartWorker(false, true);
    Go();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, 1, 120000));
    ASSERT_TRUE(m_standin->SetFault("main", { { "status", "500" } }));
    ASSERT_TRUE(m_worker->wait(120000)) << "the worker ends at the server error";
    const auto toBackup = C_KVBackupQueues::GetToBackupContainer();
    ASSERT_TRUE(toBackup);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return toBackup->count() >= C_KVBackupQueues::kToBackupCountLimit; }, 120000))
        << "the compare fills the queue: " << toBackup->count();
    EXPECT_TRUE(m_compare->isRunning()) << "waiting for room";

    // The end notice goes out as the engine's dispatcher deletes the ended worker.
    m_worker.reset();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_PARALLEL_ENDED, 1));
    EXPECT_TRUE(EndOf(*recorder.First(CMD_TOOL_BACKUP_PARALLEL_ENDED)).errors);
    ASSERT_TRUE(m_compare->wait(60000)) << "released from the full queue";
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_COMPARE_ENDED, 1));
    m_compare.reset();
    ASSERT_TRUE(m_standin->ClearFaults());
    int total = 0;
    m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_LT(total, files);
}

// The requests turn "\\" into "/", so a name holding one cannot be stored as it is: the item is
// reported failed once, with one error line, and the item queued behind it goes at once.
TEST_F(UploadRun, ANameTheRequestsCannotCarryIsReportedOnceAndHoldsNothingBack)
{
    MakeFile("back\\slash.txt", "cannot be named");
    MakeFile("after.txt", "after it");
    QueueByHand({ "back\\slash.txt", "after.txt" });

    C_KVReportCapture log;
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_PARALLEL_ENDED });
    C_KVActionBackupParallel* worker = StartWorker(false, true);
    C_TestClock clock(QDateTime::currentDateTime());
    clock.Attach(*worker);
    Go();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, 2, 60000));
    SayCompareEnded();
    WaitWorker();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_PARALLEL_ENDED, 1));
    EXPECT_TRUE(EndOf(*recorder.First(CMD_TOOL_BACKUP_PARALLEL_ENDED)).errors);
    const QMultiMap<uint64_t, bool> reports = Reported(recorder);
    EXPECT_EQ(reports.values(101), QList<bool> { false });
    EXPECT_EQ(reports.values(102), QList<bool> { true });
    EXPECT_EQ(log.Texts().filter("cannot be backed up: " + T("back\\slash.txt")).size(), 1);
    EXPECT_LT(clock.Slept(), uint64_t(C_KVActionBackupParallel::kFirstRetryMs));
    int total = 0;
    const QMap<QString, int> counts = m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_EQ(total, 1);
    EXPECT_EQ(counts.value(T("after.txt")), 1);
    EXPECT_EQ(m_standin->Output().count("slash.txt"), 0) << "never sent";
}

// After an upload the record of the next waiting item replaces the finished one's in one write: the
// record never names a stored item, and the next item, out of the queue, stays indexed while in hand.
TEST_F(UploadRun, TheNextItemsRecordReplacesTheFinishedOnesAndThatItemGoesNext)
{
    MakeFile("first.txt", "first");
    MakeFile("next.txt", "next");
    const auto records = Scan(3);
    ASSERT_EQ(records.size(), 2);
    const auto first = records.first()->GetID() == T("first.txt") ? records.first() : records.last();
    QueueByHand({ "next.txt" });
    const std::unique_ptr<I_KVDataInfo> queued(C_KVBackupQueues::GetToBackupContainer()->GetAll().value(0));
    ASSERT_TRUE(queued);
    const QString queuedRecord = queued->Serialize();
    C_KVActionBackupParallel* worker = StartWorker();
    m_current->SetCurrentUpload(first->Serialize());
    ASSERT_EQ(worker->backup_DataInfo(first.get(), 41), 0);
    EXPECT_EQ(m_current->GetCurrentUpload(), queuedRecord);
    EXPECT_EQ(C_KVBackupQueues::GetToBackupContainer()->count(), 0);
    EXPECT_TRUE(C_KVBackupQueues::GetToBackupContainer()->Exists(queued.get()));

    // A run takes the recorded item up first, then nothing waits: the record ends empty, each stored once.
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_PARALLEL_ENDED });
    Go();
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_RET_BACKUP_FILE, 1, 60000));
    SayCompareEnded();
    WaitWorker();
    EXPECT_EQ(recorder.Count(CMD_TOOL_RET_BACKUP_FILE), 1);
    EXPECT_EQ(m_current->GetCurrentUpload(), "");
    int total = 0;
    const QMap<QString, int> counts = m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(counts.value(T("first.txt")), 1);
    EXPECT_EQ(counts.value(T("next.txt")), 1);
}

TEST_F(UploadRun, OneItemIsCopiedAndUploadedOrFailsWithoutATemporaryCopy)
{
    MakeFile("one.txt", "one item");
    const auto records = Scan(3);
    ASSERT_EQ(records.size(), 1);
    C_KVActionBackupParallel* worker = StartWorker();
    (void)worker;
    auto* item = static_cast<C_KVActionBackupParallel*>(m_worker.get());
    m_current->SetCurrentUpload(records.first()->Serialize());
    C_KVCommandRecorder recorder(Bus(), { CMD_TOOL_BACKUP_FILE_NAME });
    EXPECT_EQ(item->backup_DataInfo(records.first().get(), 41), 0);
    EXPECT_EQ(m_current->GetCurrentUpload(), "");
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_BACKUP_FILE_NAME, 1));
    EXPECT_FALSE(QFile::exists(bkpath() + "41"));
    std::unique_ptr<I_KVDataInfo> back(item->GetDataOnBack(records.first().get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(uint64_t(StoredFile(T("one.txt")).content.size()), C_KVToolCrypt::GetCryptedSize(8, KV3DESCBC));

    // Gone from the disk: no upload, no copy left, the service not asked.
    ASSERT_TRUE(QFile::remove(T("one.txt")));
    EXPECT_NE(item->backup_DataInfo(records.first().get(), 42), 0);
    EXPECT_FALSE(QFile::exists(bkpath() + "42"));
    int total = 0;
    m_standin->Uploads(kvtest::kLogin, &total);
    EXPECT_EQ(total, 1);

    // Not held by the service: no record, and the worker goes on.
    C_KVDataFileInfo absent(T("absent.txt"), kDisk, "3");
    EXPECT_EQ(item->GetDataOnBack(&absent), nullptr);
    EXPECT_FALSE(item->IsCancel());
    // Files of 2^31 bytes and more are not offered to the remote vault.
    C_KVDataFileInfo large(T("large.bin"), kDisk, "3");
    large.SetSize(2147483648ull);
    EXPECT_FALSE(item->ValidateFileToUpload(&large));
    large.SetSize(2147483647ull);
    EXPECT_TRUE(item->ValidateFileToUpload(&large));
}

} // namespace
