/*
 * Checks a first-in-first-out record queue kept in a fixed-size ring buffer, either in memory or
 * in a data file. Records go in through Enqueue as a length field plus coded text and come back
 * through Dequeue, or as copies through Dump. Many tests read or damage the data file between
 * those calls, which ties them to the byte layout, so a change of format must be carried through
 * here too. Blocking is tested by running the call in a second thread, seeing it wait, then
 * releasing it with a take, Empty or Cancel. Persistence is tested by destroying one queue and
 * opening another on the same path.
 */
#include "data/C_KVDataQueue.h"
#include "data/KVHuffman.h"
#include "foundation/KVPaths.h"
#include "tests/data/KVQueueTestRecords.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int kDisk = KVQUEUE_ON_DISK;
constexpr int kPersistent = KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK | KVQUEUE_BLOCK_ENQUEUE | KVQUEUE_BLOCK_DEQUEUE;
// With these flags a call that finds no room or no record waits; without them it returns false or
// null at once.
constexpr int kBlocking = KVQUEUE_BLOCK_ENQUEUE | KVQUEUE_BLOCK_DEQUEUE;

// A file that cannot be opened gives an empty array, so a missing file fails the size and content
// comparisons instead of stopping the test.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ReadWrite creates a missing file but does not truncate an existing one, so bytes outside the
// written range stay. A failed ASSERT leaves only this helper; the calling test is marked failed
// and goes on.
void WriteAt(const QString& path, qint64 offset, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

uint32_t Le32At(const QByteArray& bytes, int offset)
{
    uint32_t value = 0;
    // Lowest byte first: 00 10 00 00 gives 0x1000, or 4096. The cast to unsigned char keeps bytes
    // from 0x80 up from being sign-extended over the higher ones.
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes.at(offset + i))) << (8 * i);
    return value;
}

// Bytes a record takes in the ring buffer: its length field and its coded text.
int Footprint(const I_KVDataInfo& record)
{
    const QByteArray text = record.Serialize().toUtf8();
    unsigned char* coded = nullptr;
    int length = 0;
    // Huf_Encode allocates the output, which must be released with delete[]; only its length
    // matters here.
    Huf_Encode(reinterpret_cast<const unsigned char*>(text.constData()), text.size(), &coded, &length);
    delete[] coded;
    return length + 4;
}

// A folder record that takes exactly the given number of bytes in the buffer. The footprint grows by
// at most a byte with each character of the name, so a search over the name's length finds it.
std::unique_ptr<I_KVDataInfo> RecordOfFootprint(const QString& tag, int footprint)
{
    const auto make
        = [&tag](int length, char filler) { return Folder("/" + tag + "/" + QString(length, QLatin1Char(filler))); };
    // Another filler character changes the coded length, so a footprint that one filler steps over
    // may be hit with the next.
    for (const char filler : { 'x', 'q', '0', 'Z' }) {
        // Binary search for the shortest name whose footprint is not below the target.
        int low = 0, high = 20000;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (Footprint(*make(mid, filler)) < footprint)
                low = mid + 1;
            else
                high = mid;
        }
        // The search may land beside an exact match, so a few longer names are tried as well.
        for (int length = low; length < low + 8; ++length) {
            auto record = make(length, filler);
            if (Footprint(*record) == footprint)
                return record;
        }
    }
    // The test is marked failed, but a record is still returned because callers use the result
    // without a null check.
    ADD_FAILURE() << "no record of footprint " << footprint;
    return Folder("/" + tag);
}

// True when the call is still blocked after a short while; the caller then releases it.
template <typename T> bool StaysBlocked(std::future<T>& result)
{
    // The future must come from std::launch::async; a deferred one would report deferred, not
    // timeout. Its destructor waits for the task, so a caller that forgets to release the call
    // hangs at the end of the scope.
    return result.wait_for(std::chrono::milliseconds(150)) == std::future_status::timeout;
}

