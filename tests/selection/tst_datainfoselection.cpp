// What one selection answers: the scanner's verdict and the trees' check state from its lists and
// filters, its list getters and merges, and paths with "." and ".." judged as the places they name.
#include "tests/data/KVQStringPrint.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "data/C_KVDataMailInfo.h"
#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVVersionInfo.h"
#include "data/KVDataTypes.h"
#include "data/KVSelectionMaker.h"
#include "data/KVSelectionParts.h"
#include "selection/KVPathReduction.h"
#include "selection/KVSelectionLayer.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestLayers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Short names for the three modes keep a table entry such as { IN, "/a/" } readable as mode and
// path.
constexpr auto IN = KVSELECTION_INCLUDE;
constexpr auto EX = KVSELECTION_EXCLUDE;
constexpr auto CAN = KVSELECTION_CAN_INCLUDE;

class DataInfoSelection : public ::testing::Test
{
protected:
    // Runs before each test of this fixture. The PathReduction tests use plain TEST, go without it
    // and construct their records directly.
    void SetUp() override { RegisterDataTypes(); }
};

// One query with both expected answers. In the tables below a verdict of 0 means selected, 1
// excluded, 2 a folder to descend into and 3 that no rule applies. A check state of 1 is a full
// check, 0 an exclusion, 3 an included folder with an exclusion below it, 2 a folder not included
// itself but with an include below it, and -1 nothing at all.
struct s_StatusCase {
    const char* query;
    int verdict;
    int check;
};

// Puts both questions to the same record, so that the scanner's verdict and the tree's check state
// are compared for one path at a time. EXPECT lets the remaining cases run after a mismatch, and
// what names the block in the message. A query ending in a slash makes a folder record, one
// without it a file record.
void ExpectStatuses(C_KVDataInfoSelection& selection, std::initializer_list<s_StatusCase> cases, const char* what)
{
    for (const s_StatusCase& c : cases) {
        const auto record = KVTestRecord(c.query);
        EXPECT_EQ(selection.GetSelectedStatus(record.get()), c.verdict) << what << ": " << c.query;
        EXPECT_EQ(selection.GetGUISelectedStatus(record.get()), c.check) << what << ": " << c.query;
    }
}

// The caller owns the returned filter and has to delete it. It may do so right after AddFilter,
// because the selection keeps a copy.
C_KVFiltreExtension* JpgFilter()
{
    auto* filter = new C_KVFiltreExtension;
    filter->AddExtension("jpg");
    return filter;
}
} // namespace

TEST_F(DataInfoSelection, VerdictsAndCheckStatesFromTheLists)
{
    {
        C_KVDataInfoSelection selection;
        KVTestFill(selection, { { IN, "/Users/a/Documents/" } });
        // No entry covers /Users/a/, so its verdict is 3, yet its check state is 2 because the
        // included Documents lies below it. /Users/b/x has nothing above or below it and gets -1.
        ExpectStatuses(selection,
            { { "/Users/a/Documents/x.doc", 0, 1 }, { "/Users/a/Documents/", 0, 1 }, { "/Users/a/", 3, 2 },
                { "/Users/b/x", 3, -1 } },
            "one include");
    }
    {
        C_KVDataInfoSelection selection;
        // The include has to come first: including a folder takes back exclusions below it, so the
        // other order would lose the entry for Old.
        KVTestFill(selection, { { IN, "/Users/a/Documents/" }, { EX, "/Users/a/Documents/Old/" } });
        // The nearest entry above a record decides: Old/y meets the exclusion of Old before the
        // include of Documents and gets 1. Documents itself stays selected with 0, but its check
        // state turns from 1 to 3 because part of it is taken out.
        ExpectStatuses(selection,
            { { "/Users/a/Documents/Old/y", 1, 0 }, { "/Users/a/Documents/Old/", 1, 0 },
                { "/Users/a/Documents/", 0, 3 }, { "/Users/a/Documents/New/z", 0, 1 } },
            "exclude below include");
    }
    {
        C_KVDataInfoSelection selection;
        KVTestFill(selection, { { EX, "/Users/a/" }, { IN, "/Users/a/Documents/" } });
        // The mirror case: /Users/a/ is excluded, yet its check state is 2 and not 0, since
        // Documents below it is included. Music has no such entry and inherits the plain
        // exclusion.
        ExpectStatuses(selection,
            { { "/Users/a/", 1, 2 }, { "/Users/a/Documents/", 0, 1 }, { "/Users/a/Music/m", 1, 0 },
                { "/Users/a/Documents/x", 0, 1 } },
            "include below exclude");
    }
    {
        C_KVDataInfoSelection selection;
        KVTestFill(selection, { { IN, "/" } });
        // The way up from /deep/down/x has to reach the root itself, and the root has to match its
        // own entry.
        ExpectStatuses(selection, { { "/deep/down/x", 0, 1 }, { "/", 0, 1 } }, "the root included");
    }
    {
        C_KVDataInfoSelection selection;
        KVTestFill(selection, { { CAN, "/Users/a/" } });
        // A can-include yields neither a verdict nor a check mark, not even for the very folder it
        // names.
        ExpectStatuses(selection, { { "/Users/a/x", 3, -1 }, { "/Users/a/", 3, -1 } }, "can-include only");
    }
    C_KVDataInfoSelection other;
    KVTestFill(other, { { IN, "/Users/a/Documents/" } });
    // The path lies in an included folder, but the record names vault 100001 and the entries
    // belong to 100000, so the vault is part of what is compared.
    const auto elsewhere = KVTestRecord("/Users/a/Documents/x", 100001);
    EXPECT_EQ(other.GetSelectedStatus(elsewhere.get()), 3) << "another vault";
    // A null record gets the answer of a record under no rule.
    EXPECT_EQ(other.GetSelectedStatus(nullptr), 3);
}

