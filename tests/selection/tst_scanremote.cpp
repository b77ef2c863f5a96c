// Counting runs of the scanner over the service's side: the stand-in's trees seeded with sizes and
// kept versions in two remote roots, and the purge test that asks the local disk about each remote
// item, with the cases where the local answer says nothing (a missing parent folder, an unmounted
// volume).
#include "tests/selection/KVScanRemoteKit.h"

#include "data/C_KVFiltreExtension.h"
#include "data/C_KVVaultToRestore.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using kvscan::kComputer;
using kvscan::kRemoteDocs;

class ScanRemote : public kvscan::C_RemoteStage
{
protected:
    // Files (4) over the whole computer's tree, documents (0) of the documents root by extension.
    void Bind(C_KVDataInfoScan& scanner, bool withFolders)
    {
        m_files = kvscan::Selection(4, { { KVSELECTION_INCLUDE, T("") } }, kComputer);
        m_docs = kvscan::Selection(0, { { KVSELECTION_CAN_INCLUDE, "/" } }, kRemoteDocs);
        m_docExtension.AddExtension("doc");
        m_docs->AddFilter(&m_docExtension);
        m_multi = std::make_unique<C_KVMultiSelection>();
        ASSERT_TRUE(m_multi->AddSelection(m_files.get()));
        ASSERT_TRUE(m_multi->AddSelection(m_docs.get()));
        ASSERT_TRUE(scanner.Init(m_multi.get(), withFolders, false));
    }
    void Local(const QString& path) { ASSERT_TRUE(kvscan::WriteBytes(path, "local")) << path.toStdString(); }
    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }

    C_KVFiltreExtension m_docExtension;
    std::unique_ptr<C_KVDataInfoSelection> m_files;
    std::unique_ptr<C_KVDataInfoSelection> m_docs;
    std::unique_ptr<C_KVMultiSelection> m_multi;
};

// A count takes each file with its kept versions; a scan takes the file alone. Two remote roots,
// one per selection, and files the extension filter leaves out.
TEST_F(ScanRemote, ACountTakesKeptVersionsAndAScanOnlyTheItem)
{
    Seed(kComputer, T("a.txt"), 40);
    for (const auto& [id, size] : QList<QPair<int, int>> { { 1, 30 }, { 2, 30 }, { 3, 40 } })
        SeedVersion(kComputer, T("a.txt"), id, size);
    Seed(kComputer, T("sub/b.txt"), 10);
    Seed(kComputer, T("sub/deeper/c.txt"), 5);
    Seed(kRemoteDocs, "/letters/x.doc", 7);
    SeedVersion(kRemoteDocs, "/letters/x.doc", 1, 3);
    Seed(kRemoteDocs, "/y.txt", 100);
    // Stored enciphered (44 bytes), the user's file holds 25: a count takes what the service holds,
    // a scan for a restore what it writes back.
    Seed(kRemoteDocs, "/z.doc", 44, "2|#type=1|0|#size=2|25|#;");

    struct s_Case {
        bool count;
        QList<int64_t> numbers;
        QList<int64_t> sizes;
    };
    // a.txt: 1 + 3 versions, 40 + 100 bytes when counting; 1 and 40 when scanning.
    for (const s_Case& run : { s_Case { true, { 6, 3 }, { 155, 54 } }, s_Case { false, { 3, 2 }, { 55, 32 } } }) {
        SCOPED_TRACE(run.count ? "count" : "scan");
        C_KVCommandRecorder ends(Bus(), { CMD_TOOL_CALC_END, CMD_TOOL_SCAN_END });
        C_KVReportCapture log;
        C_KVDataInfoScan scanner;
        scanner.m_scanID = 10000;
        Bind(scanner, false);
        if (run.count)
            EXPECT_TRUE(scanner.Calculate(true, false, false).isEmpty());
        else
            EXPECT_EQ(scanner.Scan(false).size(), 2);
        EXPECT_EQ(scanner.GetNb(0), run.numbers[0]);
        EXPECT_EQ(scanner.GetSize(0), run.sizes[0]);
        EXPECT_EQ(scanner.GetNb(1), run.numbers[1]);
        EXPECT_EQ(scanner.GetSize(1), run.sizes[1]);

        // One end command per selection, in selection order, with the scan identifier first.
        const uint32_t end = run.count ? CMD_TOOL_CALC_END : CMD_TOOL_SCAN_END;
        ASSERT_TRUE(ends.WaitFor(end, 2));
        const auto received = ends.Received(end);
        ASSERT_EQ(received.size(), 2);
        for (int a = 0; a < 2; ++a) {
            const kvscan::s_Counters counters = kvscan::CountersOf(*received[a].command);
            EXPECT_EQ(counters.scanID, 10000);
            EXPECT_EQ(counters.selection, a == 0 ? 4 : 0);
            EXPECT_EQ(int64_t(counters.count), run.numbers[a]);
            EXPECT_EQ(int64_t(counters.size), run.sizes[a]);
        }
        EXPECT_TRUE(log.Contains(QString(" C_KVDataInfoScan::Start() > number=%1, size=%2, category=4")
                                     .arg(run.numbers[0])
                                     .arg(run.sizes[0])));
    }
}