// Every test gets a fresh fixture. Queues are locals of the test body, so they are destroyed
// before the home folder and the report capture.
class DataQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQueueTestTypes(); }
    QString Path(const QString& name) const { return home.Sub("recovery/" + name); }

    C_KVTempHome home;
    C_KVReportCapture capture;
};

} // namespace

TEST_F(DataQueueTest, CapacityIsClampedAndTheDataFileMadeAtFullSize)
{
    // Requests are clamped to 4096 at the low end and 104857600 (100 MiB) at the high end; 5000
    // shows that a value in between is not rounded.
    const struct {
        int requested;
        qint64 size;
    } cases[] = { { 100, 4096 }, { 4095, 4096 }, { 4096, 4096 }, { 5000, 5000 }, { 200000000, 104857600 } };
    for (const auto& c : cases) {
        // All rounds share one path, so the size must follow the new capacity and not a file left
        // by the round before.
        C_KVDataQueue queue(Path("q"), c.requested, kDisk);
        EXPECT_EQ(QFileInfo(Path("q")).size(), c.size) << c.requested;
        // Content is compared for the small files only, which avoids reading 100 MiB into memory.
        if (c.size < 8192) {
            EXPECT_EQ(ReadFile(Path("q")), QByteArray(c.size, '\0'));
        }
    }
}

TEST_F(DataQueueTest, FirstInFirstOutInMemoryAndOnDisk)
{
    for (const int flags : { 0, kDisk }) {
        C_KVDataQueue queue(Path("fifo"), 4096, flags);
        // Without the disk flag the path passed in is dropped and the name is empty.
        EXPECT_EQ(queue.GetName(), flags ? Path("fifo") : QString());
        for (const char* name : { "/a/1", "/a/2", "/a/3" })
            ASSERT_TRUE(queue.Enqueue(Folder(name, 10).get()));
        EXPECT_EQ(queue.count(), 3);
        EXPECT_EQ(TakeName(queue.Dequeue()), "/a/1");
        // Asking for more than is queued returns what there is.
        EXPECT_EQ(TakeNames(queue.Dequeue(5)), QStringList({ "/a/2", "/a/3" }));
        EXPECT_EQ(queue.Dequeue(), nullptr);
        EXPECT_EQ(queue.count(), 0);
        EXPECT_FALSE(queue.Enqueue(nullptr));
    }
}

TEST_F(DataQueueTest, RecordsGoInTheFileAsLengthAndCodedText)
{
    C_KVDataQueue queue(Path("layout"), 4096, kDisk);
    const auto record = Folder("/docs/report", 7);
    ASSERT_TRUE(queue.Enqueue(record.get()));
    const QByteArray bytes = ReadFile(Path("layout"));
    // The first record of a new queue starts at offset 0. Its length field counts the coded text
    // only, not its own four bytes.
    const uint32_t length = Le32At(bytes, 0);
    ASSERT_EQ(static_cast<int>(length) + 4, Footprint(*record));
    unsigned char* decoded = nullptr;
    int decodedLength = 0;
    ASSERT_TRUE(Huf_Decode(reinterpret_cast<const unsigned char*>(bytes.constData()) + 4, static_cast<int>(length),
        &decoded, &decodedLength));
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(decoded), decodedLength), record->Serialize());
    delete[] decoded;
}