TEST_F(DataInfoSelection, AStoredVersionInheritsNothingFromItsFolders)
{
    C_KVDataInfoSelection selection;
    KVTestFill(selection, { { IN, "/Users/a/Documents/" } });
    auto version = KVTestRecord("/Users/a/Documents/x.doc");
    // The record keeps this very object and not a copy: changing the ID through info further down
    // changes the verdict. That is why the test does not delete it.
    auto* info = new C_KVVersionInfo(2, 10);
    info->SetVersionID(7);
    version->SetVersionInfo(info);
    // With a version ID of 7 the include of Documents no longer reaches the record, although its
    // path lies inside.
    EXPECT_EQ(selection.GetSelectedStatus(version.get()), 3);
    // An ID of 0 makes it the plain file again, so the folder's include applies and the verdict
    // goes from 3 to 0.
    info->SetVersionID(0);
    EXPECT_EQ(selection.GetSelectedStatus(version.get()), 0);
}

TEST_F(DataInfoSelection, FiltersCombineWithTheListStatus)
{
    // Each case fills its selection through a function because the order of adding lists and
    // filters is itself under test.
    struct s_Case {
        const char* what;
        std::function<void(C_KVDataInfoSelection&)> fill;
        const char* query;
        int verdict;
    };
    // Despite its name the filter acts as a whitelist here: files with another extension than pdf
    // are rejected with 1. The local filter ends with the lambda, and the selection goes on with
    // its copy.
    const auto whitelistPdf = [](C_KVDataInfoSelection& s) {
        C_KVFiltreExcludeExtension pdf;
        pdf.AddExtension("pdf");
        s.AddFilter(&pdf);
    };
    // For records under no entry this filter answers 0 for a .jpg file, 2 for a folder that may
    // hold some, and nothing for other files.
    const auto jpg = [](C_KVDataInfoSelection& s) {
        std::unique_ptr<C_KVFiltreExtension> filter(JpgFilter());
        s.AddFilter(filter.get());
    };
    const s_Case cases[] = {
        { "an included file the whitelist rejects",
            [&](C_KVDataInfoSelection& s) {
                // The include alone would give 0. The whitelist's rejection overrides it, so the
                // verdict is 1.
                KVTestFill(s, { { IN, "/p/a.doc" } });
                whitelistPdf(s);
            },
            "/p/a.doc", 1 },
        { "an included folder stays selected",
            [&](C_KVDataInfoSelection& s) {
                // The jpg filter alone answers 2 for a folder. The 0 from the include must not be
                // weakened to that.
                KVTestFill(s, { { IN, "/p/" } });
                jpg(s);
            },
            "/p/q/", 0 },
        { "an extension filter selects under no rule", jpg, "/q/x.jpg", 0 },
        { "an extension filter descends into a folder under no rule", jpg, "/q/", 2 },
        { "no filter has an opinion", jpg, "/q/x.doc", 3 },
        { "the last opinion wins",
            [&](C_KVDataInfoSelection& s) {
                // For /q/ the jpg filter answers 2 and the filter exempting vault 100000, the
                // vault of the test records, answers 0. The exempting one is added last, so 0
                // stands.
                jpg(s);
                C_KVFiltreExcludeExtension exempt;
                exempt.DoNotApplyOnThisVault(100000);
                s.AddFilter(&exempt);
            },
            "/q/", 0 },
        { "the last opinion wins, the other way",
            [&](C_KVDataInfoSelection& s) {
                // The same two filters in the other order: now the 2 of the jpg filter comes last
                // and replaces the 0.
                C_KVFiltreExcludeExtension exempt;
                exempt.DoNotApplyOnThisVault(100000);
                s.AddFilter(&exempt);
                jpg(s);
            },
            "/q/", 2 },
        { "an exclusion is not undone by a filter",
            [&](C_KVDataInfoSelection& s) {
                // The jpg filter would select /q/x.jpg with 0, but the 1 from the exclude list is
                // final.
                KVTestFill(s, { { EX, "/q/" } });
                jpg(s);
            },
            "/q/x.jpg", 1 },
        { "one excluding filter is enough",
            [&](C_KVDataInfoSelection& s) {
                // The jpg filter selects /q/x.jpg and the whitelist rejects it, which makes the
                // result 1.
                jpg(s);
                whitelistPdf(s);
            },
            "/q/x.jpg", 1 },
    };
    for (const s_Case& c : cases) {
        C_KVDataInfoSelection selection;
        c.fill(selection);
        const auto record = KVTestRecord(c.query);
        EXPECT_EQ(selection.GetSelectedStatus(record.get()), c.verdict) << c.what;
    }
}