// Only a remote item whose local vault answers "no record" is collected, and only when that answer
// means something: its parent folder is there. Folders are results too, as for the statistics run.
TEST_F(ScanRemote, APurgeCountCollectsOnlyItemsTheLocalDiskNoLongerHas)
{
    Local(T("kept.txt"));
    Local(T("sub/here.txt"));
    Local(Docs("letters/new.doc"));
    for (const char* name : { "kept.txt", "gone.txt", "sub/", "sub/here.txt", "sub/gone2.txt", "gonedir/",
             "gonedir/x.txt", "gonedir/deep/", "gonedir/deep/y.txt" })
        Seed(kComputer, T(name), 3);
    for (const char* name : { "/old.doc", "/letters/new.doc", "/letters/old2.doc", "/lost/z.doc" })
        Seed(kRemoteDocs, name, 3);

    C_KVVaultToRestore table;
    for (const auto& pair : C_KVVaultToRestore::BuiltInPairs())
        table.AddVaultToRestore(pair.first, pair.second);
    C_KVCommandRecorder ends(Bus(), { CMD_TOOL_CALC_END, CMD_TOOL_CALC_FOUND });
    C_KVDataInfoScan scanner;
    scanner.m_scanID = 10000;
    scanner.m_vaultToRestore = &table;
    Bind(scanner, true);
    const QStringList texts = scanner.Calculate(true, false, true);
    ASSERT_EQ(texts.size(), 2);
    // gonedir/ itself is gone from a folder that is there; what was below it says nothing more.
    EXPECT_EQ(Held(texts[0]), (QStringList { T("gone.txt"), T("gonedir/"), T("sub/gone2.txt") }));
    EXPECT_EQ(Held(texts[1]), (QStringList { "/letters/old2.doc", "/old.doc" }));
    // Every selected remote item is counted, candidate or not; folders are not; no progress with purge.
    EXPECT_EQ(scanner.GetNb(0), 6);
    EXPECT_EQ(scanner.GetNb(1), 4);
    ASSERT_TRUE(ends.WaitFor(CMD_TOOL_CALC_END, 2));
    EXPECT_EQ(ends.Count(CMD_TOOL_CALC_FOUND), 0);
}

TEST_F(ScanRemote, ThePurgeTestNamesWhatItCannotDecide)
{
    Seed(kComputer, T("gone.txt"), 3);
    C_KVDataInfoScan scanner;
    Bind(scanner, false);
    std::unique_ptr<I_KVDataInfo> remote;
    {
        C_KVDataInfoScan lister;
        lister.SetResultHook([&](const I_KVDataInfo* record, int) { remote.reset(record->Clone()); });
        ASSERT_TRUE(lister.Init(m_multi.get(), false, false));
        lister.Scan(false);
    }
    ASSERT_TRUE(remote);
    ASSERT_EQ(remote->GetType(), KVTYPE_REMOTE_FILE);

    C_KVVaultToRestore unpaired;
    unpaired.AddVaultToRestore(kRemoteDocs, 100001);
    C_KVVaultToRestore paired;
    paired.AddVaultToRestore(kComputer, 100000);
    struct s_Case {
        C_KVVaultToRestore* table;
        int selection;
        bool candidate;
        const char* log;
    };
    for (const s_Case& test : {
             s_Case { nullptr, 0, false,
                 "C_KVDataInfoScan::TestForPurge() buildobject error : bad restoring vault in config" },
             s_Case { &unpaired, 0, false, "C_KVDataInfoScan::TestForPurge() bad vault association" },
             s_Case { &paired, 2, false, "C_KVDataInfoScan::TestForPurge() bad param" },
             s_Case { &paired, 0, true, nullptr },
         }) {
        SCOPED_TRACE(test.log ? test.log : "candidate");
        C_KVReportCapture log;
        scanner.m_vaultToRestore = test.table;
        EXPECT_EQ(scanner.TestForPurge(remote.get(), test.selection), test.candidate);
        if (test.log) {
            EXPECT_TRUE(log.Contains(test.log));
        }
    }
}

// A tree on a volume of its own below the mount folder of removable media: while the volume is
// mounted a deleted file is collected; once it is unmounted the empty mount folder answers "no
// record" for everything, and nothing may be collected.
TEST_F(ScanRemote, NothingIsCollectedFromAVolumeThatIsNotMounted)
{
    const QString mountPoint = QString("/mnt/kvscan-%1/").arg(::getpid());
    if (!QDir().mkpath(mountPoint))
        GTEST_SKIP() << "cannot make a mount folder below /mnt (the missing parent case is tested above)";
    struct s_Cleanup {
        QString folder;
        bool mounted = false;
        ~s_Cleanup()
        {
            if (mounted)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
            QDir().rmdir(folder);
        }
    } cleanup { mountPoint };
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs mount allowed here (the missing parent case is tested above)";
    cleanup.mounted = true;
    Local(mountPoint + "kept.jpg");
    Local(mountPoint + "photos/a.jpg");
    for (const char* name : { "kept.jpg", "deleted.jpg", "photos/", "photos/a.jpg" })
        Seed(kComputer, mountPoint + name, 3);

    C_KVVaultToRestore table;
    table.AddVaultToRestore(kComputer, 100000);
    auto collect = [&] {
        auto files = kvscan::Selection(4, { { KVSELECTION_INCLUDE, mountPoint } }, kComputer);
        C_KVMultiSelection multi;
        EXPECT_TRUE(multi.AddSelection(files.get()));
        C_KVDataInfoScan scanner;
        scanner.m_vaultToRestore = &table;
        EXPECT_TRUE(scanner.Init(&multi, true, false));
        const QStringList texts = scanner.Calculate(true, false, true);
        return texts.size() == 1 ? Held(texts[0]) : QStringList { "<no container>" };
    };
    EXPECT_EQ(collect(), QStringList { mountPoint + "deleted.jpg" });

    ASSERT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), 0), 0);
    cleanup.mounted = false;
    ASSERT_TRUE(QDir(mountPoint).exists());
    EXPECT_EQ(collect(), QStringList());
}

} // namespace
