// The selection scanner over real trees in a temporary HOME: binding to multi-selections and strategy
// steps, the step transitions and the resume file, and the walk with its order, skips and resume point,
// its listings and existence questions going over the bus to the meta vault's local disk vault.
#include "tests/selection/KVScanTestKit.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "core/ValueList.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVCommandID.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestVaultReceiver.h"
#include "tests/support/KVWaitUntil.h"
#include "tests/vault/KVLocalVaultTestKit.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

using kvscan::kDisk;
using kvscan::Record;
using kvscan::Selection;

// The absolute name of the folder a listing request names.
QString ListedFolder(const C_KVTestVaultReceiver::s_ListRequest& request)
{
    // The request is const, and BuildOject works on a string it may change.
    QString text = request.folder;
    I_KVSerialize* object = nullptr;
    // The marker equals no path, so an unreadable request fails the comparison in the test instead
    // of passing for a folder.
    if (!C_KVSerialize::BuildOject(text, &object) || !object)
        return "<unreadable>";
    const std::unique_ptr<I_KVSerialize> owned(object);
    return kvscan::NameOf(dynamic_cast<const I_KVDataInfo*>(owned.get()));
}

// Shared ground of the scanner tests: a tree in a temporary home, the stage with the bus, and
// helpers for walking and for the resume file. The stage is not started in SetUp, because some
// tests leave the meta vault out and one has to start it under reduced privileges.
class Scanner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tree = m_home.Sub("tree/");
        ASSERT_TRUE(QDir().mkpath(m_tree));
    }
    // Without the meta vault the listing requests are free to be answered by a test receiver,
    // which can then record them and make up the folders.
    void Start(bool withMetaVault = true) { ASSERT_TRUE(m_stage.Start(withMetaVault)); }

    // Writes one file below the tree, one byte long unless told otherwise, so in many tests the
    // size found equals the number of files. A failed write marks the test as failed but returns
    // only from this helper, not from the test.
    void File(const QString& relative, const QByteArray& bytes = "x")
    {
        ASSERT_TRUE(kvscan::WriteBytes(m_tree + relative, bytes)) << relative.toStdString();
    }
    // Folder names end in a slash and file names do not; T("") is the root of the tree, slash
    // included.
    QString T(const QString& relative) const { return m_tree + relative; }
    I_KVCommandSwitch* Bus() const { return GetAppCenter()->GetCmdSwitch(); }

    // The names one walk of the multi-selection hands on, sorted.
    QStringList Walk(C_KVMultiSelection& multi, bool withFolders = false, bool hidden = false)
    {
        // A new scanner for every walk, so that counts and skip lists of an earlier walk cannot
        // reach this one. The hook and the hidden flag are set before Init.
        C_KVDataInfoScan scanner;
        kvscan::C_Results results;
        results.Attach(scanner);
        scanner.m_hidden = hidden;
        // EXPECT and not ASSERT, since the fatal form cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(scanner.Init(&multi, withFolders, false));
        scanner.Scan(false);
        QStringList names = results.Names();
        names.sort();
        return names;
    }
    QStringList Under(const QStringList& relative) const
    {
        // Makes expected names comparable with the result of Walk: the same prefix and the same
        // sorting.
        QStringList names;
        for (const QString& name : relative)
            names << T(name);
        names.sort();
        return names;
    }
    void WriteResume(const QList<QPair<QString, QString>>& pairs)
    {
        // Saved with the same first flag that ReadResume loads with, so the helpers and the
        // scanner share one form of the file.
        ValueList file(m_stage.RecoveryFile());
        for (const auto& pair : pairs)
            file[pair.first] = pair.second;
        ASSERT_TRUE(file.Save(true, 3));
    }
    QList<QPair<QString, QString>> ReadResume() const
    {
        ValueList file(m_stage.RecoveryFile());
        QList<QPair<QString, QString>> pairs;
        // A file that cannot be read gives a marker pair rather than an empty list, which could
        // pass for a readable file without keys.
        if (!file.Load(true))
            return { { "<unreadable>", "" } };
        // The pairs keep the order of the file's keys, so comparing lists checks the order too.
        for (const QString& key : file.GetKeys())
            pairs << qMakePair(key, file[key]);
        return pairs;
    }

    // Declared before the stage, so the temporary home is there when the stage is built and is
    // removed only after the stage is gone.
    C_KVTempHome m_home;
    kvscan::C_ScanStage m_stage;
    QString m_tree;
};

