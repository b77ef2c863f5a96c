// The upload priority of the records entering the backup run's priority queue, over the real selection
// model (extension lists, backup-now list) and the real interrupted-upload record of the engine.
#include "engine/actions/C_KVBackupPriority.h"

#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataMailInfo.h"
#include "data/C_KVDataPriorityQueue.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/engine/KVEngineTestKit.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0, 0));

QString Ago(qint64 seconds)
{
    return kNow.addSecs(-seconds).toString("yyyy-MM-dd hh:mm:ss");
}

std::unique_ptr<C_KVDataFileInfo> File(const QString& name, uint64_t size, qint64 ageSeconds, int32_t vault = 100000)
{
    auto record = std::make_unique<C_KVDataFileInfo>(name, vault, "-");
    record->SetSize(size);
    record->SetDateLastModif(Ago(ageSeconds));
    return record;
}

uint32_t High(uint64_t priority)
{
    EXPECT_EQ(priority & 0xffffffffu, 0u);
    return static_cast<uint32_t>(priority >> 32);
}

class BackupPriority : public kvengine::EngineTest
{
protected:
    void SetUp() override
    {
        kvengine::EngineTest::SetUp();
        ASSERT_TRUE(StartCentre());
        m_core = std::make_unique<C_KVBackupCore>();
        ASSERT_TRUE(CreateBackupSelection());
        ASSERT_TRUE(InitBackupSelection());
    }
    void TearDown() override
    {
        DeleteBackupSelection();
        m_core.reset();
        kvengine::EngineTest::TearDown();
    }
    std::unique_ptr<C_KVBackupCore> m_core;
    C_KVBackupPriority m_priority;
};

TEST_F(BackupPriority, EachFieldTakesItsClassAtEveryBoundary)
{
    struct s_Case {
        const char* name;
        uint64_t size;
        qint64 age;
        int32_t vault;
        uint32_t high;
    };
    // kind << 24 | size << 16 | age << 8 | file type.
    const s_Case cases[] = {
        { "/a/photo.jpg", 500 * 1024, 2 * 86400, 100000, 0x00020205 },
        { "/a/small.doc", 1048575, 604799, 100000, 0x00020204 },
        { "/a/edge.doc", 1048576, 604800, 100000, 0x00010104 },
        { "/a/mid.doc", 10485759, 2419199, 100000, 0x00010104 },
        { "/a/big.doc", 10485760, 2419200, 100000, 0x00000004 },
        { "/a/film.avi", 20 << 20, 60 * 86400, 100000, 0x00000003 },
        { "/a/song.mp3", 10, 10, 100000, 0x00020202 },
        { "/a/thing.zzz", 10, 10, 100000, 0x00020202 },
        { "/a/future.doc", 10, -3600, 100000, 0x00020004 },
        { "/b/bookmarks.zzz", 10, 10, 100005, 0x03020202 },
        { "/b/address.zzz", 10, 10, 110300, 0x03020202 },
        { "/b/other.dat", 10, 10, 101500, 0x02020202 },
        { "/b/inbox.zzz", 10, 10, 101999, 0x01020202 },
    };
    for (const s_Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = File(c.name, c.size, c.age, c.vault);
        EXPECT_EQ(High(m_priority.Evaluate(record.get(), kNow)), c.high);
    }

    // A mail record is no file: the file-type class of "other".
    C_KVDataMailInfo mail;
    mail.SetVaultID(101200);
    mail.SetSize(10);
    mail.SetDateLastModif(Ago(10));
    EXPECT_EQ(High(m_priority.Evaluate(&mail, kNow)), 0x01020202u);

    // The examples rank as they should.
    const uint64_t photo = m_priority.Evaluate(File("/p.jpg", 500 * 1024, 2 * 86400).get(), kNow);
    const uint64_t document = m_priority.Evaluate(File("/d.doc", 5 << 20, 10 * 86400).get(), kNow);
    const uint64_t video = m_priority.Evaluate(File("/v.avi", 20 << 20, 60 * 86400).get(), kNow);
    EXPECT_GT(photo, document);
    EXPECT_GT(document, video);
}

TEST_F(BackupPriority, BackupNowAndTheInterruptedUploadComeFirst)
{
    const auto now = File("/a/now.doc", 20 << 20, 60 * 86400);
    const auto photo = File("/a/photo.jpg", 10, 10);
    GetBackupSelection()->AddBackupNowData(now->Clone());
    EXPECT_EQ(High(m_priority.Evaluate(now.get(), kNow)), 0x20000004u);
    EXPECT_GT(m_priority.Evaluate(now.get(), kNow), m_priority.Evaluate(photo.get(), kNow));

    // No interrupted upload: bit 30 for nobody.
    EXPECT_EQ(High(m_priority.Evaluate(photo.get(), kNow)) & 0x40000000u, 0u);

    // The interrupted upload alone gets exactly bit 30, also on the backup-now list; another file of the
    // same modification time (the same hash data) does not.
    m_core->GetCurrentUploadManager()->SetCurrentUpload(now->Serialize());
    EXPECT_EQ(m_priority.Evaluate(now.get(), kNow), C_KVBackupPriority::kInterruptedUpload);
    EXPECT_EQ(C_KVBackupPriority::kInterruptedUpload, uint64_t(0x40000000) << 32);
    auto twin = File("/a/twin.doc", 20 << 20, 60 * 86400);
    ASSERT_EQ(twin->GetHashData(), now->GetHashData());
    EXPECT_EQ(High(m_priority.Evaluate(twin.get(), kNow)), 0x00000004u);
    // Changed since: another state of the item, no longer the interrupted upload.
    auto changed = File("/a/now.doc", 20 << 20, 30);
    EXPECT_EQ(High(m_priority.Evaluate(changed.get(), kNow)) & 0x40000000u, 0u);

    // In the queue the interrupted upload leaves first, then backup-now, then the rest.
    C_KVDataPriorityQueue queue(m_home.Sub("pq"), &m_priority, 16, true, false);
    ASSERT_TRUE(queue.Enqueue(photo.get()));
    ASSERT_TRUE(queue.Enqueue(twin.get()));
    ASSERT_TRUE(queue.Enqueue(now.get()));
    QStringList order;
    for (I_KVDataInfo* record : queue.Dequeue(3)) {
        order << record->GetID();
        delete record;
    }
    EXPECT_EQ(order, (QStringList { "/a/now.doc", "/a/photo.jpg", "/a/twin.doc" }));
}

TEST_F(BackupPriority, BoundsAreOrderedAndCloned)
{
    const C_KVBackupPriority given(10, 5, 100, 50);
    const std::unique_ptr<I_KVPriority> clone(given.Clone());
    const auto* copy = dynamic_cast<const C_KVBackupPriority*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->SmallSize(), 5u);
    EXPECT_EQ(copy->MediumSize(), 10u);
    EXPECT_EQ(copy->RecentAge(), 50u);
    EXPECT_EQ(copy->MediumAge(), 100u);
    EXPECT_EQ(m_priority.SmallSize(), 0x100000u);
    EXPECT_EQ(m_priority.MediumSize(), 0xa00000u);
    EXPECT_EQ(m_priority.RecentAge(), 604800u);
    EXPECT_EQ(m_priority.MediumAge(), 2419200u);
    // The clone's bounds decide: 7 bytes is medium, 60 seconds recent-but-not.
    EXPECT_EQ(High(copy->Evaluate(File("/a/x.doc", 7, 60).get(), kNow)), 0x00010104u);
}

} // namespace
