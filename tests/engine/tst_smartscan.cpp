// The smart scan over the real scanner, meta vault and local disk: the change notices, sent on the bus
// as the notification thread sends them, become scans of single items into the run's scan queue.
#include "tests/engine/tst_backuprunkit.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataFileInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "foundation/KVFileUtils.h"
#include "selection/C_KVDataInfoScan.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A record of a path, as the notification thread makes it.
std::unique_ptr<I_KVDataInfo> NoticeRecord(const QString& path)
{
    QString relative = path;
    const int32_t vault = C_KVDataUtils::FolderToVault(relative);
    const QFileInfo info(path);
    if (info.isDir())
        return std::make_unique<C_KVDataFolderInfo>(relative + "/", vault, "-");
    auto record = std::make_unique<C_KVDataFileInfo>(relative, vault, "-");
    record->SetDateLastModif(info.lastModified().toString("yyyy-MM-dd hh:mm:ss"));
    return record;
}

void Notice(uint16_t kind, const QString& path, const QString& second = QString())
{
    C_KVCommand command(CMD_TOOL_FILE_CHANGED);
    command.AddParam(kind);
    const auto first = NoticeRecord(path);
    command.AddParam(static_cast<const I_KVSerialize*>(first.get()));
    if (!second.isEmpty()) {
        const auto other = NoticeRecord(second);
        command.AddParam(static_cast<const I_KVSerialize*>(other.get()));
    }
    kvbackup::Bus()->SendCommand(&command);
}

constexpr uint16_t kAdded = 1;
constexpr uint16_t kRemoved = 2;
constexpr uint16_t kRenamed = 4;
constexpr uint16_t kMoved = 8;
constexpr uint16_t kModified = 16;

class SmartScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(m_stage.Start(ComputerRoot()));
        ASSERT_TRUE(m_stage.Choose({ m_tree }));
        ASSERT_TRUE(GetBackupSelection()->InitStrategy());
        ASSERT_TRUE(QDir().mkpath(m_stage.Recovery()));
        ASSERT_TRUE(C_KVBackupQueues::CreateScanContainer(m_stage.Recovery()));
        for (const char* name : { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "y.txt", "p0.txt", "p1.txt" })
            ASSERT_TRUE(kvbackup::MakeFile(T(name)));
    }
    void TearDown() override
    {
        m_action.Cancel_old(0);
        m_action.wait();
        m_stage.Stop();
    }
    virtual QString ComputerRoot() const { return m_home.Path(); }
    QString T(const QString& name) const { return m_tree + name; }
    QStringList Queued() const
    {
        QStringList names;
        for (I_KVDataInfo* record : C_KVBackupQueues::GetScanContainer()->Dump(-1)) {
            names << kvscan::NameOf(record);
            delete record;
        }
        return names;
    }
    // The documents chosen automatically too, so that the whole computer's step takes part.
    void DocumentsAutomatic()
    {
        ASSERT_TRUE(GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(0, 0), "1", 3));
        ASSERT_TRUE(GetBackupSelection()->InitStrategy());
    }
    // Notices of a document in the HOME, of one in a folder of the test beside it in /tmp, and of a
    // link in the HOME to the latter; what they put in the scan queue.
    QStringList QueuedOfHomeAndBeside()
    {
        const QTemporaryDir beside(QStringLiteral("/tmp/kvbeside-XXXXXX"));
        EXPECT_TRUE(beside.isValid());
        const QString outside = beside.path() + "/shot.txt";
        EXPECT_TRUE(kvbackup::MakeFile(outside));
        EXPECT_TRUE(kvbackup::MakeFile(m_home.Sub("notes.txt")));
        EXPECT_TRUE(QFile::link(outside, m_home.Sub("link.txt")));
        DocumentsAutomatic();
        Start();
        EXPECT_TRUE(Probe(T("p0.txt")));
        for (const QString& path : { outside, m_home.Sub("link.txt"), m_home.Sub("notes.txt") })
            Notice(kModified, path);
        EXPECT_TRUE(Probe(T("p1.txt")));
        return Queued();
    }
    // Sends the probe until it arrives: the action then takes notices.
    bool Probe(const QString& path)
    {
        return kvtest::WaitUntil([&] {
            Notice(kModified, path);
            return kvtest::WaitUntil([&] { return Queued().contains(path); }, 300);
        });
    }
    void Start() { m_action.DoAction(&m_start, nullptr); }

    C_KVTempHome m_home;
    kvbackup::C_RunStage m_stage;
    QString m_tree;
    C_KVCommand m_start { CMD_ACTION_SMART_SCAN };
    C_KVActionSmartScan m_action;
};