TEST_F(DataInfoSelection, AddingAndRemovingEntries)
{
    C_KVDataInfoSelection selection;
    EXPECT_FALSE(selection.AddDataInfo(nullptr, IN));
    // A mode outside the three is accepted with true but stored in no list, so the return value
    // alone does not prove that an entry was added.
    EXPECT_TRUE(selection.AddDataInfo(KVTestRecord("/a/x").get(), static_cast<e_KVSelectionMode>(5)));
    EXPECT_TRUE(selection.GetIncludeList().isEmpty());
    EXPECT_TRUE(selection.GetExcludeList().isEmpty());
    EXPECT_TRUE(selection.GetCanIncludeList().isEmpty());

    // Including a folder takes back the exclusion of a file below it; an item is held once.
    KVTestFill(selection, { { EX, "/a/b/f" }, { IN, "/a/b/" }, { IN, "/a/b/" } });
    EXPECT_EQ(KVTestNames(selection.GetIncludeList()), QStringList { "/a/b/" });
    EXPECT_TRUE(selection.GetExcludeList().isEmpty());

    // A can-include keeps the include of the same item.
    KVTestFill(selection, { { CAN, "/a/b/" } });
    EXPECT_EQ(KVTestNames(selection.GetIncludeList()), QStringList { "/a/b/" });
    EXPECT_EQ(KVTestNames(selection.GetCanIncludeList()), QStringList { "/a/b/" });

    // Removing a folder removes its entries below it, and the can-includes of the same item only.
    KVTestFill(selection, { { EX, "/a/b/c/" }, { CAN, "/a/b/d/" } });
    EXPECT_TRUE(selection.RemoveDataInfo(KVTestRecord("/a/b/").get()));
    EXPECT_TRUE(selection.GetIncludeList().isEmpty());
    EXPECT_TRUE(selection.GetExcludeList().isEmpty());
    EXPECT_EQ(KVTestNames(selection.GetCanIncludeList()), QStringList { "/a/b/d/" });
    // The can-include of /a/b/d/ is still held, but an entry of that kind below the folder does
    // not count as something to remove, hence false.
    EXPECT_FALSE(selection.RemoveDataInfo(KVTestRecord("/a/b/").get()));
    EXPECT_FALSE(selection.RemoveDataInfo(nullptr));

    KVTestFill(selection, { { IN, "/z/1" }, { EX, "/z/2" } });
    const auto folder = KVTestRecord("/z/");
    // The cast relies on the trailing slash, which makes KVTestRecord build a folder. RemoveChild
    // then clears the entries below it from the include and the exclude list alike.
    EXPECT_TRUE(selection.RemoveChild(static_cast<const C_KVDataFolderInfo*>(folder.get())));
    EXPECT_TRUE(selection.IsSelectionEmpty());
    EXPECT_FALSE(selection.RemoveChild(nullptr));
    // Only can-includes: nothing is included.
    EXPECT_EQ(selection.GetCanIncludeList().size(), 1);

    C_KVFiltreExtension mine;
    EXPECT_TRUE(selection.AddFilter(&mine));
    EXPECT_FALSE(selection.AddFilter(nullptr));
    EXPECT_FALSE(selection.RemoveFilter(&mine)) << "the selection holds a copy, never the caller's filter";
}