TEST_F(Scanner, ScannersAreNumberedFromOneAndAnOwnerNumberStays)
{
    Start();
    // The number is taken on construction: both are read before any Init.
    C_KVDataInfoScan first;
    C_KVDataInfoScan second;
    EXPECT_EQ(first.m_scanID, 1);
    EXPECT_EQ(second.m_scanID, 2);

    File("a.txt");
    auto selection = Selection(3, { { KVSELECTION_INCLUDE, T("") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    // Listens before the first scan starts, so neither end command can be missed.
    C_KVCommandRecorder ends(Bus(), { CMD_TOOL_SCAN_END });
    // An owner may put its own number in place of the automatic one; Init must keep it, and the
    // end commands must carry it.
    second.m_scanID = 10000;
    ASSERT_TRUE(second.Init(&multi, false, false));
    second.Scan(false);
    // A second run without a new Init. The one file of one byte is counted again, which takes
    // count and size from 1 and 1 to 2 and 2.
    second.Scan(false);
    ASSERT_TRUE(ends.WaitFor(CMD_TOOL_SCAN_END, 2));
    // Scan identifier, category, count, size; the counts run on over the runs of one binding.
    QStringList seen;
    for (const auto& end : ends.Received(CMD_TOOL_SCAN_END)) {
        int32_t id = 0;
        int32_t category = 0;
        uint32_t count = 0;
        uint64_t size = 0;
        ASSERT_TRUE(end.command->GetParam(0, &id) && end.command->GetParam(1, &category)
            && end.command->GetParam(2, &count) && end.command->GetParam(3, &size));
        seen << QString("%1 %2 %3 %4").arg(id).arg(category).arg(count).arg(size);
    }
    // The 3 is the ID of the selection, not its position, which is 0.
    EXPECT_EQ(seen, (QStringList { "10000 3 1 1", "10000 3 2 2" }));
}

TEST_F(Scanner, BindsAMultiSelectionAndKeepsItOnABadCall)
{
    Start();
    File("a/1.txt");
    File("b/2.txt");
    auto zero = Selection(0, { { KVSELECTION_INCLUDE, T("a/") } });
    auto one = Selection(1, { { KVSELECTION_INCLUDE, T("b/") } });
    // No file is written below c/, so this selection finds nothing and shows what an empty result
    // looks like.
    auto two = Selection(2, { { KVSELECTION_INCLUDE, T("c/") } });
    C_KVMultiSelection multi;
    for (auto* member : { zero.get(), one.get(), two.get() })
        ASSERT_TRUE(multi.AddSelection(member));

    C_KVReportCapture log;
    C_KVDataInfoScan scanner;
    ASSERT_TRUE(scanner.Init(&multi, false, false));
    // The casts choose between the two Init overloads, as a bare null pointer would fit both.
    // Neither refused call may disturb the binding made just before.
    EXPECT_FALSE(scanner.Init(static_cast<C_KVMultiSelection*>(nullptr), false, false));
    EXPECT_FALSE(scanner.Init(static_cast<C_KVBackupStrategy*>(nullptr), false, false, false));
    EXPECT_TRUE(log.Contains("C_KVDataInfoScan::Init() bad param"));
    ASSERT_EQ(scanner.SelectionCount(), 3);

    // One container per selection, an empty one included.
    const QStringList texts = scanner.Scan(false);
    ASSERT_EQ(texts.size(), 3);
    QList<unsigned long> counts;
    // Taken by value, so that DeSerialize has a string of its own to read from.
    for (QString text : texts) {
        C_KVDataContainer container(false, false);
        ASSERT_TRUE(container.DeSerialize(text));
        counts << container.Count();
    }
    EXPECT_EQ(counts, (QList<unsigned long> { 1, 1, 0 }));
    EXPECT_EQ(scanner.GetNb(0), 1);
    EXPECT_EQ(scanner.GetSize(1), 1);
    // An index one past the end and a negative one both give -1, which cannot be mistaken for a
    // real count or size.
    EXPECT_EQ(scanner.GetNb(3), -1);
    EXPECT_EQ(scanner.GetSize(-1), -1);
}

TEST_F(Scanner, ANonResumeBindingFoldsTheStepsBySelection)
{
    Start();
    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    // a and b share ID 1 although they belong to different steps. That is what makes them fold
    // into one selection with two roots, while c with ID 2 stays apart.
    auto a = Selection(1, { { KVSELECTION_INCLUDE, T("a/") } });
    auto b = Selection(1, { { KVSELECTION_INCLUDE, T("b/") } });
    auto c = Selection(2, { { KVSELECTION_INCLUDE, T("c/") } });
    C_KVMultiSelection step0;
    C_KVMultiSelection step1;
    ASSERT_TRUE(step0.AddSelection(a.get()));
    ASSERT_TRUE(step1.AddSelection(b.get()));
    ASSERT_TRUE(step1.AddSelection(c.get()));
    C_KVBackupStrategy strategy;
    strategy.AddStep(&step0);
    strategy.AddStep(&step1);

    C_KVDataInfoScan scanner;
    kvscan::C_Results results;
    results.Attach(scanner);
    // Binding twice shows that the fold starts again from the strategy: still two selections, not
    // four, and no root listed twice.
    for (int binding = 0; binding < 2; ++binding) {
        SCOPED_TRACE(binding);
        results.Clear();
        // The flags after the strategy are: hand on folders, resume, smart mode. With resume off,
        // the steps are folded and walked together instead of one after the other.
        ASSERT_TRUE(scanner.Init(&strategy, false, false, false));
        ASSERT_EQ(scanner.SelectionCount(), 2);
        EXPECT_EQ(KVTestNames(scanner.GetSelection(0)->GetIncludeList()), (QStringList { T("a/"), T("b/") }));
        EXPECT_EQ(KVTestNames(scanner.GetSelection(1)->GetIncludeList()), (QStringList { T("c/") }));
        scanner.Scan(false);
        QStringList seen;
        // Pairs each name with the position of its selection in the folded list. b/2.txt is
        // reported under 0, the position of the merged selection, not under its ID 1.
        for (int i = 0; i < results.Names().size(); ++i)
            seen << QString::number(results.Selections()[i]) + " " + results.Names()[i];
        seen.sort();
        EXPECT_EQ(seen, (QStringList { "0 " + T("a/1.txt"), "0 " + T("b/2.txt"), "1 " + T("c/3.txt") }));
    }
    // The strategy's own selections are left as they were.
    EXPECT_EQ(KVTestNames(a->GetIncludeList()), (QStringList { T("a/") }));
    // The fold must work on selections of its own: had it added b's root to a, the caller's
    // strategy would change with each binding.
    EXPECT_EQ(step1.Count(), 2);
}

TEST_F(Scanner, TwoGlobalStepsOfThreeStepsTakeSixWalksInOrder)
{
    Start();
    File("s0/small.txt");
    File("s0/big.txt", QByteArray(2000, 'b'));
    File("s1/one.txt");
    File("s2/two.txt");
    // Held by pointer, so that selections and steps keep their addresses while the vectors grow;
    // the strategy is given those addresses. Both vectors are declared before the strategy and
    // therefore outlive it.
    std::vector<std::unique_ptr<C_KVDataInfoSelection>> selections;
    std::vector<std::unique_ptr<C_KVMultiSelection>> steps;
    C_KVBackupStrategy strategy;
    for (int i = 0; i < 3; ++i) {
        selections.push_back(Selection(i, { { KVSELECTION_INCLUDE, T(QString("s%1/").arg(i)) } }));
        steps.push_back(std::make_unique<C_KVMultiSelection>());
        ASSERT_TRUE(steps.back()->AddSelection(selections.back().get()));
        strategy.AddStep(steps.back().get());
    }
    // The first global step takes everything, the second leaves big files out.
    C_KVFiltreSize bigOut;
    // The 2000 bytes of s0/big.txt exceed the upper bound of 1000, while the one-byte files pass.
    bigOut.SetSize(0, 1000);
    // A global step without filters is still a step: it lets everything through and takes three
    // walks of its own.
    strategy.AddGlobalStep({});
    strategy.AddGlobalStep({ &bigOut });

    C_KVReportCapture log;
    C_KVDataQueue queue(1 << 20, 0);
    C_KVDataInfoScan scanner;
    // With one shared container the records go into the queue, which is why each Scan below
    // returns an empty list.
    scanner.SetUniqueContainer(&queue);
    kvscan::C_Results results;
    results.Attach(scanner);
    ASSERT_TRUE(scanner.Init(&strategy, false, true, false));
    QStringList walks;
    for (int walk = 0; walk < 6; ++walk) {
        EXPECT_FALSE(scanner.AllIsProceed()) << walk;
        // Read before Scan, because a walk that ends moves the scanner on to the next position.
        const QString at = QString("%1.%2").arg(scanner.GetGlobalStep()).arg(scanner.GetStep());
        results.Clear();
        EXPECT_TRUE(scanner.Scan(false).isEmpty());
        QStringList names = results.Names();
        names.sort();
        // replaceInStrings changes the list in place and strips the tree's path, leaving short
        // names behind the position, such as "0.1 s1/one.txt".
        walks << at + " " + names.replaceInStrings(m_tree, "").join(",");
    }
    EXPECT_TRUE(scanner.AllIsProceed());
    EXPECT_EQ(walks,
        (QStringList { "0.0 s0/big.txt,s0/small.txt", "0.1 s1/one.txt", "0.2 s2/two.txt", "1.0 s0/small.txt",
            "1.1 s1/one.txt", "1.2 s2/two.txt" }));
    // After the last walk the file points to the beginning again, so the next run starts the plan
    // anew instead of resuming behind its end.
    EXPECT_EQ(ReadResume(), (QList<QPair<QString, QString>> { { "GlobalStep", "0" }, { "Step", "0" } }));
    EXPECT_TRUE(log.Contains("C_KVDataInfoScan::Start() scan change strategy step : globalStep : 1 step : 0"));
    EXPECT_TRUE(log.Contains("C_KVDataInfoScan::Start() scan totaly terminated."));
    // Every queued record carries its selection's identifier.
    const QList<I_KVDataInfo*> queued = queue.Dump(-1);
    // Global step 0 gives 2 + 1 + 1 records and global step 1, without the big file, 1 + 1 + 1.
    ASSERT_EQ(queued.size(), 7);
    for (I_KVDataInfo* record : queued) {
        // The character after the "s" of the folder is the number its selection was created with:
        // s1/one.txt has to carry "1".
        EXPECT_EQ(record->GetApplicationData(), kvscan::NameOf(record).mid(m_tree.size() + 1, 1));
        // Dump hands over the records, so they are deleted here.
        delete record;
    }
}

TEST_F(Scanner, TheResumeFileGivesTheStrategyPosition)
{
    // One resume file, the position Init must take from it, and whether it must complain. A file
    // without a step is passed over silently, while a position outside the strategy is reported.
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> file;
        int globalStep;
        int step;
        bool badParam;
    };
    const QList<Case> cases = {
        { "no file", {}, 0, 0, false },
        { "global step only", { { "GlobalStep", "1" } }, 0, 0, false },
        { "both", { { "GlobalStep", "1" }, { "Step", "1" } }, 1, 1, false },
        // A strategy changed between runs: the run starts it again.
        { "step past the end", { { "GlobalStep", "1" }, { "Step", "2" } }, 0, 0, true },
        { "global step past the end", { { "GlobalStep", "5" }, { "Step", "0" } }, 0, 0, true },
    };
    Start();
    auto a = Selection(0, { { KVSELECTION_INCLUDE, T("a/") } });
    auto b = Selection(1, { { KVSELECTION_INCLUDE, T("b/") } });
    C_KVMultiSelection step0;
    C_KVMultiSelection step1;
    ASSERT_TRUE(step0.AddSelection(a.get()));
    ASSERT_TRUE(step1.AddSelection(b.get()));
    C_KVBackupStrategy strategy;
    strategy.AddStep(&step0);
    strategy.AddStep(&step1);
    // Two steps and two global steps make 0 and 1 the valid numbers. The case with step 2 is one
    // past the end and resets the global step as well, from 1 to 0.
    strategy.AddGlobalStep({});
    strategy.AddGlobalStep({});
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        // Each case starts without a file, since Init in resume mode may have left one behind in
        // the round before.
        QFile::remove(m_stage.RecoveryFile());
        if (!one.file.isEmpty())
            WriteResume(one.file);
        C_KVReportCapture log;
        C_KVDataInfoScan scanner;
        // No scan follows: the position is read and checked in Init itself.
        ASSERT_TRUE(scanner.Init(&strategy, false, true, false));
        EXPECT_EQ(scanner.GetGlobalStep(), one.globalStep);
        EXPECT_EQ(scanner.GetStep(), one.step);
        EXPECT_EQ(scanner.SelectionCount(), 1);
        // In resume mode the scanner binds the current step alone, and uses the strategy's own
        // selection rather than a folded copy, so the pointers can be compared.
        EXPECT_EQ(scanner.GetSelection(0), one.step == 0 ? a.get() : b.get());
        EXPECT_EQ(log.Contains("C_KVDataInfoScan::Init() bad param"), one.badParam);
        if (one.badParam) {
            // Init itself writes the corrected position back, so a bad one does not stay in the
            // file until the first walk.
            EXPECT_EQ(ReadResume(), (QList<QPair<QString, QString>> { { "GlobalStep", "0" }, { "Step", "0" } }));
        }
    }
}

TEST_F(Scanner, AVaultLeftOutByScanSetEndsTheWalkWithoutReport)
{
    Start();
    C_KVDataInfoScan scanner;
    // A null command is refused, whereas a command the scanner has no use for is accepted without
    // effect.
    EXPECT_FALSE(scanner.ReceiveCommand(nullptr));
    C_KVCommand other(CMD_TOOL_SCAN_END);
    EXPECT_TRUE(scanner.ReceiveCommand(&other));
    C_KVCommand none(CMD_TOOL_SCAN_SET);
    // A value of -1 names no vault to leave out.
    none.AddParam(static_cast<int32_t>(-1));
    EXPECT_TRUE(scanner.ReceiveCommand(&none));

    File("a/1.txt");
    File("b/2.txt");
    File("c/3.txt");
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    // Bound in resume mode, so that a walk which really finished would leave the vault's mark in
    // the file.
    ASSERT_TRUE(scanner.Init(&multi, false, true));
    C_KVCommandRecorder ends(Bus(), { CMD_TOOL_SCAN_END });
    // The owner forwards the command while the walk runs.
    C_KVCommand skip(CMD_TOOL_SCAN_SET);
    skip.AddParam(static_cast<int32_t>(kDisk));
    // The hook fires during Scan, so the command arrives at the first file, with two folders still
    // to come.
    scanner.SetResultHook([&](const I_KVDataInfo* record, int) {
        if (kvscan::NameOf(record).endsWith("1.txt"))
            scanner.ReceiveCommand(&skip);
    });
    scanner.Scan(false);
    // Leaving out the vault ends the walk early, and that must not count as a completed scan.
    EXPECT_FALSE(scanner.AllIsProceed());
    // Neither end commands nor the vault's mark.
    EXPECT_EQ(ends.Count(CMD_TOOL_SCAN_END), 0);
    // A key made of "#" and the vault's number marks a vault as done. Written here, it would make
    // a later resumed scan pass over the files that were never reached.
    for (const auto& pair : ReadResume())
        EXPECT_FALSE(pair.first.startsWith("#")) << pair.first.toStdString();

    // The next scan starts with an empty skip list and reports.
    C_KVDataInfoScan again;
    kvscan::C_Results all;
    all.Attach(again);
    // Without resume, so the file left by the stopped walk has no say in where this one starts.
    ASSERT_TRUE(again.Init(&multi, false, false));
    again.Scan(false);
    EXPECT_EQ(all.Names().size(), 3);
    ASSERT_TRUE(ends.WaitFor(CMD_TOOL_SCAN_END, 1));
}

// Hidden names, an excluded folder, links to a folder inside and outside the root and a loop, an
// unreadable folder, and names with every special character.
TEST_F(Scanner, WalksARealTree)
{
    File("keep.txt");
    File(".hidden.txt");
    File(".hiddendir/x.txt");
    File("sub/a.txt");
    File("sub/deeper/b.txt");
    File("excluded/c.txt");
    File("excluded/inner/d.txt");
    File("locked/e.txt");
    const QString outside = m_home.Sub("outside/");
    ASSERT_TRUE(kvscan::WriteBytes(outside + "secret.txt", "s"));
    // None of the links may be followed. Following linkin would list sub/a.txt twice, linkout
    // would reach secret.txt outside the tree, and sub/loop leads back to the root, so the walk
    // would go round. The link to a file is not handed on either.
    ASSERT_EQ(::symlink(QFile::encodeName(T("sub")).constData(), QFile::encodeName(T("linkin")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(T("linkout")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(m_tree).constData(), QFile::encodeName(T("sub/loop")).constData()), 0);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside + "secret.txt").constData(), QFile::encodeName(T("filelink")).constData()),
        0);
    QStringList special;
    QStringList specialHidden;
    // Names that begin with a dot belong to the hidden set and are expected only when the walk is
    // asked for hidden names.
    for (const QString& name : kvlocal::SpecialNames()) {
        File("names/" + name);
        (name.startsWith('.') ? specialHidden : special) << "names/" + name;
    }
    // Done after the files are written, as nothing could be created below the folder any more. The
    // walk cannot list it, so locked/e.txt is in neither expected list, but the rest of the tree
    // must still come.
    ASSERT_TRUE(QFile::setPermissions(T("locked"), QFileDevice::Permissions()));

    const QStringList plain = QStringList { "keep.txt", "sub/a.txt", "sub/deeper/b.txt" } + special;
    struct Case {
        bool hidden;
        QStringList expected;
    };
    const QList<Case> cases
        = { { false, plain }, { true, plain + specialHidden + QStringList { ".hidden.txt", ".hiddendir/x.txt" } } };
    // Root may read a folder whatever its permission bits say, so the walk has to run without that
    // privilege for the locked folder to be really locked.
    const bool bound = kvlocal::RunBoundByPermissions([&] {
        // The vault workers are made here, so that they share this thread's loss of privileges.
        Start();
        auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") }, { KVSELECTION_EXCLUDE, T("excluded/") } });
        C_KVMultiSelection multi;
        ASSERT_TRUE(multi.AddSelection(selection.get()));
        for (const Case& one : cases) {
            SCOPED_TRACE(one.hidden);
            EXPECT_EQ(Walk(multi, false, one.hidden), Under(one.expected));
        }
        // The stage is stopped in the same call that started it, so that workers made with reduced
        // privileges do not live on after it.
        m_stage.Stop();
    });
    // Restored before the assertion, which could leave the test early: the temporary home could
    // not be cleared with a folder that nobody may open.
    QFile::setPermissions(T("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(bound) << "the test could not drop its privileges";
}

TEST_F(Scanner, ALeafIsHandedOnOnceAndAnIncludeMetInsideAnotherIsNotWalkedAgain)
{
    Start();
    File("A/leaf.txt");
    File("A/B/inner.txt");
    File("A/other.txt");
    // leaf.txt is reached in two ways, through the folder A/ and as an include of its own, but
    // must come out once.
    auto first = Selection(0, { { KVSELECTION_INCLUDE, T("A/") }, { KVSELECTION_INCLUDE, T("A/leaf.txt") } });
    // A/B/ lies inside a root of the other selection, so its files are met during the walk of A/.
    // The missing gone.txt is just logged and does not stop the walk.
    auto second = Selection(1, { { KVSELECTION_INCLUDE, T("A/B/") }, { KVSELECTION_INCLUDE, T("gone.txt") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(first.get()));
    ASSERT_TRUE(multi.AddSelection(second.get()));
    C_KVReportCapture log;
    C_KVCommandRecorder lists(Bus(), { CMD_TOOL_ASK_LIST });
    const QStringList names = Walk(multi);
    EXPECT_EQ(names, Under({ "A/B/inner.txt", "A/leaf.txt", "A/other.txt" }));
    EXPECT_EQ(names.count(T("A/leaf.txt")), 1);
    // A and A/B: two listings, B listed from inside A only.
    EXPECT_EQ(lists.Count(CMD_TOOL_ASK_LIST), 2);
    EXPECT_TRUE(log.Contains(" C_KVDataInfoScan::Start() > " + T("gone.txt") + " does not exist"));
}

TEST_F(Scanner, AResumedWalkSkipsWhatWasDoneAndMovesTheResumePoint)
{
    Start();
    File("Users/ann/Documents/d.txt");
    File("Users/ann/Music/m.txt");
    File("Users/ann/Music/inner/mi.txt");
    File("Users/ann/Pictures/p.txt");
    File("Users/ann/a.txt");
    File("Users/bob/b.txt");
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("Users/") } });
    C_KVMultiSelection step;
    ASSERT_TRUE(step.AddSelection(selection.get()));
    C_KVBackupStrategy strategy;
    strategy.AddStep(&step);
    // The same step is added twice so that there is a step 1 to move on to when the first one
    // ends.
    strategy.AddStep(&step);
    // The entry "100000" holds the folder where the earlier run stopped. Documents sorts before
    // Music and is taken as done, so d.txt does not appear; Music itself is walked again from its
    // start.
    WriteResume({ { "GlobalStep", "0" }, { "Step", "0" }, { "100000", T("Users/ann/Music/") } });

    C_KVDataInfoScan scanner;
    QStringList seen;
    scanner.SetResultHook([&](const I_KVDataInfo* record, int) {
        const QString name = kvscan::NameOf(record);
        // The file is read anew for each record, which shows where a run killed at this very
        // moment would resume.
        ValueList now(m_stage.RecoveryFile());
        now.Load(true);
        seen << name.mid(m_tree.size()) + " @ " + now["100000"].mid(m_tree.size());
    });
    ASSERT_TRUE(scanner.Init(&strategy, false, true, false));
    scanner.Scan(false);
    // Subfolders first, in name order, then a folder's own files.
    EXPECT_EQ(seen,
        (QStringList { "Users/ann/Music/inner/mi.txt @ Users/ann/Music/inner/",
            "Users/ann/Music/m.txt @ Users/ann/Music/inner/", "Users/ann/Pictures/p.txt @ Users/ann/Pictures/",
            "Users/ann/a.txt @ Users/ann/Pictures/", "Users/bob/b.txt @ Users/bob/" }));
    // The step ended: the next one starts afresh.
    EXPECT_EQ(ReadResume(), (QList<QPair<QString, QString>> { { "GlobalStep", "0" }, { "Step", "1" } }));
}

TEST_F(Scanner, PathsOfTheResumePointCompareWithCase)
{
    Start();
    File("x/B/upper.txt");
    File("x/a/lower.txt");
    File("x/c/later.txt");
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("x/") } });
    C_KVMultiSelection step;
    ASSERT_TRUE(step.AddSelection(selection.get()));
    C_KVBackupStrategy strategy;
    strategy.AddStep(&step);
    // "B" sorts before "a": with the saved folder x/a/, x/B/ was done.
    WriteResume({ { "GlobalStep", "0" }, { "Step", "0" }, { "100000", T("x/a/") } });
    C_KVDataInfoScan scanner;
    kvscan::C_Results results;
    results.Attach(scanner);
    ASSERT_TRUE(scanner.Init(&strategy, false, true, false));
    scanner.Scan(false);
    // If case were ignored, x/B/ would sort after x/a/ and upper.txt would be handed on as well.
    EXPECT_EQ(results.Names(), (QStringList { T("x/a/lower.txt"), T("x/c/later.txt") }));
}

