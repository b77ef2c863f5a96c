// The scanner's runs over real trees in a temporary HOME: a scan into one container per selection, a
// one-record scan, the progress of a count (at most one a second, then the totals), and an excluded
// file subtracted from a count that took its root whole.
#include "tests/selection/KVScanTestKit.h"

#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVFiltreExtension.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestVaultReceiver.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using kvscan::kDisk;
using kvscan::Record;
using kvscan::Selection;

// Runs the scanner over real files, or over folder listings that a test vault makes up, and checks
// what comes back. A test starts the stage, puts its selections into one multi-selection, hands
// that to Init and then calls Scan or Calculate. Results are read from the returned container
// texts, from the scanner's own figures and from the commands sent over the bus. A command
// recorder has to exist before the scan it observes.
class ScanRuns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // File and T join names to m_tree without adding a slash, so the path is asked for with
        // its trailing one.
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(QDir().mkpath(m_tree));
    }
    // A failed assertion here ends only this helper; the failure is recorded and the test body
    // goes on.
    void File(const QString& relative, const QByteArray& bytes = "x")
    {
        ASSERT_TRUE(kvscan::WriteBytes(m_tree + relative, bytes)) << relative.toStdString();
    }
    QString T(const QString& relative) const { return m_tree + relative; }
    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }
    // Turns a container text into sorted "path=size" strings, so comparisons don't depend on the
    // order of the scan. A text that can't be read gives one marker entry, which keeps it apart
    // from the empty list of an empty container.
    static QStringList Held(const QString& text)
    {
        C_KVDataContainer container(false, true);
        QString copy = text;
        if (!container.DeSerialize(copy))
            return { "<unreadable>" };
        QStringList names;
        for (unsigned long i = 0; i < container.Count(); ++i) {
            // The index runs up to Count() while records are taken out, so the loop relies on
            // Extract leaving count and positions as they are.
            std::unique_ptr<I_KVDataInfo> record(container.Extract(i));
            names << kvscan::NameOf(record.get()) + "=" + QString::number(record->GetSize());
        }
        names.sort();
        return names;
    }

    // Declared before the stage and therefore destroyed after it: the temporary home outlasts
    // whatever the stage still does in it.
    C_KVTempHome m_home;
    kvscan::C_ScanStage m_stage;
    QString m_tree;
};

TEST_F(ScanRuns, AScanFillsOneContainerPerSelectionAlsoWhenOneStaysEmpty)
{
    ASSERT_TRUE(m_stage.Start());
    File("d/letter.txt", "abc");
    File("d/sub/note.txt", "abcd");
    File("p/photo.jpg", "ab");
    ASSERT_TRUE(QDir().mkpath(T("empty")));
    auto docs = Selection(0, { { KVSELECTION_INCLUDE, T("d/") } });
    auto pictures = Selection(1, { { KVSELECTION_INCLUDE, T("p/") } });
    auto other = Selection(4, { { KVSELECTION_INCLUDE, T("empty/") } });
    C_KVMultiSelection multi;
    // Only raw pointers are passed on; the owners are declared before the multi-selection and so
    // outlive it.
    for (auto* selection : { docs.get(), pictures.get(), other.get() })
        ASSERT_TRUE(multi.AddSelection(selection));
    C_KVCommandRecorder ends(Bus(), { CMD_TOOL_SCAN_END });
    C_KVDataInfoScan scanner;
    ASSERT_TRUE(scanner.Init(&multi, false, false));
    const QStringList texts = scanner.Scan(true);
    // Texts follow the order of AddSelection, not the selection numbers: number 4 is found at
    // index 2.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(Held(texts[0]), (QStringList { T("d/letter.txt=3"), T("d/sub/note.txt=4") }));
    EXPECT_EQ(Held(texts[1]), QStringList { T("p/photo.jpg=2") });
    EXPECT_EQ(Held(texts[2]), QStringList());
    // Three ends for three selections, so the one with the empty folder reports too.
    ASSERT_TRUE(ends.WaitFor(CMD_TOOL_SCAN_END, 3));
    EXPECT_EQ(scanner.GetNb(0), 2);
    // 3 bytes of "abc" and 4 of "abcd".
    EXPECT_EQ(scanner.GetSize(0), 7);
}