TEST_F(DataQueueTest, WrapsWithAMarkerOnlyWhenFourBytesRemain)
{
    // The tail is the number of bytes left at the end of the buffer when the next record does not
    // fit there. A marker of four FF bytes tells the reader to go on at offset 0, and the rest of
    // the tail is zeroed.
    const struct {
        int tail;
        QByteArray expectedEnd;
    } cases[] = {
        // Too little room for a marker: the old bytes stay.
        { 3, QByteArray() },
        { 4, QByteArray::fromHex("FFFFFFFF") },
        { 10, QByteArray::fromHex("FFFFFFFF") + QByteArray(6, '\0') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        // Starting without the previous round's file means the old bytes in the tail come from
        // this round alone.
        QFile::remove(Path("wrap"));
        C_KVDataQueue queue(Path("wrap"), 4096, kDisk);
        // One full turn first, so the tail holds old record bytes.
        ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("w", 2048).get()));
        ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("x", 2048).get()));
        TakeNames(queue.Dequeue(2));
        // With a tail of 10, the first record covers 0 to 2000 and the second 2000 to 4086.
        ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("a", 2000).get()));
        ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("b", 2096 - c.tail).get()));
        // This frees the first 2000 bytes, the only place where the 200-byte record can go.
        TakeName(queue.Dequeue());
        const QByteArray before = ReadFile(Path("wrap"));
        const auto last = RecordOfFootprint("c", 200);
        ASSERT_TRUE(queue.Enqueue(last.get()));

        const QByteArray bytes = ReadFile(Path("wrap"));
        EXPECT_EQ(bytes.right(c.tail).toHex(), (c.tail < 4 ? before.right(c.tail) : c.expectedEnd).toHex());
        // The record went to offset 0: 200 bytes less the four of the length field.
        EXPECT_EQ(Le32At(bytes, 0), 196u);
        // Reading the second record back means following the wrap; value(1) gives an empty string
        // if only one came back.
        EXPECT_EQ(TakeNames(queue.Dequeue(2)).value(1), last->GetID());
    }
}

TEST_F(DataQueueTest, FullBufferAdmitsNothingUntilATake)
{
    for (const int flags : { 0, kDisk }) {
        C_KVDataQueue queue(Path("full"), 4096, flags | kBlocking);
        // Twice 2048 fills all 4096 bytes, so the next write position meets the next read position
        // just as in an empty queue. The queue has to tell the two states apart.
        ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("a", 2048).get()));
        ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("b", 2048).get()));
        const auto small = Folder("/small");
        auto blocked = std::async(std::launch::async, [&] { return queue.Enqueue(small.get()); });
        EXPECT_TRUE(StaysBlocked(blocked));
        // Taking the first record frees 2048 bytes and must wake the waiting producer.
        TakeName(queue.Dequeue());
        EXPECT_TRUE(blocked.get());
        EXPECT_EQ(queue.count(), 2);
    }
    // The same full buffer without blocking flags: the call is refused at once.
    C_KVDataQueue queue(4096, 0);
    ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("a", 2048).get()));
    ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("b", 2048).get()));
    EXPECT_FALSE(queue.Enqueue(Folder("/small").get()));
}

TEST_F(DataQueueTest, EmptyQueueTakesAnyRecordThatFitsTheBuffer)
{
    // The queue blocks on purpose: if the 3000-byte record were made to wait for room, nobody
    // would take anything and the test would hang.
    C_KVDataQueue queue(4096, kBlocking);
    ASSERT_TRUE(queue.Enqueue(RecordOfFootprint("a", 2000).get()));
    TakeName(queue.Dequeue());
    // Neither the 2096 bytes behind the offsets nor the 2000 before them hold it, yet nothing is queued.
    const auto big = RecordOfFootprint("b", 3000);
    ASSERT_TRUE(queue.Enqueue(big.get()));
    EXPECT_EQ(TakeName(queue.Dequeue()), big->GetID());

    QString huge(5000, QLatin1Char('h'));
    // 7919 and 5000 share no factor, so the 5000 characters are all different. They take 13,208
    // bytes in UTF-8, and with no character repeated the coding cannot bring them under 4096.
    for (int i = 0; i < huge.size(); ++i)
        huge[i] = QChar(0x100 + (i * 7919) % 5000);
    // No take could ever make room for this record, so even a blocking queue must refuse it
    // instead of waiting.
    EXPECT_FALSE(queue.Enqueue(Folder("/" + huge).get()));
    EXPECT_TRUE(capture.Contains("larger than the queue"));
}