TEST_F(Scanner, AVaultMarkedDoneIsLeftOutOnlyInResumeMode)
{
    Start();
    File("a.txt");
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    for (bool resume : { true, false }) {
        SCOPED_TRACE(resume);
        // Written anew for each round, since the resumed scan works on the same file.
        WriteResume({ { "#100000", "1" } });
        C_KVDataInfoScan scanner;
        kvscan::C_Results results;
        results.Attach(scanner);
        ASSERT_TRUE(scanner.Init(&multi, false, resume));
        scanner.Scan(false);
        // The mark keeps the whole vault out of a resumed scan. Without resume it is ignored and
        // the file is found.
        EXPECT_EQ(results.Names(), resume ? QStringList() : QStringList { T("a.txt") });
    }
}

TEST_F(Scanner, InSmartModeLocalDiskRootsAreLeftToTheChangeNotices)
{
    Start();
    File("a.txt");
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") } });
    C_KVMultiSelection step;
    ASSERT_TRUE(step.AddSelection(selection.get()));
    C_KVBackupStrategy strategy;
    strategy.AddStep(&step);
    for (bool smart : { true, false }) {
        C_KVDataInfoScan scanner;
        kvscan::C_Results results;
        results.Attach(scanner);
        ASSERT_TRUE(scanner.Init(&strategy, false, false, smart));
        scanner.Scan(false);
        // The same binding without smart mode finds the file, so the empty result is due to the
        // mode and not to the selection.
        EXPECT_EQ(results.Names(), smart ? QStringList() : QStringList { T("a.txt") }) << smart;
    }
    // One record of a smart scan: a file as the vault sees it now.
    C_KVDataInfoScan scanner;
    kvscan::C_Results results;
    results.Attach(scanner);
    ASSERT_TRUE(scanner.Init(&strategy, false, false, true));
    auto changed = Record(T("a.txt"));
    // This overload takes a single record instead of walking the roots, which is how a changed
    // file still gets through in smart mode.
    scanner.Scan(changed.get(), false);
    EXPECT_EQ(results.Names(), QStringList { T("a.txt") });
}