TEST_F(DataInfoSelection, ListGetters)
{
    C_KVDataInfoSelection selection;
    KVTestFill(selection, { { IN, "/c" }, { IN, "/a/" }, { IN, "/b" }, { EX, "/y" }, { EX, "/x" } });
    // Includes come back sorted by path whatever the order of adding, while excludes keep the
    // order in which they were added.
    EXPECT_EQ(KVTestNames(selection.GetIncludeList()), (QStringList { "/a/", "/b", "/c" }));
    EXPECT_EQ(KVTestNames(selection.GetExcludeList()), (QStringList { "/y", "/x" }));

    C_KVDataInfoSelection roots;
    KVTestFill(roots, { { IN, "/a/" }, { IN, "/a/b/c" }, { CAN, "/a/d/" } });
    // Only the topmost entries are roots: /a/b/c and the can-include /a/d/ both lie below /a/ and
    // are dropped.
    EXPECT_EQ(KVTestNames(roots.GetRootSelectedList()), QStringList { "/a/" });
    C_KVDataInfoSelection apart;
    KVTestFill(apart, { { IN, "/b/" }, { CAN, "/a/" }, { CAN, "/a/x/y" }, { IN, "/ab" } });
    // Sorted includes come first and the can-includes follow, so /a/ stands last. /a/x/y falls
    // away below /a/, but /ab stays: sharing the first letters of a folder's path does not put it
    // inside that folder.
    EXPECT_EQ(KVTestNames(apart.GetRootSelectedList()), (QStringList { "/ab", "/b/", "/a/" }));

    C_KVDataInfoSelection vaults;
    // Each temporary record is gone at the end of its statement, so the selection has to hold
    // entries of its own.
    vaults.AddDataInfo(KVTestRecord("/1", 100001).get(), IN);
    vaults.AddDataInfo(KVTestRecord("/2", 100000).get(), IN);
    vaults.AddDataInfo(KVTestRecord("/3", 100001).get(), IN);
    vaults.AddDataInfo(KVTestRecord("/4", 100002).get(), CAN);
    vaults.AddDataInfo(KVTestRecord("/5", 100009).get(), EX);
    // Vault 100001 is listed once although two includes name it, the can-include adds 100002, and
    // 100009 is left out because only an exclusion names it.
    EXPECT_EQ(vaults.GetVaultList(), (QList<long> { 100001, 100000, 100002 }));
    // The ID is -1 until one is set.
    EXPECT_EQ(vaults.GetID(), -1);
    vaults.SetID(4);
    EXPECT_EQ(vaults.GetID(), 4);
}