TEST_F(DataQueueTest, CountPolicyHoldsTheFiftySecondRecord)
{
    for (const bool blocking : { false, true }) {
        // The buffer is large enough that only the count limit can stop the 52nd record.
        C_KVDataQueue queue(0x100000, blocking ? kBlocking : 0);
        ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 51));
        for (int i = 0; i < 51; ++i)
            ASSERT_TRUE(queue.Enqueue(Folder("/p/" + QString::number(i)).get()));
        const auto last = Folder("/p/51");
        if (!blocking) {
            EXPECT_FALSE(queue.Enqueue(last.get()));
            TakeName(queue.Dequeue());
            EXPECT_TRUE(queue.Enqueue(last.get()));
            continue;
        }
        auto blocked = std::async(std::launch::async, [&] { return queue.Enqueue(last.get()); });
        EXPECT_TRUE(StaysBlocked(blocked));
        EXPECT_EQ(TakeName(queue.Dequeue()), "/p/0");
        EXPECT_TRUE(blocked.get());
        // One taken and one admitted leaves the queue at its limit again.
        EXPECT_EQ(queue.count(), 51);
    }
}

TEST_F(DataQueueTest, SizePolicyNeverRefusesAnEmptyQueue)
{
    // The limit applies to the sum of the sizes the records carry, such as 500 here, not to the
    // bytes they take in the buffer.
    C_KVDataQueue queue(4096, 0);
    ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_SIZE, 100));
    EXPECT_TRUE(queue.Enqueue(Folder("/big", 500).get()));
    EXPECT_FALSE(queue.Enqueue(Folder("/tiny", 1).get()));
    TakeName(queue.Dequeue());
    EXPECT_TRUE(queue.Enqueue(Folder("/a", 60).get()));
    // 60 + 40 reaches the limit of 100 exactly and is admitted; one byte more is refused.
    EXPECT_TRUE(queue.Enqueue(Folder("/b", 40).get()));
    EXPECT_FALSE(queue.Enqueue(Folder("/c", 1).get()));
}

TEST_F(DataQueueTest, BacklogPolicyFollowsTheRateOfTakes)
{
    C_KVDataQueue queue(4096, 0);
    ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_BACKLOG, 1));
    // No take yet: a rate of 0 admits only into an empty queue.
    EXPECT_TRUE(queue.Enqueue(Folder("/a", 1000).get()));
    EXPECT_FALSE(queue.Enqueue(Folder("/b", 1).get()));
    // 1000 bytes over at least 10 ms: at most 100 bytes per millisecond, 100,000 bytes for a second.
    TakeName(queue.Dequeue());
    // The empty queue admits this at any rate. Its 10^12 bytes then lie far above the allowance of
    // at most 100,000, so the next record is refused.
    EXPECT_TRUE(queue.Enqueue(Folder("/big", 1000000000000ULL).get()));
    EXPECT_FALSE(queue.Enqueue(Folder("/c", 1000).get()));
    // Taking 10^12 bytes in a few milliseconds makes room for far more than two small items.
    TakeName(queue.Dequeue());
    EXPECT_TRUE(queue.Enqueue(Folder("/c", 1000).get()));
    EXPECT_TRUE(queue.Enqueue(Folder("/d", 1000).get()));
}

TEST_F(DataQueueTest, PoliciesAreSetAndReadByKind)
{
    C_KVDataQueue queue(4096, 0);
    // -1 stands for no limit, both when read and when set.
    EXPECT_EQ(queue.GetPolicy(KVQUEUE_POLICY_COUNT), -1);
    EXPECT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 5));
    EXPECT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_SIZE, 7));
    EXPECT_EQ(queue.GetPolicy(KVQUEUE_POLICY_COUNT), 5);
    EXPECT_EQ(queue.GetPolicy(KVQUEUE_POLICY_SIZE), 7);
    EXPECT_EQ(queue.GetPolicy(KVQUEUE_POLICY_BACKLOG), -1);
    EXPECT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, -1));
    EXPECT_EQ(queue.GetPolicy(KVQUEUE_POLICY_COUNT), -1);
    // An unknown kind is refused and reads as unset.
    EXPECT_FALSE(queue.SetPolicy(17, 5));
    EXPECT_EQ(queue.GetPolicy(17), -1);
    // Only the size limit is left: seven items of one byte.
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(queue.Enqueue(Folder("/n", 1).get()));
    // A count limit of 5 still in force would have stopped the sixth item. The eighth brings the
    // sum to 8, over the limit of 7.
    EXPECT_FALSE(queue.Enqueue(Folder("/n", 1).get()));
}