TEST_F(Scanner, WithoutRecursionTheRootsAreListedOnceWithDepthZero)
{
    Start(false);
    C_KVTestVaultReceiver vault(Bus());
    QList<C_KVTestVaultReceiver::s_ListRequest> requests;
    QMutex mutex;
    // Stands in for the vault: the root holds two files and a folder, and any other folder one
    // picture. The request is kept so that its parameters can be checked afterwards.
    vault.SetListHandler([&](const C_KVTestVaultReceiver::s_ListRequest& request, uint64_t& address) {
        {
            // The handler need not run on the thread of the test, so the list of requests is
            // guarded on both sides.
            QMutexLocker locker(&mutex);
            requests << request;
        }
        auto* container = new C_KVDataContainer(false, false);
        const bool root = ListedFolder(request) == T("");
        for (const QString& name :
            root ? QStringList { T("top.jpg"), T("sub/"), T("other.txt") } : QStringList { T("sub/below.jpg") })
            container->Add(Record(name).get());
        // The container travels as a number. It is not deleted here, as the side that takes the
        // answer goes on using it.
        address = reinterpret_cast<uintptr_t>(container);
        return uint16_t(0);
    });
    C_KVFiltreExtension pictures;
    pictures.AddExtension("jpg");
    // A can-include root does not select files by itself: the jpg filter decides, which is why
    // other.txt does not appear in either round.
    auto selection = Selection(0, { { KVSELECTION_CAN_INCLUDE, T("") } });
    selection->AddFilter(&pictures);
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    for (bool recursion : { false, true }) {
        SCOPED_TRACE(recursion);
        {
            QMutexLocker locker(&mutex);
            requests.clear();
        }
        C_KVDataInfoScan scanner;
        kvscan::C_Results results;
        results.Attach(scanner);
        ASSERT_TRUE(scanner.Init(&multi, false, false));
        // The second argument switches recursion off, hence the negation.
        scanner.Calculate(true, !recursion, false);
        QMutexLocker locker(&mutex);
        EXPECT_EQ(results.Names(),
            recursion ? (QStringList { T("top.jpg"), T("sub/below.jpg") }) : QStringList { T("top.jpg") });
        // With recursion there is one request for the root and one for sub/; without it, the root
        // alone.
        ASSERT_EQ(requests.size(), recursion ? 2 : 1);
        EXPECT_EQ(ListedFolder(requests.first()), T(""));
        // Depth word; then files only, folders only, sorted, first only, hidden, throttled.
        EXPECT_EQ(requests.first().depth, recursion ? 1u : 0u);
        // Counted from 0 in the order given above, the three flags are sorted, hidden and
        // throttled: the list is asked for unsorted, without hidden names and throttled.
        EXPECT_FALSE(requests.first().flags[2]);
        EXPECT_FALSE(requests.first().flags[4]);
        EXPECT_TRUE(requests.first().flags[5]);
    }
}

