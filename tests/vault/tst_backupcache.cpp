// The backup-set figures cache: copies out, bounded adjustments, expiry after too many adjustments,
// nothing changed without figures, and safe use from several threads.
#include "data/C_KVDataBackupInfo.h"
#include "vault/C_KVLSBackupCache.h"

#include <QThread>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Takes used, free and quota as given, without checking that they add up, so a test can set up
// figures a real account would not have. The four texts are fixed, which lets the update test see
// each of them replaced.
C_KVDataBackupInfo Figures(int64_t used, int64_t free, int64_t quota, int32_t files)
{
    C_KVDataBackupInfo info;
    info.m_name = "Docs";
    info.m_workstationID = "ws-1";
    info.m_workstationName = "Desk";
    info.m_session = "s1";
    info.m_used = used;
    info.m_free = free;
    info.m_quota = quota;
    info.m_nbFiles = files;
    return info;
}

// LSBackup answers a heap copy that the caller has to delete, or null when the cache holds no
// figures. Wrapping it here frees every copy even when an assertion leaves the test early.
std::unique_ptr<C_KVDataBackupInfo> Read(C_KVLSBackupCache& cache)
{
    return std::unique_ptr<C_KVDataBackupInfo>(cache.LSBackup());
}

} // namespace

TEST(BackupCache, SingletonIsMadeOnceAndHandsOutCopies)
{
    C_KVLSBackupCache* cache = C_KVLSBackupCache::GetCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(C_KVLSBackupCache::GetCache(), cache);
    C_KVDataBackupInfo given = Figures(100, 900, 1000, 3);
    cache->ResetBackupInfo(&given);
    auto copy = Read(*cache);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(*copy == given);
    EXPECT_EQ(copy->m_used, 100);
    EXPECT_EQ(copy->m_nbFiles, 3);
    // The first copy is freed before the second is read, so the second read cannot lean on memory
    // the caller already gave back.
    copy.reset();
    auto again = Read(*cache);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_free, 900);
    // The singleton lives as long as the process, so it is emptied again rather than left with
    // these figures for later code.
    cache->Invalidate();
    EXPECT_EQ(Read(*cache), nullptr);
}

TEST(BackupCache, AdjustmentsStayWithinTheFigures)
{
    struct Case {
        const char* what;
        int64_t used, free, quota;
        int32_t files;
        long long delta;
        long fileDelta;
        int64_t usedAfter, freeAfter;
        int32_t filesAfter;
    };
    // In the first row only 200 of the 500 fit: used goes from 1000 to 1200 and free to 0. In the
    // second, free takes the whole 500 (100 to 600) although only 300 were used, and used stops at
    // 0.
    const std::vector<Case> cases = {
        { "upload bounded by the free space", 1000, 200, 1200, 5, 500, 1, 1200, 0, 6 },
        { "deletion bounded by the used space, free adjusted first", 300, 100, 2000, 5, -500, 0, 0, 600, 5 },
        { "file count never below zero", 10, 10, 20, 2, 0, -3, 10, 10, 0 },
        { "plain upload", 10, 90, 100, 1, 40, 2, 50, 50, 3 },
    };
    C_KVLSBackupCache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C_KVDataBackupInfo given = Figures(c.used, c.free, c.quota, c.files);
        cache.ResetBackupInfo(&given);
        cache.incSize(c.delta, c.fileDelta);
        auto after = Read(cache);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->m_used, c.usedAfter);
        EXPECT_EQ(after->m_free, c.freeAfter);
        EXPECT_EQ(after->m_nbFiles, c.filesAfter);
    }
}

TEST(BackupCache, AnAccountWithoutQuotaKeepsItsFreeSpaceUnknown)
{
    C_KVLSBackupCache cache;
    // With the free space unknown there is nothing to bound the upload by, so used grows by the
    // full delta: 10 + 5000 = 5010.
    C_KVDataBackupInfo given = Figures(10, C_KVDataBackupInfo::kUnknown, C_KVDataBackupInfo::kUnknown, 1);
    cache.ResetBackupInfo(&given);
    cache.incSize(5000, 1);
    auto after = Read(cache);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_used, 5010);
    EXPECT_EQ(after->GetSizeFree(), std::numeric_limits<uint64_t>::max());
}

