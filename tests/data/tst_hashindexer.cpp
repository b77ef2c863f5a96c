/*
 * Exercises an indexer that stands in front of a record queue and refuses an item whose key is
 * already waiting. Add builds a key from vault and ID, then passes the record to the queue.
 * TakeFirst hands out the oldest record but holds its key until the next take or ClearFirstHash,
 * so an item in progress cannot be queued again meanwhile. Several tests also share the indexer
 * between threads, where a full or empty queue makes callers wait until a take, an add or Cancel
 * releases them.
 */
#include "data/C_KVDataQueue.h"
#include "data/C_KVHashIndexer.h"
#include "tests/data/KVQueueTestRecords.h"
#include "tests/support/KVTempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

namespace {

// Both sides wait: a producer while the queue is full, a consumer while it is empty.
constexpr int kBlocking = KVQUEUE_BLOCK_ENQUEUE | KVQUEUE_BLOCK_DEQUEUE;

class HashIndexerTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQueueTestTypes(); }

    C_KVTempHome home;
};

} // namespace

TEST_F(HashIndexerTest, KeyIsTheVaultThenTheID)
{
    EXPECT_EQ(C_KVHashIndexer::GetHash(Folder("/a/b", 0, 100).get()), "100/a/b");
    // A vault of -1 is written as an unsigned 64-bit number, 2^64 - 1.
    EXPECT_EQ(C_KVHashIndexer::GetHash(Folder("/a/b", 0, -1).get()), "18446744073709551615/a/b");
    EXPECT_EQ(C_KVHashIndexer::GetHash(nullptr), QString());
}

TEST_F(HashIndexerTest, RefusesAnItemAlreadyWaitingWhateverItsCase)
{
    C_KVDataQueue queue(0x100000, 0);
    C_KVHashIndexer indexer(&queue);
    EXPECT_TRUE(indexer.Add(Folder("/Docs/Report").get()));
    EXPECT_FALSE(indexer.Add(Folder("/docs/REPORT").get()));
    // The same path with vault 7 makes another key, so it is queued beside the first.
    EXPECT_TRUE(indexer.Add(Folder("/docs/REPORT", 0, 7).get()));
    EXPECT_EQ(queue.count(), 2);
    EXPECT_EQ(indexer.count(), 2);
    EXPECT_TRUE(indexer.Exists(Folder("/DOCS/report").get()));
    EXPECT_FALSE(indexer.Exists(Folder("/docs/other").get()));
    EXPECT_FALSE(indexer.Add(nullptr));
    EXPECT_FALSE(indexer.Exists(nullptr));
}

TEST_F(HashIndexerTest, KeepsManyKeysFindable)
{
    C_KVDataQueue queue(0x100000, 0);
    C_KVHashIndexer indexer(&queue);
    // 7919 % 300 is 119, which shares no factor with 300, so the order runs 0, 119, 238, 57 and
    // on, and holds each number from 0 to 299 once.
    std::vector<int> order(300);
    for (int i = 0; i < 300; ++i)
        order[i] = (i * 7919) % 300;
    for (const int i : order)
        ASSERT_TRUE(indexer.Add(Folder(QStringLiteral("/k/%1").arg(i, 3, 10, QLatin1Char('0'))).get()));
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(indexer.Exists(Folder(QStringLiteral("/K/%1").arg(i, 3, 10, QLatin1Char('0'))).get())) << i;
        EXPECT_FALSE(indexer.Add(Folder(QStringLiteral("/k/%1").arg(i, 3, 10, QLatin1Char('0'))).get())) << i;
    }
    EXPECT_FALSE(indexer.Exists(Folder("/k/300").get()));
    EXPECT_FALSE(indexer.Exists(Folder("/a").get()));
    EXPECT_EQ(queue.count(), 300);
}

TEST_F(HashIndexerTest, TakenItemStaysIndexedUntilTheNextTake)
{
    C_KVDataQueue queue(0x100000, 0);
    C_KVHashIndexer indexer(&queue);
    ASSERT_TRUE(indexer.Add(Folder("/u/1").get()));
    ASSERT_TRUE(indexer.Add(Folder("/u/2").get()));
    EXPECT_EQ(TakeName(indexer.TakeFirst()), "/u/1");
    // count() follows the records still waiting, not the keys held: /u/1 is out, yet its key still
    // blocks a new add.
    EXPECT_EQ(indexer.count(), 1);
    EXPECT_FALSE(indexer.Add(Folder("/u/1").get()));
    EXPECT_TRUE(indexer.Exists(Folder("/u/1").get()));

    // This take frees the key of /u/1 and holds that of /u/2 in its place.
    EXPECT_EQ(TakeName(indexer.TakeFirst()), "/u/2");
    EXPECT_TRUE(indexer.Add(Folder("/u/1").get()));
    EXPECT_FALSE(indexer.Add(Folder("/u/2").get()));
    indexer.ClearFirstHash();
    EXPECT_TRUE(indexer.Add(Folder("/u/2").get()));
    EXPECT_EQ(indexer.count(), 2);
    EXPECT_EQ(TakeNames(indexer.GetAll()), QStringList({ "/u/1", "/u/2" }));
    EXPECT_EQ(queue.count(), 2);
}

TEST_F(HashIndexerTest, IndexesWhatTheQueueHoldsAlready)
{
    C_KVDataQueue queue(home.Sub("ToBackup"), 0x100000, KVQUEUE_ON_DISK);
    // These go straight into the queue, so the indexer's constructor has to collect their keys
    // itself.
    for (const char* name : { "/q/a", "/q/b", "/q/c" })
        ASSERT_TRUE(queue.Enqueue(Folder(name).get()));
    C_KVHashIndexer indexer(&queue);
    EXPECT_EQ(indexer.count(), 3);
    EXPECT_TRUE(indexer.Exists(Folder("/q/b").get()));
    EXPECT_FALSE(indexer.Add(Folder("/Q/C").get()));
    EXPECT_EQ(queue.count(), 3);
}