TEST_F(Scanner, CancelAndPauseAreSeenWithinOneListing)
{
    Start();
    // All twenty files lie in one folder and so in one listing. The flags must therefore be looked
    // at between items, not just between folders.
    for (int i = 0; i < 20; ++i)
        File(QString("f%1.txt").arg(i, 2, 10, QChar('0')));
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    C_KVCommandRecorder ends(Bus(), { CMD_TOOL_SCAN_END });

    C_KVDataInfoScan cancelled;
    int handed = 0;
    cancelled.SetResultHook([&](const I_KVDataInfo*, int) {
        if (++handed == 3)
            cancelled.m_cancel = true;
    });
    ASSERT_TRUE(cancelled.Init(&multi, false, false));
    cancelled.Scan(false);
    // The third record is handed on and no other after it, even though the listing still holds
    // seventeen.
    EXPECT_EQ(handed, 3);
    EXPECT_FALSE(cancelled.AllIsProceed());

    // Paused after the fifth item: nothing more comes until the pause is lifted.
    C_KVDataInfoScan paused;
    // Counted on the walking thread and read by the test while the walk is still running.
    std::atomic<int> count { 0 };
    paused.SetResultHook([&](const I_KVDataInfo*, int) {
        if (++count == 5)
            paused.m_pause = true;
    });
    ASSERT_TRUE(paused.Init(&multi, false, false));
    std::thread walk([&] { paused.Scan(false); });
    ASSERT_TRUE(kvtest::WaitUntil([&] { return paused.m_pause.load(); }));
    // The walk waits in steps of 100 ms: a few of them go by without a result.
    QThread::msleep(350);
    // 350 ms span at least three waiting steps, so a pause that held for one step only would show
    // as a higher count.
    EXPECT_EQ(count.load(), 5);
    paused.m_pause = false;
    walk.join();
    EXPECT_EQ(count.load(), 20);
    // A pause leaves no trace: the walk finishes the other fifteen files and counts as complete,
    // unlike the cancelled one.
    EXPECT_TRUE(paused.AllIsProceed());
    // Only the walk that ran to its end reported.
    ASSERT_TRUE(ends.WaitFor(CMD_TOOL_SCAN_END, 1));
    EXPECT_EQ(ends.Count(CMD_TOOL_SCAN_END), 1);
}