TEST_F(DataInfoSelection, MergingKeepsEntriesBelowTheFoldersAddedFirst)
{
    C_KVDataInfoSelection source;
    KVTestFill(source, { { IN, "/a/b/" }, { EX, "/a/b/c/" }, { IN, "/m/" }, { IN, "/m/n/x" }, { CAN, "/k/" } });
    std::unique_ptr<C_KVFiltreExtension> jpg(JpgFilter());
    source.AddFilter(jpg.get());

    C_KVDataInfoSelection merged;
    EXPECT_FALSE(merged.AddSelection(nullptr));
    ASSERT_TRUE(merged.AddSelection(&source));
    EXPECT_EQ(KVTestNames(merged.GetIncludeList()), (QStringList { "/a/b/", "/m/", "/m/n/x" }));
    // This exclusion survives only if the merge adds /a/b/ before it, since an include added later
    // would take it back.
    EXPECT_EQ(KVTestNames(merged.GetExcludeList()), QStringList { "/a/b/c/" });
    EXPECT_EQ(KVTestNames(merged.GetCanIncludeList()), QStringList { "/k/" });
    // No entry covers /q/, so only a merged jpg filter can turn the verdict from 3 to 0.
    const auto photo = KVTestRecord("/q/p.jpg");
    EXPECT_EQ(merged.GetSelectedStatus(photo.get()), 0) << "the filters come along";
    // Here the lists being read are also the ones being added to. The merge must still end, and as
    // an item is held once, the three includes stay three.
    ASSERT_TRUE(merged.AddSelection(&merged));
    EXPECT_EQ(merged.GetIncludeList().size(), 3);
}

TEST_F(DataInfoSelection, PathsAreJudgedAfterDotsAndDoubledSlashesAreReduced)
{
    C_KVDataInfoSelection selection;
    KVTestFill(selection, { { IN, "/Users/a/Documents/" }, { EX, "/Users/a/Documents/Old/" } });
    // The first path reduces to /Users/etc/passwd and leaves the include, the second to /Users/a/,
    // which only has an include below it. Old/../New/z leaves the excluded folder again and gets
    // 0, while ./Old/y stays in it and gets 1. The last one climbs past the root and matches no
    // entry.
    ExpectStatuses(selection,
        {
            { "/Users/a/Documents/../../etc/passwd", 3, -1 },
            { "/Users/a/Documents/../", 3, 2 },
            { "/Users/a/Documents//x.doc", 0, 1 },
            { "/Users/a/Documents/./Old/y", 1, 0 },
            { "/Users/a/Documents/Old/../New/z", 0, 1 },
            { "/Users/a/Documents/../../../../..", 3, -1 },
        },
        "reduced paths");

    // A name that climbs is reduced too: the record names /etc/passwd.
    C_KVDataFileInfo climbing("/Users/a/Documents/x", 100000, "-");
    // The record's folder, /Users/a/Documents/, is included, so a verdict from the folder alone
    // would wrongly be 0. The three climbs in the name undo all three folders.
    climbing.SetName("../../../etc/passwd");
    EXPECT_EQ(selection.GetSelectedStatus(&climbing), 3);
    // A parent set from outside is reduced on the way up as well.
    C_KVDataFileInfo adopted("/etc/y", 100000, "-");
    // The parent reduces to /Users/etc/. Walking up its raw text would pass through Documents and
    // find the include.
    adopted.SetParent(new C_KVDataFolderInfo("/Users/a/Documents/../../etc/", 100000, "-"));
    EXPECT_EQ(selection.GetSelectedStatus(&adopted), 3);

    // Entries are kept reduced, so that what they name is what is compared.
    C_KVDataInfoSelection dotted;
    KVTestFill(dotted, { { IN, "/Users/./a//Docs/" } });
    EXPECT_EQ(KVTestNames(dotted.GetIncludeList()), QStringList { "/Users/a/Docs/" });
    const auto inside = KVTestRecord("/Users/a/Docs/x");
    EXPECT_EQ(dotted.GetSelectedStatus(inside.get()), 0);
    // The query reduces to /Users/a/Docs/ and so finds the entry that was added with dots and a
    // doubled slash.
    EXPECT_TRUE(dotted.RemoveDataInfo(KVTestRecord("/Users/a/Docs/sub/../").get()));
    EXPECT_TRUE(dotted.IsSelectionEmpty());
}