TEST_F(DataQueueTest, PersistentQueueComesBackAfterAnOrderlyStop)
{
    {
        C_KVDataQueue queue(Path("ScanQueue"), 0x100000, kPersistent);
        for (const char* name : { "/s/0", "/s/1", "/s/2", "/s/3" })
            ASSERT_TRUE(queue.Enqueue(Folder(name, 5).get()));
        TakeName(queue.Dequeue());
    }
    // Leaving the scope destroyed the queue, and that orderly stop writes the recovery file.
    const QByteArray recovery = ReadFile(Path("ScanQueue.idx"));
    ASSERT_EQ(recovery.size(), 24);
    EXPECT_EQ(Le32At(recovery, 0), 0x100000u);
    EXPECT_EQ(Le32At(recovery, 4), 3u);
    // The read offset: the first record was taken, so the next one starts right behind it.
    EXPECT_EQ(Le32At(recovery, 8), static_cast<uint32_t>(Footprint(*Folder("/s/0", 5))));
    // The sum of the record sizes, 3 times 5, as a 64-bit value whose upper half follows at offset
    // 20.
    EXPECT_EQ(Le32At(recovery, 16), 15u);
    EXPECT_EQ(Le32At(recovery, 20), 0u);

    // Another capacity asked: the recovered one holds.
    C_KVDataQueue queue(Path("ScanQueue"), 8192, kPersistent);
    // The recovery file is used up on opening, so a later start without an orderly stop cannot
    // pick up stale offsets.
    EXPECT_FALSE(QFile::exists(Path("ScanQueue.idx")));
    EXPECT_EQ(queue.count(), 3);
    EXPECT_EQ(TakeNames(queue.Dump(-1)), QStringList({ "/s/1", "/s/2", "/s/3" }));
    EXPECT_EQ(TakeNames(queue.Dequeue(3)), QStringList({ "/s/1", "/s/2", "/s/3" }));
    // The data file keeps its old size as well, not the 8192 asked for.
    EXPECT_EQ(QFileInfo(Path("ScanQueue")).size(), 0x100000);
}

TEST_F(DataQueueTest, WithoutAnOrderlyStopTheQueueStartsEmpty)
{
    const struct {
        const char* name;
        // Little-endian fields: capacity, count, read offset, write offset, then eight bytes for
        // the size sum. For example 00010000 is a capacity of 256, below the minimum, and 01040000
        // is a count of 1025, one over the 1024 possible.
        QByteArray recovery;
    } cases[] = {
        { "no recovery file", QByteArray() },
        { "short", QByteArray(20, '\0') },
        { "capacity out of range", QByteArray::fromHex("00010000 01000000 00000000 20000000 0000000000000000") },
        { "offset past the buffer", QByteArray::fromHex("00100000 01000000 00000000 01100000 0000000000000000") },
        { "negative count", QByteArray::fromHex("00100000 FFFFFFFF 00000000 00000000 0000000000000000") },
        // A 4096-byte ring holds 1024 length fields at most.
        { "more records than the ring holds",
            QByteArray::fromHex("00100000 01040000 00000000 00000000 0000000000000000") },
        { "other capacity than the data file",
            QByteArray::fromHex("00200000 01000000 00000000 20000000 0000000000000000") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            C_KVDataQueue queue(Path("ToBackup"), 4096, kPersistent);
            // The path is shared by all rounds, so anything recovered is dropped first and exactly
            // one record is left behind.
            queue.Empty();
            ASSERT_TRUE(queue.Enqueue(Folder("/x/y").get()));
        }
        // The orderly stop just wrote a valid file of 24 bytes. It must go first, because WriteAt
        // does not truncate and the 20-byte case would otherwise keep its full length.
        QFile::remove(Path("ToBackup.idx"));
        if (!c.recovery.isEmpty())
            WriteAt(Path("ToBackup.idx"), 0, c.recovery);
        C_KVDataQueue queue(Path("ToBackup"), 4096, kPersistent | 0xF0);
        EXPECT_EQ(queue.count(), 0);
        // The old record is wiped from the data file too, not merely left uncounted.
        EXPECT_EQ(ReadFile(Path("ToBackup")), QByteArray(4096, '\0'));
        EXPECT_FALSE(QFile::exists(Path("ToBackup.idx")));
        EXPECT_EQ(queue.GetPolicy(KVQUEUE_POLICY_COUNT), -1);
    }
}