TEST(BackupCache, TooManyAdjustmentsExpireTheFigures)
{
    C_KVLSBackupCache cache;
    C_KVDataBackupInfo given = Figures(0, 1000000, 1000000, 0);
    cache.ResetBackupInfo(&given);
    for (int i = 0; i < C_KVLSBackupCache::kMaxAdjustments; ++i)
        cache.incSize(1, 0);
    ASSERT_NE(Read(cache), nullptr);
    // The loop used up the allowance exactly and the figures were still readable; this one
    // adjustment more is what drops them.
    cache.incSize(1, 0);
    EXPECT_EQ(Read(cache), nullptr);
    // Gone for good, not only hidden: a further adjustment finds nothing either.
    cache.incSize(1, 0);
    EXPECT_EQ(Read(cache), nullptr);
    cache.ResetBackupInfo(&given);
    EXPECT_NE(Read(cache), nullptr);
}

TEST(BackupCache, NothingChangesWithoutFigures)
{
    C_KVLSBackupCache cache;
    cache.incSize(10, 1);
    cache.updateSize(1, 2, 3, true);
    cache.updateInfo("a", "b", "c", "d");
    EXPECT_EQ(Read(cache), nullptr);
    // The adjustments were not counted either: a fresh set of figures still takes the full allowance.
    C_KVDataBackupInfo given = Figures(0, 100000, 100000, 0);
    cache.ResetBackupInfo(&given);
    // Had any of the three calls above been counted, this loop would pass the limit and the read
    // below would find nothing.
    for (int i = 0; i < C_KVLSBackupCache::kMaxAdjustments; ++i)
        cache.incSize(0, 0);
    EXPECT_NE(Read(cache), nullptr);
}

TEST(BackupCache, UpdatesReplaceTheNamedFields)
{
    C_KVLSBackupCache cache;
    C_KVDataBackupInfo given = Figures(1, 2, 3, 4);
    cache.ResetBackupInfo(&given);
    // The order is quota, used, free, unlimited. The file count belongs to neither update call, so
    // it has to stay 4.
    cache.updateSize(5000, 1000, 4000, true);
    cache.updateInfo("Photos", "Laptop", "ws-9", "s9");
    auto after = Read(cache);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_quota, 5000);
    EXPECT_EQ(after->m_used, 1000);
    EXPECT_EQ(after->m_free, 4000);
    EXPECT_TRUE(after->m_unlimited);
    EXPECT_EQ(after->m_name, "Photos");
    EXPECT_EQ(after->m_workstationName, "Laptop");
    EXPECT_EQ(after->m_workstationID, "ws-9");
    EXPECT_EQ(after->m_session, "s9");
    EXPECT_EQ(after->m_nbFiles, 4);
}

TEST(BackupCache, ConcurrentAdjustmentsAreAllCounted)
{
    C_KVLSBackupCache cache;
    C_KVDataBackupInfo given = Figures(0, 1000000, 1000000, 0);
    cache.ResetBackupInfo(&given);
    std::vector<std::unique_ptr<QThread>> threads;
    // Four threads of 500 rounds make 2000 adjustments: 4000 bytes and 2000 files. This only works
    // while kMaxAdjustments is at least 2000, as the figures would otherwise expire midway.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([&cache]() {
            for (int i = 0; i < 500; ++i) {
                cache.incSize(2, 1);
                delete cache.LSBackup();
            }
        }));
        threads.back()->start();
    }
    // The threads use the local cache by reference, so each has to end before the totals are read.
    for (auto& thread : threads)
        ASSERT_TRUE(thread->wait(60000));
    auto after = Read(cache);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_used, 4000);
    EXPECT_EQ(after->m_nbFiles, 2000);
    EXPECT_EQ(after->m_free, 1000000 - 4000);
}