TEST(PathReduction, Texts)
{
    // Climbing stops at the root, so /../../x gives /x. A path ending in ".." names a folder and
    // gets a trailing slash, as /a/b/.. gives /a/. A name of three dots is an ordinary name, and a
    // text that does not start with a slash is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        { "/a/b/", "/a/b/" },
        { "/a//b/", "/a/b/" },
        { "/a/./b", "/a/b" },
        { "/a/b/../c", "/a/c" },
        { "/a/b/..", "/a/" },
        { "/a/..", "/" },
        { "/../../x", "/x" },
        { "/a/.hidden/...", "/a/.hidden/..." },
        { "relative/../x", "relative/../x" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVReducePath(c.first), QString(c.second)) << c.first;
    // A record without a name keeps its name-less kind and gets its path reduced.
    C_KVDataMailInfo mail;
    mail.SetAbsolutePath("/Mail/Inbox/../Sent/");
    // The result tells whether the path was changed: true here, and false on the second call,
    // which finds nothing left to reduce.
    EXPECT_TRUE(KVReduceRecordPath(&mail));
    EXPECT_EQ(mail.GetAbsolutePath(), "/Mail/Sent/");
    EXPECT_FALSE(KVReduceRecordPath(&mail));
}

TEST(PathReduction, CopyOnlyWhenPathAndNameTogetherReduce)
{
    // Path and name are judged without being joined: the answer must be that of the joined text.
    const std::pair<const char*, const char*> cases[] = {
        { "/a/b/", "x.txt" },
        { "/a/b/", "." },
        { "/a/b/", ".." },
        { "/a/b/", "..x" },
        { "/a/b/", ".hidden" },
        { "/a/b/", "c/../d" },
        { "/a/b/", "/x" },
        { "/a/b", "." },
        { "/a/.", "x" },
        { "/a/..", "x" },
        { "/a//b/", "x" },
        { "/a/", "" },
        { "", "x" },
        { "relative/", ".." },
    };
    // The hard cases sit at the seam. "/a/b/" with ".." climbs, but with "..x" it is a plain name.
    // "/a/." with "x" joins to the hidden name /a/.x and stays, although the path alone looks
    // reducible. "/a/b/" with "/x" gets its doubled slash only from joining.
    for (const auto& c : cases) {
        // The constructor takes one joined path, so the setters afterwards put both halves in
        // place exactly as the case gives them, even a path without a closing slash.
        C_KVDataFileInfo file(QString(c.first) + "placeholder", 100000, "-");
        file.SetAbsolutePath(c.first);
        file.SetName(c.second);
        const QString joined = file.GetAbsolutePath() + file.GetName();
        const auto copy = KVReducedCopy(&file);
        // A null copy means that the record can be used as it is. Only the presence of a copy is
        // compared here, not its content.
        EXPECT_EQ(copy != nullptr, KVReducePath(joined) != joined) << c.first << " + " << c.second;
    }
}

TEST(SelectionMaker, MadeThroughTheLayerInstallOnly)
{
    // The selection layer is refused unless the vault layer below it is installed.
    ASSERT_TRUE(kvtest::InstallVaultLayer());
    C_KVReportCapture log;
    // Clears a maker that an earlier test in the same process may have left, so that the next call
    // really finds none.
    KVUninstallSelectionParts();
    EXPECT_EQ(NewDataInfoSelection(), nullptr);
    EXPECT_TRUE(log.Contains("no selection maker installed"));

    ASSERT_TRUE(KVInstallSelectionLayer());
    std::unique_ptr<I_KVDataInfoSelection> made(NewDataInfoSelection());
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<C_KVDataInfoSelection*>(made.get()), nullptr);
    EXPECT_FALSE(KVInstallSelectionLayer());
    EXPECT_TRUE(log.Contains("a selection maker is installed already"));
    // The parts are shared by the whole process, so they are taken out again for the tests that
    // follow.
    KVUninstallSelectionParts();
}