TEST_F(DataQueueTest, TemporaryDataFilesAreNumberedInTheTemporaryFolder)
{
    QDir().mkpath(tmppath());
    C_KVDataQueue first(4096, kDisk);
    C_KVDataQueue second(4096, kDisk);
    ASSERT_TRUE(first.GetName().startsWith(tmppath() + "data_"));
    // The prefix "data_" has five characters. The first number is taken as found, and only the
    // step of one to the second queue is checked.
    const int number = first.GetName().mid(tmppath().size() + 5).toInt();
    EXPECT_EQ(second.GetName(), tmppath() + "data_" + QString::number(number + 1));
    EXPECT_TRUE(QFile::exists(first.GetName()));
}

TEST_F(DataQueueTest, DumpCopiesWithoutTaking)
{
    for (const int flags : { 0, kDisk }) {
        C_KVDataQueue queue(Path("dump"), 8192, flags);
        EXPECT_TRUE(queue.Dump(-1).isEmpty());
        for (int i = 0; i < 30; ++i)
            ASSERT_TRUE(queue.Enqueue(Folder("/d/" + QString::number(i) + QString(60, 'p')).get()));
        // 30 in, 20 out and 20 more in leaves 30, from /d/20 to /d/49.
        TakeNames(queue.Dequeue(20));
        for (int i = 30; i < 50; ++i)
            ASSERT_TRUE(queue.Enqueue(Folder("/d/" + QString::number(i) + QString(60, 'p')).get()));
        const QStringList all = TakeNames(queue.Dump(-1));
        ASSERT_EQ(all.size(), 30);
        EXPECT_EQ(all.first(), "/d/20" + QString(60, 'p'));
        EXPECT_EQ(all.last(), "/d/49" + QString(60, 'p'));
        EXPECT_EQ(TakeNames(queue.Dump(2)), all.mid(0, 2));
        EXPECT_EQ(TakeNames(queue.Dump(100)), all);
        EXPECT_EQ(queue.count(), 30);
        // Taking the records afterwards gives the same list, so the dumps moved neither the count
        // nor the read position.
        EXPECT_EQ(TakeNames(queue.Dequeue(30)), all);
    }
}

TEST_F(DataQueueTest, EmptyDropsEverythingAndReleasesAProducer)
{
    C_KVDataQueue queue(Path("empty"), 4096, kDisk | kBlocking);
    ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 2));
    ASSERT_TRUE(queue.Enqueue(Folder("/e/1", 3).get()));
    ASSERT_TRUE(queue.Enqueue(Folder("/e/2", 3).get()));
    const auto third = Folder("/e/3", 3);
    auto blocked = std::async(std::launch::async, [&] { return queue.Enqueue(third.get()); });
    EXPECT_TRUE(StaysBlocked(blocked));
    // Dropping both records brings the count under the limit of 2 and has to wake the producer,
    // whose record is then the only one queued.
    queue.Empty();
    EXPECT_TRUE(blocked.get());
    EXPECT_EQ(TakeNames(queue.Dequeue(5)), QStringList { "/e/3" });
}