TEST_F(SmartScan, BackupNowFirstThenOneScanPerBurstOfNotices)
{
    EXPECT_EQ(m_action.GetActionName(), "C_KVActionSmartScan");
    GetBackupSelection()->AddBackupNowData(NoticeRecord(T("c.txt")).release());
    Start();
    ASSERT_TRUE(Probe(T("b.txt")));
    EXPECT_EQ(Queued().first(), T("c.txt"));

    // Ten modifications within a second: one scan.
    QElapsedTimer sinceBurst;
    sinceBurst.start();
    for (int i = 0; i < 10; ++i)
        Notice(kModified, T("a.txt"));
    ASSERT_TRUE(Probe(T("d.txt")));
    EXPECT_EQ(Queued(), (QStringList { T("c.txt"), T("b.txt"), T("a.txt"), T("d.txt") }));

    // Once the burst is over, the same file is scanned again.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return sinceBurst.elapsed() > 3000; }));
    Notice(kAdded, T("a.txt"));
    ASSERT_TRUE(Probe(T("e.txt")));
    EXPECT_EQ(Queued(), (QStringList { T("c.txt"), T("b.txt"), T("a.txt"), T("d.txt"), T("a.txt"), T("e.txt") }));

    kvbackup::SendOnBus(CMD_TOOL_CANCEL_BACKUP);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return m_action.isFinished(); }));
}

TEST_F(SmartScan, RenamesScanTheirTargetOnlyAndOtherNoticesScanNothing)
{
    Start();
    ASSERT_TRUE(Probe(T("p0.txt")));
    Notice(kRenamed, T("x.txt"), T("y.txt"));
    Notice(kRemoved, T("a.txt"));
    Notice(3, T("b.txt"));
    Notice(32, T("c.txt"));
    // A move without its second path.
    Notice(kMoved, T("d.txt"));
    ASSERT_TRUE(Probe(T("p1.txt")));
    // Renames are served after the updates, removals before them.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Queued().contains(T("y.txt")); }));
    QStringList queued = Queued();
    queued.sort();
    EXPECT_EQ(queued, (QStringList { T("p0.txt"), T("p1.txt"), T("y.txt") }));

    Notice(kMoved, T("old/e.txt"), T("e.txt"));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return Queued().contains(T("e.txt")); }));
    EXPECT_EQ(Queued().size(), 4);

    // The upload worker's end stops it too.
    kvbackup::SendOnBus(CMD_TOOL_BACKUP_PARALLEL_ENDED);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return m_action.isFinished(); }));
}

// A link inside a selected folder must not lead the scan to files outside the selection.
TEST_F(SmartScan, AnItemReachedThroughALinkOutsideTheSelectionIsNotScanned)
{
    const QString outside = m_home.Sub("outside/");
    ASSERT_TRUE(kvbackup::MakeFile(outside + "secret.txt", "secret"));
    ASSERT_TRUE(QFile::link(m_home.Sub("outside"), T("linkdir")));
    ASSERT_TRUE(QFile::link(outside + "secret.txt", T("linkfile.txt")));
    // A link that stays inside the selection is fine.
    ASSERT_TRUE(QDir().mkpath(T("inner")));
    ASSERT_TRUE(kvbackup::MakeFile(T("inner/kept.txt")));
    ASSERT_TRUE(QFile::link(T("inner"), T("innerlink")));
    Start();
    ASSERT_TRUE(Probe(T("p0.txt")));
    for (const QString& path : { T("linkdir/secret.txt"), T("linkfile.txt"), T("innerlink/kept.txt") })
        Notice(kModified, path);
    ASSERT_TRUE(Probe(T("p1.txt")));
    EXPECT_EQ(Queued(), (QStringList { T("p0.txt"), T("innerlink/kept.txt"), T("p1.txt") }));
}

