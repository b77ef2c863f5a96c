/*
 * Exercises a bounded queue that hands out the record with the highest priority first, both on one
 * thread and shared between several. The constructor takes the save path, the priority source, the
 * capacity, whether calls wait, and whether the content is saved. A saving queue writes its file
 * when destroyed and the next one reads it when constructed, so those tests put the first queue in
 * a block of its own. Several tests run once with folders and once with files, because the queue
 * holds the two in different ways.
 */
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVPriority.h"
#include "tests/data/KVQueueTestRecords.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

// The record's size is its priority.
class C_SizePriority : public I_KVPriority
{
public:
    uint64_t Evaluate(const I_KVDataInfo* record) const override { return record->GetSize(); }
    // The class has no state, so a fresh object serves as a full copy.
    I_KVPriority* Clone() const override { return new C_SizePriority; }
};

// Writes the lowest byte first, as the save file does: Le(3, 4) gives 03 00 00 00. Bits beyond the
// width are cut off.
QByteArray Le(uint64_t value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Builds one saved record by hand: 8 bytes of priority, 4 bytes of length and the text. The length
// counts bytes, so the text must already be UTF-8.
QByteArray SavedRecord(uint64_t priority, const QByteArray& text)
{
    return Le(priority, 8) + Le(static_cast<uint32_t>(text.size()), 4) + text;
}

// A failed ASSERT leaves only this helper, not the test that called it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so callers check the size before relying on the
// content.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using MakeRecord = std::unique_ptr<I_KVDataInfo> (*)(const QString&, uint64_t, int32_t);
// Folders are held as records, plain files as their texts: both must behave the same.
const std::pair<const char*, MakeRecord> kKinds[] = { { "folders", &Folder }, { "files", &File } };

// The record's folder path and priority, as they come out.
QStringList TakeAll(C_KVDataPriorityQueue& queue)
{
    // Empties the queue and deletes each record, since Dequeue hands over ownership. It ends at
    // the first null, so it must not be used on a waiting queue, where an empty queue would block
    // it.
    QStringList out;
    while (I_KVDataInfo* record = queue.Dequeue()) {
        out << record->GetAbsolutePath() + QString::number(record->GetSize());
        delete record;
    }
    return out;
}

// The queues are locals of the tests, so they are destroyed, and write their files, while the
// temporary home still exists.
class PriorityQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQueueTestTypes(); }
    QString Path() const { return home.Sub("BackupPriorityQueue"); }

    C_KVTempHome home;
    C_KVReportCapture capture;
    C_SizePriority source;
};

} // namespace

// Equal priorities fall back to path order, so the result does not depend on the order of
// insertion. Without a source all records rank the same: the 9 of /b/ does not bring it ahead of
// /a/ with 5.
TEST_F(PriorityQueueTest, HighestPriorityFirstThenPathOrder)
{
    const struct {
        const char* name;
        std::vector<std::pair<const char*, uint64_t>> records;
        bool withSource;
        QStringList expected;
    } cases[] = {
        { "equal priorities", { { "/b/", 4 }, { "/a/", 4 }, { "/c/", 4 } }, true, { "/a/4", "/b/4", "/c/4" } },
        { "ties in path order", { { "/x/", 1 }, { "/z/", 5 }, { "/y/", 3 }, { "/w/", 5 } }, true,
            { "/w/5", "/z/5", "/y/3", "/x/1" } },
        // At the third take both children of the root exceed the entry moved there.
        { "sift down to the greater child", { { "/a/", 1 }, { "/b/", 9 }, { "/c/", 8 }, { "/d/", 7 }, { "/e/", 6 } },
            true, { "/b/9", "/c/8", "/d/7", "/e/6", "/a/1" } },
        { "no source", { { "/b/", 9 }, { "/c/", 1 }, { "/a/", 5 } }, false, { "/a/5", "/b/9", "/c/1" } },
        { "path order is by code unit", { { "/b/", 0 }, { "/B/", 0 }, { "/a/", 0 } }, true,
            { "/B/0", "/a/0", "/b/0" } },
    };
    for (const auto& [kind, make] : kKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.name);
            C_KVDataPriorityQueue queue(Path(), c.withSource ? &source : nullptr, 100, false, false);
            // The added item makes the listed path the parent folder: /b/item with size 4 comes
            // out as /b/4.
            for (const auto& [path, size] : c.records)
                ASSERT_TRUE(queue.Enqueue(make(QString(path) + "item", size, 100).get()));
            EXPECT_EQ(queue.count(), static_cast<int>(c.records.size()));
            EXPECT_EQ(TakeAll(queue), c.expected);
            EXPECT_EQ(queue.count(), 0);
        }
    }
}