TEST_F(HashIndexerTest, ARefusedRecordLeavesNoKey)
{
    C_KVDataQueue queue(0x100000, 0);
    ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 1));
    C_KVHashIndexer indexer(&queue);
    ASSERT_TRUE(indexer.Add(Folder("/f/1").get()));
    // Without a blocking flag a full queue refuses at once. Had the key stayed behind, the add
    // after the take below would be refused as a duplicate.
    EXPECT_FALSE(indexer.Add(Folder("/f/2").get()));
    EXPECT_FALSE(indexer.Exists(Folder("/f/2").get()));
    EXPECT_EQ(indexer.count(), 1);
    TakeName(indexer.TakeFirst());
    EXPECT_TRUE(indexer.Add(Folder("/f/2").get()));
}

// The queue's consumer putting a record back into a queue that producers keep full: refused at once,
// leaving no key, where a producer's add would wait.
TEST_F(HashIndexerTest, AnAddThatMustNotWaitIsRefusedByAFullBlockingQueue)
{
    C_KVDataQueue queue(0x100000, kBlocking);
    ASSERT_TRUE(queue.SetPolicy(KVQUEUE_POLICY_COUNT, 2));
    C_KVHashIndexer indexer(&queue);
    ASSERT_TRUE(indexer.Add(Folder("/w/1").get(), false));
    ASSERT_TRUE(indexer.Add(Folder("/w/2").get()));
    auto back = std::async(std::launch::async, [&] { return indexer.Add(Folder("/w/3").get(), false); });
    ASSERT_EQ(back.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(back.get());
    EXPECT_FALSE(indexer.Exists(Folder("/w/3").get()));
    EXPECT_EQ(indexer.count(), 2);

    auto producer = std::async(std::launch::async, [&] { return indexer.Add(Folder("/w/4").get()); });
    // Still waiting after 150 ms because two records fill the queue; the next take makes the room
    // it needs.
    EXPECT_EQ(producer.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    EXPECT_EQ(TakeName(indexer.TakeFirst()), "/w/1");
    EXPECT_TRUE(producer.get());
    EXPECT_EQ(TakeNames(indexer.GetAll()), QStringList({ "/w/2", "/w/4" }));
}

TEST_F(HashIndexerTest, CancelDetachesFromTheQueue)
{
    C_KVDataQueue queue(0x100000, kBlocking);
    auto indexer = std::make_unique<C_KVHashIndexer>(&queue);
    ASSERT_TRUE(indexer->Add(Folder("/c/1").get()));
    TakeName(indexer->TakeFirst());
    // The queue is empty by now, so this call waits until Cancel makes it return null. Its result
    // is collected before the indexer is destroyed, because the thread is still using it.
    auto waiting = std::async(std::launch::async, [&] { return indexer->TakeFirst(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
    indexer->Cancel();
    EXPECT_EQ(waiting.get(), nullptr);
    EXPECT_FALSE(indexer->Add(Folder("/c/2").get()));
    EXPECT_EQ(indexer->TakeFirst(), nullptr);
    EXPECT_EQ(indexer->count(), 0);
    EXPECT_TRUE(indexer->GetAll().isEmpty());
    indexer.reset();
    // The queue outlives its indexer.
    queue.Uncancel();
    EXPECT_TRUE(queue.Enqueue(Folder("/c/3").get()));
}

TEST_F(HashIndexerTest, ConcurrentProducersQueueEachItemOnce)
{
    constexpr int kProducers = 4;
    constexpr int kItems = 200;
    C_KVDataQueue queue(0x100000, kBlocking);
    C_KVHashIndexer indexer(&queue);
    std::atomic<int> accepted { 0 };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kItems; ++i) {
                // The producers walk the same 200 names from different starts, 0, 37, 74 and 111:
                // 800 adds, of which 200 are accepted.
                const int item = (i + p * 37) % kItems;
                if (indexer.Add(Folder(QStringLiteral("/same/%1").arg(item)).get()))
                    ++accepted;
            }
        });
    }
    for (auto& thread : producers)
        thread.join();
    EXPECT_EQ(accepted.load(), kItems);
    EXPECT_EQ(queue.count(), kItems);

    // Then producers and a consumer at once, each item distinct: nothing lost or repeated.
    std::set<QString> taken;
    // Runs until Cancel makes TakeFirst return null. It also drains the 200 records left by the
    // first phase.
    std::thread consumer([&] {
        for (;;) {
            I_KVDataInfo* record = indexer.TakeFirst();
            if (!record)
                return;
            EXPECT_TRUE(taken.insert(TakeName(record)).second);
        }
    });
    // These threads are already joined, and joining them again below would throw.
    producers.clear();
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kItems; ++i)
                EXPECT_TRUE(indexer.Add(Folder(QStringLiteral("/p%1/%2").arg(p).arg(i)).get()));
        });
    }
    for (auto& thread : producers)
        thread.join();
    // Cancel ends the takes, so the queue has to be empty first.
    while (indexer.count() > 0)
        std::this_thread::yield();
    indexer.Cancel();
    // The set has no lock, so it is read after the consumer has ended: 200 names from the first
    // phase and 4 x 200 from the second make 1000.
    consumer.join();
    EXPECT_EQ(taken.size(), static_cast<size_t>(kItems * (kProducers + 1)));
}