// Folders with many subfolders, whose listings the walk asks for ahead of taking them.
TEST_F(Scanner, ListingsAskedAheadKeepTheWalkOrderAndAStoppedWalkLeavesTheNextWhole)
{
    Start();
    // Filled in the order the walk must keep, not sorted afterwards: the files of e0 to e5 and
    // then g.txt, for each of the seven folders. That makes 7 x 19 = 133 names.
    QStringList expected;
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 6; ++j) {
            for (int k = 0; k < 3; ++k) {
                const QString name = QString("d%1/e%2/f%3.txt").arg(i).arg(j).arg(k);
                File(name);
                expected << T(name);
            }
        }
        const QString name = QString("d%1/g.txt").arg(i);
        File(name);
        expected << T(name);
    }
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") }, { KVSELECTION_EXCLUDE, T("d2/e3/") } });
    // The excluded folder takes three names out, which leaves 130.
    for (int k = 0; k < 3; ++k)
        expected.removeAll(T(QString("d2/e3/f%1.txt").arg(k)));
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    // Walks with a scanner of its own and cancels once stopAfter names have come. With -1 the size
    // never matches, so the walk runs to its end.
    auto walk = [&](int stopAfter) {
        C_KVDataInfoScan scanner;
        QStringList names;
        scanner.SetResultHook([&](const I_KVDataInfo* record, int) {
            names << kvscan::NameOf(record);
            if (static_cast<int>(names.size()) == stopAfter)
                scanner.m_cancel = true;
        });
        EXPECT_TRUE(scanner.Init(&multi, false, false));
        scanner.Scan(false);
        return names;
    };
    // Depth first, each folder in name order, its subfolders where their names fall.
    EXPECT_EQ(walk(-1), expected);
    // The stops fall at different depths: 1 in the first folder, 4 on the first file of its second
    // subfolder, 40 in d2 and 100 in d5. All lie below 130, so each walk is really cut short.
    for (int stopAfter : { 1, 4, 40, 100 }) {
        SCOPED_TRACE(stopAfter);
        // The names up to the stop must be the beginning of the full order, with none lost or
        // swapped by listings that were asked for early.
        EXPECT_EQ(walk(stopAfter), expected.mid(0, stopAfter));
        // Listings given up by the stopped walk reach no later one.
        EXPECT_EQ(walk(-1), expected);
    }
}