TEST_F(DataQueueTest, CancelReleasesEveryWaiterUntilUncancelled)
{
    C_KVDataQueue queue(Path("cancel"), 4096, kDisk | kBlocking);
    auto consumer = std::async(std::launch::async, [&] { return queue.Dequeue(); });
    EXPECT_TRUE(StaysBlocked(consumer));
    queue.Cancel();
    EXPECT_EQ(consumer.get(), nullptr);
    // Cancelling lasts: later calls also return at once, although the buffer has room and the
    // queue is a blocking one.
    EXPECT_FALSE(queue.Enqueue(Folder("/c").get()));
    EXPECT_EQ(queue.Dequeue(), nullptr);

    queue.Uncancel();
    ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 1));
    ASSERT_TRUE(queue.Enqueue(Folder("/c/1").get()));
    const auto second = Folder("/c/2");
    auto producer = std::async(std::launch::async, [&] { return queue.Enqueue(second.get()); });
    EXPECT_TRUE(StaysBlocked(producer));
    queue.Cancel();
    EXPECT_FALSE(producer.get());
    queue.Uncancel();
    // The cancelled producer queued nothing, and the record stored before the cancel is still
    // there. Asking for five does not wait for four more.
    EXPECT_EQ(TakeNames(queue.Dequeue(5)), QStringList { "/c/1" });
}

TEST_F(DataQueueTest, AFailedWriteIsNotCountedAsQueued)
{
    C_KVDataQueue queue(Path("broken"), 4096, kDisk);
    ASSERT_TRUE(queue.Enqueue(Folder("/w/1").get()));
    // A folder in the data file's place cannot be opened for writing, not even by root.
    ASSERT_TRUE(QFile::remove(Path("broken")));
    ASSERT_TRUE(QDir().mkpath(Path("broken")));
    // This relies on the queue opening the file by its path when it writes.
    EXPECT_FALSE(queue.Enqueue(Folder("/w/2").get()));
    EXPECT_EQ(queue.count(), 1);
    EXPECT_TRUE(capture.Contains("C_KVDataQueue::WriteDisk() > BAD WRITE"));
}

TEST_F(DataQueueTest, ARecordThatCannotBeReadIsSkippedAndTheRestKept)
{
    C_KVDataQueue queue(Path("damaged"), 4096, kDisk);
    const auto first = Folder("/r/first"), second = Folder("/r/second"), third = Folder("/r/third");
    for (const auto* record : { first.get(), second.get(), third.get() })
        ASSERT_TRUE(queue.Enqueue(record));
    const int firstEnd = Footprint(*first);
    // Records lie back to back, so the second has its length field at firstEnd and its coded text
    // four bytes later. The length is left intact, which lets the queue step over the record.
    const int secondEnd = firstEnd + Footprint(*second);
    // The second record's text no longer decodes; the third is cut short by a shorter file.
    WriteAt(Path("damaged"), firstEnd + 4, QByteArray::fromHex("05000000") + QByteArray(Footprint(*second) - 8, '\0'));
    // Ten bytes of the third record remain: its length field and six bytes of text.
    ASSERT_TRUE(QFile::resize(Path("damaged"), secondEnd + 10));

    EXPECT_EQ(TakeName(queue.Dequeue()), "/r/first");
    // One call drops one unreadable record and returns null, so null here does not mean that the
    // queue is empty; the count falls from 2 to 1.
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.count(), 1);
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.count(), 0);
    EXPECT_TRUE(capture.Contains("C_KVDataQueue::ReadDisk() > BAD READ"));
    EXPECT_TRUE(capture.Contains("unreadable record skipped"));

    // The queue must go on working although its data file was cut below the full capacity.
    ASSERT_TRUE(queue.Enqueue(Folder("/r/after").get()));
    EXPECT_EQ(TakeName(queue.Dequeue()), "/r/after");
}