// A test's own folder is the whole computer: nothing beside it is scanned.
TEST_F(SmartScan, TheWholeComputerOfATestIsItsOwnFolder)
{
    EXPECT_EQ(QueuedOfHomeAndBeside(), (QStringList { T("p0.txt"), m_home.Sub("notes.txt"), T("p1.txt") }));
}

class SmartScanOverTheDisk : public SmartScan
{
protected:
    QString ComputerRoot() const override { return QStringLiteral("/"); }
};

// Over the top of the disk, a change in a system folder is not scanned, not even through a link
// in the HOME; the HOME under /tmp stays the user's.
TEST_F(SmartScanOverTheDisk, NoNoticeFromASystemFolderIsScanned)
{
    EXPECT_EQ(QueuedOfHomeAndBeside(), (QStringList { T("p0.txt"), m_home.Sub("notes.txt"), T("p1.txt") }));
}

// A computer of the test's own with two HOMEs side by side in its "home" folder and root's: the user
// is alice, and system items are wanted, so that only the rule of the other users' HOMEs keeps
// anything out.
class SmartScanBesideOtherHomes : public SmartScan
{
protected:
    void SetUp() override
    {
        m_user = m_home.Sub("home/alice");
        ASSERT_TRUE(QDir().mkpath(m_user));
        qputenv("HOME", QFile::encodeName(m_user));
        SmartScan::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(GetAppCenter()->SetConfValue("system", "1", 3));
        m_candidates = QStringList { m_user + "/notes.txt", m_home.Sub("home/bob/secret.txt"),
            m_home.Sub("home/bobby.txt"), m_home.Sub("root/keys.txt"), m_home.Sub("work/project/plan.txt") };
        for (const QString& path : m_candidates)
            ASSERT_TRUE(kvbackup::MakeFile(path));
    }
    QString ComputerRoot() const override { return m_home.Path(); }
    // The candidates among the paths, in the candidates' order.
    QStringList Candidates(const QStringList& paths) const
    {
        QStringList taken;
        for (const QString& path : m_candidates) {
            if (paths.contains(path))
                taken << path;
        }
        return taken;
    }
    // What a full scan of the backup strategy takes.
    QStringList FullScan()
    {
        C_KVDataInfoScan scanner;
        kvscan::C_Results results;
        results.Attach(scanner);
        const std::shared_ptr<C_KVBackupStrategy> strategy = GetBackupSelection()->GetStrategyToBackup();
        EXPECT_TRUE(strategy && scanner.Init(strategy.get(), false, false, false));
        scanner.Scan(false);
        return Candidates(results.Names());
    }
    // What change notices of every candidate take.
    QStringList Notices()
    {
        Start();
        EXPECT_TRUE(Probe(T("p0.txt")));
        for (const QString& path : m_candidates)
            Notice(kModified, path);
        EXPECT_TRUE(Probe(T("p1.txt")));
        return Candidates(Queued());
    }

    QString m_user;
    QStringList m_candidates;
};

// The full scan of the whole computer and the change notices take the same files: the user's and
// those outside every HOME, never one of another user's HOME.
TEST_F(SmartScanBesideOtherHomes, TheFullScanAndTheNoticesTakeTheSameFilesNoneOfAnotherHome)
{
    DocumentsAutomatic();
    const QStringList expected = { m_user + "/notes.txt", m_home.Sub("work/project/plan.txt") };
    EXPECT_EQ(FullScan(), expected);
    EXPECT_EQ(Notices(), expected);
}

} // namespace