// Folder records of every special kind, and one that is a link on the disk, from a vault on the bus.
TEST_F(Scanner, SpecialFoldersAndLinkedFoldersAreHandedOnButNeverEntered)
{
    Start(false);
    ASSERT_TRUE(QDir().mkpath(T("real")));
    // The record for link/ has the same kind, 0, as the one for real/. Only the entry on the disk
    // tells the two apart, so both have to exist there.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(m_home.Sub("outside")).constData(), QFile::encodeName(T("link")).constData()), 0);
    C_KVTestVaultReceiver vault(Bus());
    QStringList listed;
    QMutex mutex;
    vault.SetListHandler([&](const C_KVTestVaultReceiver::s_ListRequest& request, uint64_t& address) {
        {
            QMutexLocker locker(&mutex);
            listed << ListedFolder(request);
        }
        auto* container = new C_KVDataContainer(false, false);
        // Any folder but the root is answered with an empty container, so listing real/ adds no
        // further names.
        if (ListedFolder(request) == T("")) {
            for (const auto& [name, kind] : QList<QPair<QString, int>> { { "real", 0 }, { "trash", 1 }, { "temp", 21 },
                     { "k23", 23 }, { "apps", 24 }, { "k26", 26 }, { "link", 0 } }) {
                C_KVDataFolderInfo folder(T(name + "/"), kDisk, "-");
                folder.SetSpecialFolder(static_cast<e_KVSpecialFolder>(kind));
                container->Add(&folder);
            }
        }
        address = reinterpret_cast<uintptr_t>(container);
        return uint16_t(0);
    });
    auto selection = Selection(0, { { KVSELECTION_INCLUDE, T("") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    // All seven folders are handed on as records, the link included; being left unentered does not
    // hide them from the result.
    EXPECT_EQ(Walk(multi, true), Under({ "apps/", "k23/", "k26/", "link/", "real/", "temp/", "trash/" }));
    QMutexLocker locker(&mutex);
    // Of the seven only real/ was asked for. A listing of link/ or of a special folder would
    // appear here as a further entry.
    EXPECT_EQ(listed, (QStringList { T(""), T("real/") }));
}

} // namespace

namespace {

// A count of a real tree: the include root counted by one child-information request, an excluded
// folder subtracted, one end command per selection, and nothing returned without purge.
TEST_F(Scanner, ACountTakesTheRootWholeAndSubtractsAnExcludedFolder)
{
    Start();
    // The sizes differ so that a wrong sum shows which file was missed: the whole tree has 4 files
    // and 100 bytes, out/ has 2 and 70, and 2 files with 30 bytes remain.
    File("a.txt", QByteArray(10, 'a'));
    File("sub/b.txt", QByteArray(20, 'b'));
    File("out/c.txt", QByteArray(30, 'c'));
    File("out/d.txt", QByteArray(40, 'd'));
    auto selection = Selection(4, { { KVSELECTION_INCLUDE, T("") }, { KVSELECTION_EXCLUDE, T("out/") } });
    C_KVMultiSelection multi;
    ASSERT_TRUE(multi.AddSelection(selection.get()));
    C_KVCommandRecorder counts(Bus(), { CMD_TOOL_CALC_FOUND, CMD_TOOL_CALC_END });
    C_KVReportCapture log;
    C_KVDataInfoScan scanner;
    scanner.m_scanID = 100000;
    ASSERT_TRUE(scanner.Init(&multi, false, false));
    EXPECT_TRUE(scanner.Calculate(false, false, false).isEmpty());
    EXPECT_EQ(scanner.GetNb(0), 2);
    EXPECT_EQ(scanner.GetSize(0), 30);
    // The totals are read from the scanner directly, but the end command comes over the bus and
    // has to be waited for.
    ASSERT_TRUE(counts.WaitFor(CMD_TOOL_CALC_END, 1));
    const auto end = counts.First(CMD_TOOL_CALC_END);
    int32_t id = 0;
    uint32_t count = 0;
    // Parameter 0 is the scan number and 2 the count, placed as in the end command of a scan.
    ASSERT_TRUE(end->GetParam(0, &id) && end->GetParam(2, &count));
    EXPECT_EQ(id, 100000);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(log.Contains(" C_KVDataInfoScan::Start() > number=2, size=30, category=4"));
    // The root and the exclusion each sent their progress.
    EXPECT_EQ(counts.Count(CMD_TOOL_CALC_FOUND), 2);
}

} // namespace