TEST_F(PriorityQueueTest, CapacityIsAtMostSixteenThousandRecords)
{
    // The larger request is cut down to 16384, and a request for exactly that number is met in
    // full.
    for (const int requested : { 20000, 16384 }) {
        C_KVDataPriorityQueue queue(Path(), &source, requested, false, false);
        // The same record goes in again and again, which also shows that the queue does not merge
        // duplicates.
        const auto record = Folder("/r/x", 1);
        for (int i = 0; i < 16384; ++i)
            ASSERT_TRUE(queue.Enqueue(record.get())) << i;
        EXPECT_FALSE(queue.Enqueue(record.get()));
        EXPECT_EQ(queue.count(), 16384);
    }
}

TEST_F(PriorityQueueTest, BlockingQueueWaitsForRoomAndForRecordsUnlessTheAddMustNotWait)
{
    // With a capacity of 2, two records are enough to make a producer wait.
    C_KVDataPriorityQueue queue(Path(), &source, 2, true, false);
    auto consumer = std::async(std::launch::async, [&] { return queue.Dequeue(); });
    // Still waiting after 150 ms is taken as proof that the call blocks; the Enqueue below must
    // release it.
    EXPECT_EQ(consumer.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    ASSERT_TRUE(queue.Enqueue(Folder("/a/x", 3).get()));
    EXPECT_EQ(TakeName(consumer.get()), "/a/x");

    ASSERT_TRUE(queue.Enqueue(Folder("/a/1", 1).get()));
    ASSERT_TRUE(queue.Enqueue(Folder("/a/2", 2).get()));
    const auto third = Folder("/a/3", 3);
    auto producer = std::async(std::launch::async, [&] { return queue.Enqueue(third.get()); });
    EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    // The producer's record has priority 3 but is not in the queue yet, so 2 is the highest.
    // Taking it makes the room the producer waits for.
    EXPECT_EQ(TakeName(queue.Dequeue()), "/a/2");
    // Waiting for the producer here ensures that /a/3 is in before the next take. Dequeue(5) then
    // returns the two records present instead of waiting for five.
    EXPECT_TRUE(producer.get());
    EXPECT_EQ(TakeNames(queue.Dequeue(5)), QStringList({ "/a/3", "/a/1" }));

    ASSERT_TRUE(queue.Enqueue(Folder("/a/1", 1).get()));
    ASSERT_TRUE(queue.Enqueue(Folder("/a/2", 2).get()));
    auto refused = std::async(std::launch::async, [&] { return queue.Enqueue(third.get()); });
    EXPECT_EQ(refused.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    // Cancel releases the waiting producer with false, and Dequeue gives null although two records
    // are inside. They are kept, as the count after Uncancel shows.
    queue.Cancel();
    EXPECT_FALSE(refused.get());
    EXPECT_EQ(queue.Dequeue(), nullptr);
    queue.Uncancel();
    EXPECT_EQ(queue.count(), 2);
    // The consumer putting a record back into its full queue is refused at once.
    auto back = std::async(std::launch::async, [&] { return queue.Enqueue(third.get(), false); });
    ASSERT_EQ(back.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(back.get());
    EXPECT_EQ(queue.count(), 2);

    // A queue that does not wait answers at once: null when empty, false when full. A null record
    // is refused as well.
    C_KVDataPriorityQueue nonBlocking(Path(), &source, 1, false, false);
    EXPECT_EQ(nonBlocking.Dequeue(), nullptr);
    ASSERT_TRUE(nonBlocking.Enqueue(third.get()));
    EXPECT_FALSE(nonBlocking.Enqueue(third.get()));
    EXPECT_FALSE(nonBlocking.Enqueue(nullptr));
}

TEST_F(PriorityQueueTest, KeepsItsOwnCopiesOfTheSourceAndTheRecords)
{
    auto ownSource = std::make_unique<C_SizePriority>();
    C_KVDataPriorityQueue queue(Path(), ownSource.get(), 10, false, false);
    // The source is destroyed while the queue is in use, so the queue has to work with its own
    // clone.
    ownSource.reset();
    auto record = Folder("/k/low", 1);
    ASSERT_TRUE(queue.Enqueue(record.get()));
    // The priority was fixed at 1 on entry. If the queue looked at the caller's record later, 100
    // would put it ahead of /k/high.
    record->SetSize(100);
    ASSERT_TRUE(queue.Enqueue(Folder("/k/high", 2).get()));
    EXPECT_EQ(TakeNames(queue.Dequeue(2)), QStringList({ "/k/high", "/k/low" }));
}

// Each case changes one aspect of a plain file record and compares what comes out with a clone
// made beforehand.
TEST_F(PriorityQueueTest, FileRecordsComeOutAsTheyWentIn)
{
    const struct {
        const char* name;
        std::function<void(C_KVDataFileInfo&)> change;
    } cases[] = {
        { "no date nor permissions read", [](C_KVDataFileInfo&) {} },
        { "as the walk makes it",
            [](C_KVDataFileInfo& r) {
                r.SetDateLastModif("2026-12-17 12:10:00");
                r.SetPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
            } },
        { "meta and application data",
            [](C_KVDataFileInfo& r) {
                r.SetMetaData("flags=7");
                r.SetApplicationData("app|data");
            } },
        { "versions", [](C_KVDataFileInfo& r) { r.SetVersionInfo(new C_KVVersionInfo(3, 4096)); } },
        { "a caption unlike its name", [](C_KVDataFileInfo& r) { r.GetDisplayInfo()->SetCaption("Other"); } },
        { "a hash unlike its date", [](C_KVDataFileInfo& r) { r.SetHashData("0123abcd"); } },
        { "another vault and attributes",
            [](C_KVDataFileInfo& r) {
                r.SetVaultID(C_KVDataInfo::kNoVault);
                r.SetAllAttributes(0x4001);
            } },
        { "a name beyond ASCII",
            [](C_KVDataFileInfo& r) { r.SetName(QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80.txt")); } },
        { "a run of slashes in its path", [](C_KVDataFileInfo& r) { r.SetAbsolutePath("/w//x/"); } },
        { "built from another record",
            [](C_KVDataFileInfo& r) { r.BuildFrom(static_cast<C_KVDataInfo*>(File("/src/a.txt", 5).get()), 100); } },
        { "a parent of its own",
            [](C_KVDataFileInfo& r) { r.SetParent(new C_KVDataFolderInfo("/own/parent", 100, QStringLiteral("-"))); } },
    };
    // One queue serves all cases, since each takes out the record it put in and leaves the queue
    // empty.
    C_KVDataPriorityQueue queue(Path(), &source, 100, false, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<I_KVDataInfo> record = std::make_unique<C_KVDataFileInfo>("/w/x/item.txt", 100, QString());
        record->SetSize(12345);
        c.change(static_cast<C_KVDataFileInfo&>(*record));
        // The clone is the reference for the comparison. It has to be made before the original is
        // destroyed, which in turn shows that the queue does not lean on the caller's object.
        const std::unique_ptr<I_KVDataInfo> copy(record->Clone());
        ASSERT_TRUE(queue.Enqueue(record.get()));
        record.reset();
        const std::unique_ptr<I_KVDataInfo> out(queue.Dequeue());
        ASSERT_TRUE(out);
        // The exact class is needed, not just a compatible one, because the casts below rely on
        // it.
        ASSERT_EQ(typeid(*out), typeid(C_KVDataFileInfo));
        EXPECT_EQ(out->Serialize(), copy->Serialize());
        EXPECT_EQ(out->GetID(), copy->GetID());
        EXPECT_EQ(out->GetAbsolutePath(), copy->GetAbsolutePath());
        EXPECT_EQ(out->GetHashData(), copy->GetHashData());
        const auto* file = static_cast<const C_KVDataFileInfo*>(out.get());
        const auto* expected = static_cast<const C_KVDataFileInfo*>(copy.get());
        // Permissions, origin and parent are compared one by one, so the test does not rely on the
        // serialized text to reveal a difference in them.
        EXPECT_EQ(file->HasPermissions(), expected->HasPermissions());
        EXPECT_EQ(file->GetPermissions(), expected->GetPermissions());
        // Both must have an origin or both must lack one; otherwise the next step could follow a
        // null pointer.
        ASSERT_EQ(out->GetBuiltFrom() != nullptr, copy->GetBuiltFrom() != nullptr);
        if (copy->GetBuiltFrom()) {
            EXPECT_EQ(out->GetBuiltFrom()->Serialize(), copy->GetBuiltFrom()->Serialize());
        }
        EXPECT_EQ(file->HasParentOfItsOwn(), expected->HasParentOfItsOwn());
        EXPECT_EQ(out->GetParent()->GetAbsolutePath(), copy->GetParent()->GetAbsolutePath());
    }
}

TEST_F(PriorityQueueTest, PersistentQueueComesBackInTheSameOrder)
{
    for (const auto& [kind, make] : kKinds) {
        SCOPED_TRACE(kind);
        {
            C_KVDataPriorityQueue queue(Path(), &source, 16384, true, true);
            for (const auto& [path, size] : std::vector<std::pair<const char*, uint64_t>> {
                     { "/p/a", 2 }, { "/p/b", 7 }, { "/p/c", 5 }, { "/p/d", 1 } })
                ASSERT_TRUE(queue.Enqueue(make(path, size, 100).get()));
            // Takes out /p/b with priority 7, leaving 5, 2 and 1. The file must therefore count
            // three records and begin with /p/c.
            TakeName(queue.Dequeue());
        }
        const QByteArray file = ReadFile(Path());
        ASSERT_GE(file.size(), 4);
        EXPECT_EQ(file.left(4), Le(3, 4));
        // In heap order, each record's priority, length and text.
        const QByteArray first = make("/p/c", 5, 100)->Serialize().toUtf8();
        // Skips the 4-byte count, then compares 12 bytes of priority and length plus the text
        // itself.
        EXPECT_EQ(file.mid(4, 12 + first.size()), SavedRecord(5, first));

        C_KVDataPriorityQueue queue(Path(), &source, 16384, true, true);
        // Loading consumes the file, so the same records cannot be loaded a second time.
        EXPECT_FALSE(QFile::exists(Path()));
        EXPECT_EQ(queue.count(), 3);
        EXPECT_EQ(TakeNames(queue.Dequeue(3)), QStringList({ "/p/c", "/p/a", "/p/d" }));
    }
}

TEST_F(PriorityQueueTest, MailOfTheUnsavedKindIsLeftOut)
{
    {
        // Only the mail m5 is missing after the reload. The folder /f/5 shows that a 5 in the name
        // is not what decides.
        C_KVDataPriorityQueue queue(Path(), &source, 10, false, true);
        ASSERT_TRUE(queue.Enqueue(Mail("m5", 5).get()));
        ASSERT_TRUE(queue.Enqueue(Mail("m8", 8).get()));
        ASSERT_TRUE(queue.Enqueue(Folder("/f/5", 0).get()));
    }
    C_KVDataPriorityQueue queue(Path(), &source, 10, false, true);
    QStringList ids = TakeNames(queue.Dequeue(5));
    // Sorting limits the check to which records return, whatever their order.
    ids.sort();
    EXPECT_EQ(ids, QStringList({ "/f/5", "m8" }));
}

TEST_F(PriorityQueueTest, DamagedSaveFileStartsEmpty)
{
    // A valid record, so that in the cases built from it the count or the cut is the only damage.
    const QByteArray good = SavedRecord(3, Folder("/d/good")->Serialize().toUtf8());
    // The counts are tested against a capacity of 10, so 11 is one too many, and 0xFFFFFFFF reads
    // as -1 in a signed 32-bit number. In the first case one good record is followed by nothing
    // where a second was announced: the good one is given up too.
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        { "count above the records", Le(2, 4) + good },
        { "count above the capacity", Le(11, 4) },
        { "negative count", Le(0xFFFFFFFF, 4) },
        { "short count", QByteArray(2, '\0') },
        { "length above the bound", Le(1, 4) + Le(1, 8) + Le(C_KVDataPriorityQueue::kMaxTextLength + 1, 4) },
        { "text cut short", Le(1, 4) + good.left(good.size() - 3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path(), c.file);
        C_KVDataPriorityQueue queue(Path(), &source, 10, false, true);
        EXPECT_EQ(queue.count(), 0);
        EXPECT_EQ(queue.Dequeue(), nullptr);
        // The damaged file is removed as well, so the next start does not meet it again.
        EXPECT_FALSE(QFile::exists(Path()));
        EXPECT_TRUE(capture.Contains("bad file"));
        // Without this, the report of one case would satisfy the check of the next.
        capture.Clear();
    }
    // No file is left at this point: the queue starts empty and there is nothing to recover.
    C_KVDataPriorityQueue queue(Path(), &source, 10, false, true);
    EXPECT_EQ(queue.count(), 0);
    EXPECT_FALSE(queue.RecoverFromFile());
}

TEST_F(PriorityQueueTest, OneRecordNeverSpoilsTheWholeSaveFile)
{
    // A long item text that the old 32 KiB bound refused, one longer than any bound, and a text no
    // builder knows: the others all come back.
    const QString longName = "/l/" + QString(40000, QLatin1Char('n'));
    for (const auto& [kind, make] : kKinds) {
        SCOPED_TRACE(kind);
        {
            C_KVDataPriorityQueue queue(Path(), &source, 10, false, true);
            ASSERT_TRUE(queue.Enqueue(make(longName, 9, 100).get()));
            // The queue accepts this record; it is left out only when the file is written.
            ASSERT_TRUE(
                queue.Enqueue(make("/l/huge" + QString(C_KVDataPriorityQueue::kMaxTextLength, 'h'), 8, 100).get()));
            ASSERT_TRUE(queue.Enqueue(make("/l/small", 1, 100).get()));
        }
        EXPECT_TRUE(capture.Contains("record too long, left out: /l/huge"));
        QByteArray file = ReadFile(Path());
        // Two of the three records were saved. The count is raised to 3 along with the added
        // record, since the reader would otherwise stop before reaching it.
        ASSERT_EQ(file.left(4), Le(2, 4));
        file.replace(0, 4, Le(3, 4));
        // The added record has a correct length and only its type is unknown, so the reader can
        // step over it. A wrong length would cost the whole file, as the previous test shows.
        file += SavedRecord(5, "type=99|ver=1|");
        WriteFile(Path(), file);

        C_KVDataPriorityQueue queue(Path(), &source, 10, false, true);
        EXPECT_TRUE(capture.Contains("1 records could not be rebuilt"));
        EXPECT_EQ(queue.count(), 2);
        EXPECT_EQ(TakeNames(queue.Dequeue(5)), QStringList({ longName, "/l/small" }));
        capture.Clear();
    }
}

// Four producers add 500 records each, and three consumers take them. All 2000 names must arrive
// exactly once.
TEST_F(PriorityQueueTest, ProducersAndConsumersLoseAndRepeatNothing)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 3;
    constexpr int kEach = 500;
    // Sixteen places for 2000 records force the producers to wait often, so waiting and waking are
    // tested along with the order.
    C_KVDataPriorityQueue queue(Path(), &source, 16, true, false);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // The producer number is captured by value, because the loop changes it while the thread
        // runs.
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) {
                // Records held as themselves and as their texts, mixed in one heap.
                const MakeRecord make = kKinds[i % 2].second;
                if (!queue.Enqueue(
                        make(QStringLiteral("/t%1/%2").arg(p).arg(i), static_cast<uint64_t>(i % 7), 100).get()))
                    ADD_FAILURE() << "refused";
            }
        });
    }
    // Each consumer fills a list of its own, so no lock is needed. The outer vector has its full
    // size before the threads start and does not move afterwards.
    std::vector<std::vector<QString>> taken(kConsumers);
    std::vector<std::thread> consumers;
    for (int c = 0; c < kConsumers; ++c) {
        consumers.emplace_back([&queue, &taken, c] {
            for (;;) {
                // The consumers take up to one, two and three records at a time. An empty list
                // comes only after Cancel and ends the loop.
                const QList<I_KVDataInfo*> records = queue.Dequeue(1 + c);
                if (records.isEmpty())
                    return;
                for (const QString& name : TakeNames(records))
                    taken[c].push_back(name);
            }
        });
    }
    // The order matters: producers finish first, then the queue runs empty, and only then is it
    // cancelled. An earlier Cancel would refuse records or leave some inside, and without it the
    // consumers would wait forever.
    for (auto& thread : producers)
        thread.join();
    while (queue.count() > 0)
        std::this_thread::yield();
    queue.Cancel();
    for (auto& thread : consumers)
        thread.join();
    std::set<QString> all;
    for (const auto& names : taken) {
        // Insertion into the set fails for a name already seen, which exposes a repeated record;
        // the final size exposes a lost one.
        for (const QString& name : names)
            EXPECT_TRUE(all.insert(name).second) << name.toStdString();
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kProducers * kEach));
}