// A changed item: handed on as the disk has it now, or named as missing; no end command either way.
TEST_F(ScanRuns, AOneRecordScanHandsOnTheItemAsTheDiskHasIt)
{
    ASSERT_TRUE(m_stage.Start());
    File("d/changed.txt", "now longer");
    auto docs = Selection(0, { { KVSELECTION_INCLUDE, T("d/") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(docs.get()));
    C_KVCommandRecorder ends(Bus(), { CMD_TOOL_SCAN_END });
    C_KVReportCapture log;
    C_KVDataInfoScan scanner;
    ASSERT_TRUE(scanner.Init(&multi, false, false));

    const auto changed = Record(T("d/changed.txt"));
    QStringList texts = scanner.Scan(changed.get(), false);
    ASSERT_EQ(texts.size(), 1);
    // "now longer" is 10 bytes long.
    EXPECT_EQ(Held(texts[0]), QStringList { T("d/changed.txt=10") });

    const auto missing = Record(T("d/missing.txt"));
    texts = scanner.Scan(missing.get(), false);
    // A missing item still gives one text, holding an empty container; only the null record below
    // gives no text at all.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(Held(texts[0]), QStringList());
    EXPECT_TRUE(log.Contains(" C_KVDataInfoScan::Start() > " + missing->GetID() + " does not exist"));
    EXPECT_TRUE(scanner.Scan(nullptr, false).isEmpty());
    EXPECT_EQ(ends.Count(CMD_TOOL_SCAN_END), 0);
}

// A slow vault stretches the count over seconds: progress comes at most once a whole second, each with
// the figures so far, and the end command brings the totals.
TEST_F(ScanRuns, ACountReportsAtMostOnceASecondThenItsTotals)
{
    ASSERT_TRUE(m_stage.Start(false));
    C_KVTestVaultReceiver vault(Bus());
    vault.SetDelay(700);
    // Plays a tree of two levels: the root lists three subfolders and each other folder lists 1000
    // files of size 2, which makes 3000 files and 6000 in size.
    vault.SetListHandler([&](const C_KVTestVaultReceiver::s_ListRequest& request, uint64_t& address) {
        auto* container = new C_KVDataContainer(false, false);
        I_KVSerialize* object = nullptr;
        QString text = request.folder;
        std::unique_ptr<I_KVSerialize> folder;
        if (C_KVSerialize::BuildOject(text, &object))
            folder.reset(object);
        const QString name = kvscan::NameOf(dynamic_cast<const I_KVDataInfo*>(folder.get()));
        if (name == T("")) {
            for (const char* sub : { "a/", "b/", "c/" })
                container->Add(Record(T(sub)).get());
        } else {
            for (int i = 0; i < 1000; ++i) {
                C_KVDataFileInfo file(name + QString("f%1.txt").arg(i), kDisk, "-");
                file.SetSize(2);
                // The record dies at the end of each turn, so this works only if Add keeps no
                // pointer to it.
                container->Add(&file);
            }
        }
        // The container leaves as a plain number and the handler doesn't delete it, so its release
        // is up to the side that takes the address.
        address = reinterpret_cast<uintptr_t>(container);
        return uint16_t(0);
    });
    // A can-include root: the count walks it rather than ask for its child information.
    auto files = Selection(4, { { KVSELECTION_CAN_INCLUDE, T("") } });
    C_KVFiltreExtension texts;
    // The listed files all end in .txt, so the filter lets the full 3000 through.
    texts.AddExtension("txt");
    files->AddFilter(&texts);
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(files.get()));
    C_KVCommandRecorder counts(Bus(), { CMD_TOOL_CALC_FOUND, CMD_TOOL_CALC_END });
    C_KVDataInfoScan scanner;
    // Set before the count so that its commands can be matched to this scanner; 100000 would not
    // survive a 16-bit field.
    scanner.m_scanID = 100000;
    ASSERT_TRUE(scanner.Init(&multi, false, false));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(scanner.Calculate(false, false, false).isEmpty());
    // Taken before waiting for the end command, so that wait can't loosen the limit below. The
    // division drops the fraction: 2800 ms gives 2, which allows up to 3 reports.
    const qint64 seconds = clock.elapsed() / 1000;
    ASSERT_TRUE(counts.WaitFor(CMD_TOOL_CALC_END, 1));
    const auto progress = counts.Received(CMD_TOOL_CALC_FOUND);
    EXPECT_GE(progress.size(), 1);
    EXPECT_LE(progress.size(), seconds + 1);
    uint32_t last = 0;
    for (const auto& one : progress) {
        const kvscan::s_Counters counters = kvscan::CountersOf(*one.command);
        EXPECT_EQ(counters.scanID, 100000);
        EXPECT_EQ(counters.selection, 4);
        EXPECT_GE(counters.count, last);
        // Count and size must belong to the same moment; a report sent between the two updates
        // would break this ratio.
        EXPECT_EQ(counters.size, 2u * counters.count);
        last = counters.count;
    }
    // Progress stays short of the full count, so the totals come from the end command alone.
    EXPECT_LT(last, 3000u);
    const auto end = counts.Received(CMD_TOOL_CALC_END);
    ASSERT_EQ(end.size(), 1);
    const kvscan::s_Counters total = kvscan::CountersOf(*end[0].command);
    EXPECT_EQ(total.scanID, 100000);
    EXPECT_EQ(total.count, 3000u);
    EXPECT_EQ(total.size, 6000u);
}

// The root is counted whole; an excluded file then takes itself off, one that is gone takes nothing.
TEST_F(ScanRuns, AnExcludedFileIsSubtractedOnlyWhenItExists)
{
    ASSERT_TRUE(m_stage.Start());
    // The three sizes differ, so taking off the wrong file would show in the total size.
    File("a.txt", QByteArray(10, 'a'));
    File("b.txt", QByteArray(20, 'b'));
    File("skip.txt", QByteArray(5, 's'));
    auto files = Selection(4,
        { { KVSELECTION_INCLUDE, T("") }, { KVSELECTION_EXCLUDE, T("skip.txt") },
            { KVSELECTION_EXCLUDE, T("gone.txt") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(files.get()));
    C_KVDataInfoScan scanner;
    ASSERT_TRUE(scanner.Init(&multi, false, false));
    scanner.Calculate(false, false, false);
    // Three files of 10, 20 and 5 bytes make 35; skip.txt takes off one file and 5 bytes, gone.txt
    // nothing. Index 0 is the place in the multi-selection, although the selection's number is 4.
    EXPECT_EQ(scanner.GetNb(0), 2);
    EXPECT_EQ(scanner.GetSize(0), 30);
}

} // namespace