// A walk judges many records of one folder with one learnt folder verdict: whatever the order of the
// questions, each answer equals the one asked without it, also when the lists change in between,
// when a record names another vault or folder, and when a record brings a parent of its own.
TEST_F(DataInfoSelection, AFolderVerdictLearntOnceGivesTheAnswersAskedWithoutIt)
{
    // Three levels with changing answers: Documents is included, Old in it is excluded, and
    // keep.txt in Old is included again. A folder verdict applied to the wrong record therefore
    // shows up as a wrong number.
    C_KVDataInfoSelection selection;
    KVTestFill(selection,
        { { IN, "/Users/a/Documents/" }, { EX, "/Users/a/Documents/Old/" }, { IN, "/Users/a/Documents/Old/keep.txt" },
            { IN, "/Users/b/z" } });
    const struct {
        const char* record;
        int32_t vault;
        int verdict;
    } questions[] = {
        { "/Users/a/Documents/Old/x", 100000, 1 },
        { "/Users/a/Documents/Old/keep.txt", 100000, 0 },
        { "/Users/a/Documents/Old/y", 100000, 1 },
        { "/Users/a/Documents/Old/x", 100001, 3 },
        { "/Users/a/Documents/Old/x", 100000, 1 },
        { "/Users/a/Documents/x", 100000, 0 },
        { "/Users/a/Documents/Old/", 100000, 1 },
        { "/Users/a/Documents/New/", 100000, 0 },
        { "/Users/a/Documents/../Old/x", 100000, 3 },
        { "/Users/a/Documents/./Old/x", 100000, 1 },
        { "/Users/b/z/inside", 100000, 0 },
        { "/Users/b/y", 100000, 3 },
        { "/Users/a/Documents/Old/x", 100000, 1 },
    };
    // One object goes through all the questions, so each answer is given with whatever the earlier
    // ones left in it. The list is ordered to provoke mistakes: keep.txt has its own entry and
    // must not change the 1 for its neighbour y, and vault 100001 asks about the same path in
    // between.
    C_KVDataInfoSelection::s_FolderVerdict folder;
    for (const auto& q : questions) {
        const auto record = KVTestRecord(q.record, q.vault);
        EXPECT_EQ(selection.GetSelectedStatus(record.get(), folder), q.verdict) << q.record << " " << q.vault;
        EXPECT_EQ(selection.GetSelectedStatus(record.get()), q.verdict) << q.record << " " << q.vault;
    }

    // The lists change: what was learnt of the folder no longer holds.
    const auto inOld = KVTestRecord("/Users/a/Documents/Old/x");
    // Makes sure the exclusion of Old is learnt before the lists change.
    EXPECT_EQ(selection.GetSelectedStatus(inOld.get(), folder), 1);
    selection.AddDataInfo(KVTestRecord("/Users/a/Documents/Old/").get(), IN);
    EXPECT_EQ(selection.GetSelectedStatus(inOld.get(), folder), 0);
    // Removing Documents also removes the entries below it, the fresh include of Old among them,
    // so 3 is left.
    EXPECT_TRUE(selection.RemoveDataInfo(KVTestRecord("/Users/a/Documents/").get()));
    EXPECT_EQ(selection.GetSelectedStatus(inOld.get(), folder), 3);
    selection.ClearKeepFilter();
    // The new exclusion sits two levels above the file, so the verdict for Old has to be worked
    // out again up to /Users/a/.
    KVTestFill(selection, { { EX, "/Users/a/" } });
    EXPECT_EQ(selection.GetSelectedStatus(inOld.get(), folder), 1);

    // A parent of its own is judged as it is, not as the folder its path names.
    C_KVDataInfoSelection other;
    KVTestFill(other, { { IN, "/Users/a/Documents/" } });
    C_KVDataInfoSelection::s_FolderVerdict learnt;
    // plain and adopted have the same path and vault and differ only in the parent set by hand.
    // The 3 learnt for plain must not answer for adopted, and the 0 of adopted must not stay
    // behind for plain.
    const auto plain = KVTestRecord("/etc/y");
    EXPECT_EQ(other.GetSelectedStatus(plain.get(), learnt), 3);
    C_KVDataFileInfo adopted("/etc/y", 100000, "-");
    adopted.SetParent(new C_KVDataFolderInfo("/Users/a/Documents/", 100000, "-"));
    EXPECT_EQ(other.GetSelectedStatus(&adopted, learnt), 0);
    EXPECT_EQ(other.GetSelectedStatus(plain.get(), learnt), 3);
    // A clone is judged by the parent as well: its path alone, /etc/y, would give 3.
    const std::unique_ptr<I_KVDataInfo> copy(adopted.Clone());
    EXPECT_EQ(other.GetSelectedStatus(copy.get(), learnt), 0);
}