TEST_F(DataQueueTest, ALostRecordLengthRestartsTheQueueEmpty)
{
    C_KVDataQueue queue(Path("lost"), 4096, kDisk);
    const auto first = Folder("/l/first");
    ASSERT_TRUE(queue.Enqueue(first.get()));
    ASSERT_TRUE(queue.Enqueue(Folder("/l/second").get()));
    ASSERT_TRUE(queue.Enqueue(Folder("/l/third").get()));
    // This overwrites the second record's length with 0x00FFFF00, or 16,776,960, far beyond the
    // buffer and not the wrap marker. Without a length the start of the third record is unknown
    // too, so both are given up.
    WriteAt(Path("lost"), Footprint(*first), QByteArray::fromHex("00FFFF00"));

    EXPECT_EQ(TakeName(queue.Dequeue()), "/l/first");
    EXPECT_EQ(queue.Dequeue(), nullptr);
    EXPECT_EQ(queue.count(), 0);
    EXPECT_TRUE(capture.Contains("2 records lost"));
    EXPECT_EQ(ReadFile(Path("lost")), QByteArray(4096, '\0'));
    ASSERT_TRUE(queue.Enqueue(Folder("/l/after").get()));
    EXPECT_EQ(TakeName(queue.Dequeue()), "/l/after");
}

TEST_F(DataQueueTest, ProducersAndConsumersLoseAndRepeatNothing)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 3;
    constexpr int kEach = 300;
    for (const int flags : { kBlocking, kDisk | kBlocking }) {
        SCOPED_TRACE(flags);
        // A small buffer and a count limit keep both sides waiting on each other and the offsets wrapping.
        C_KVDataQueue queue(Path("threads"), 4096, flags);
        ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 20));
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            // The queue is shared by reference, while p is copied because the loop changes it as
            // the threads run.
            producers.emplace_back([&queue, p] {
                for (int i = 0; i < kEach; ++i) {
                    const auto record = Folder(QStringLiteral("/t%1/%2").arg(p).arg(i), 1);
                    if (!queue.Enqueue(record.get()))
                        ADD_FAILURE() << "refused " << p << " " << i;
                }
            });
        }
        // Each consumer writes to its own inner vector and the outer one is not resized, so no
        // lock is needed.
        std::vector<std::vector<QString>> taken(kConsumers);
        std::vector<std::thread> consumers;
        for (int c = 0; c < kConsumers; ++c) {
            consumers.emplace_back([&queue, &taken, c] {
                for (;;) {
                    // The three consumers ask for up to 1, 2 and 3 records, mixing single and
                    // multiple takes.
                    const QList<I_KVDataInfo*> records = queue.Dequeue(1 + c);
                    // On a blocking queue an empty list comes only from Cancel, which makes it the
                    // signal to finish.
                    if (records.isEmpty())
                        return;
                    for (const QString& name : TakeNames(records))
                        taken[c].push_back(name);
                }
            });
        }
        // The order matters: join the producers so that nothing more arrives, wait for the count
        // to reach 0, then cancel to free the waiting consumers. An earlier cancel would make
        // producers fail or leave records behind.
        for (auto& thread : producers)
            thread.join();
        while (queue.count() > 0)
            std::this_thread::yield();
        queue.Cancel();
        // A consumer may still be storing its last batch when the count reaches 0, so the results
        // are read only after this join.
        for (auto& thread : consumers)
            thread.join();

        std::set<QString> all;
        for (const auto& names : taken) {
            // Order is checked within one consumer only. Gaps are fine, as the other consumers
            // took those records.
            std::map<QString, int> lastOfProducer;
            for (const QString& name : names) {
                // insert reports false for a name already present, which means a record was
                // delivered twice.
                EXPECT_TRUE(all.insert(name).second) << name.toStdString();
                // For "/t2/17" section 0 is empty, section 1 is "t2" and section 2 is "17".
                const QString producer = name.section('/', 1, 1);
                const int sequence = name.section('/', 2, 2).toInt();
                // Each consumer sees every producer's records in the order they were queued.
                EXPECT_GT(sequence, lastOfProducer.count(producer) ? lastOfProducer[producer] : -1);
                lastOfProducer[producer] = sequence;
            }
        }
        // 4 times 300 makes 1200 different names; fewer would mean lost records.
        EXPECT_EQ(all.size(), static_cast<size_t>(kProducers * kEach));
    }
}
