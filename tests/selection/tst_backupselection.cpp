// The selection model: category lists and filters, roots and selections per mode and category, the
// strategy and multi-selections built from the settings, prepared selections, the backup-now list,
// and rebuilds while another thread still walks what was handed out.
#include "tests/data/KVQStringPrint.h"
#include "tests/selection/KVBackupSelectionTestKit.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVFiltreSize.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVaultToRestore.h"
#include "data/I_KVDataFilter.h"
#include "foundation/KVPaths.h"
#include "foundation/KVStringUtils.h"

#include <QDir>

#include <atomic>
#include <thread>

namespace {
using Ids = QList<int32_t>;
// Order matters in these lists: QList equality compares element by element, so a model that
// returns the same vaults in another order fails. The first id, 100000, is also the vault
// KVTestRecord uses by default.
const Ids kF0 { 100000, 100006, 100001, 100002, 100003, 100004 };
const Ids kL0 { 101600, 110500, 101200, 110200, 101300, 110300, 101100, 110100 };
const Ids kL1 { 11600, 11300, 11100, 11200, 23000, 22000, 25000, 21000 };

// Adds nothing to its base fixture; it just gives the tests their suite name.
class BackupSelection : public KVBackupSelectionTest
{
};

// The list sizes are fixed numbers, so adding or dropping a built-in extension means changing the
// count here too. The versioning setting must hold the documents list in the same order, joined
// with "|".
TEST_F(BackupSelection, ExtensionListsAndTheVersioningSetting)
{
    C_KVBackupSelection& model = Model();
    EXPECT_EQ(model.GetExtensions(KVEXT_PICTURES).size(), 31);
    EXPECT_EQ(model.GetExtensions(KVEXT_VIDEOS).size(), 6);
    EXPECT_EQ(model.GetExtensions(KVEXT_MUSIC).size(), 9);
    EXPECT_EQ(model.GetExtensions(KVEXT_DOCUMENTS).size(), 87);
    EXPECT_EQ(model.GetExtensions(KVEXT_SYSTEM), QStringList({ "exe", "dll", "tmp", "com", "sys", "vhd" }));
    const QString versioning = m_centre.GetConfValue("versioning_extension");
    EXPECT_EQ(versioning, model.GetExtensions(KVEXT_DOCUMENTS).join('|'));
    EXPECT_TRUE(versioning.startsWith("xlsx|xlsm|"));
    EXPECT_TRUE(versioning.endsWith("|txt|pdf"));

    // An option replaces the built-in list only if it is a JSON array with at least one string.
    // Entries that are not strings are dropped, so ["mkv", 3, "webm"] gives mkv and webm. An empty
    // array, an object or an array of numbers alone falls back to the built-in list.
    const struct {
        const char* option;
        QStringList videos;
    } options[] = {
        { "[\"mkv\", 3, \"webm\"]", { "mkv", "webm" } },
        { "[]", KVBuiltInExtensions(KVEXT_VIDEOS) },
        { "{\"a\": \"mkv\"}", KVBuiltInExtensions(KVEXT_VIDEOS) },
        { "[4, 5]", KVBuiltInExtensions(KVEXT_VIDEOS) },
    };
    for (const auto& o : options) {
        m_centre.SetCoreOption("EXTENSION_VIDEOS", o.option);
        // The option is set before Create, so this model is built with it. The model above was
        // made before any of these options were set.
        C_KVTestBackupSelection other;
        other.Create();
        EXPECT_EQ(other.GetExtensions(KVEXT_VIDEOS), o.videos) << o.option;
    }
}

TEST_F(BackupSelection, FileExtensionTypes)
{
    // Folding videos into pictures must not change a file's type: clip.mov still gives 1 below.
    m_centre.SetCoreOption("VIDEO_WITH_PICTURES", "1");
    // The option replaces the picture list instead of extending it. "eps" therefore gives 0, while
    // Photo.JPG drops to 4, because the built-in "jpg" is gone as well.
    m_centre.SetCoreOption("EXTENSION_PICTURES", "[\"JPG\", \"eps\"]");
    C_KVBackupSelection& model = Model();
    C_KVDataRemoteFileInfo remote;
    remote.SetAbsoluteName("/r/a.eps");
    // The final "/" makes this a folder record, so the ".pdf" in its name does not count and the
    // type is 4, the same as for a null record.
    const auto folder = KVTestRecord("/docs.pdf/");
    EXPECT_EQ(model.GetFileExtensionType(&remote), 0);
    EXPECT_EQ(model.GetFileExtensionType(folder.get()), 4);
    EXPECT_EQ(model.GetFileExtensionType(nullptr), 4);
    // Type 4 is the answer when no list matches. Makefile has no extension, archive.tar.gz ends in
    // one that is not listed, and the dot in "/x.doc/readme" belongs to the folder, not to the
    // file.
    const struct {
        const char* name;
        int type;
    } cases[] = { { "/x/Photo.eps", 0 }, { "/x/Photo.JPG", 4 }, { "/x/song.ogg", 2 }, { "/x/Report.PDF", 3 },
        { "/x/setup.exe", 5 }, { "/x/archive.tar.gz", 4 }, { "/x/Makefile", 4 }, { "/x/clip.mov", 1 },
        { "/x.doc/readme", 4 } };
    // The temporary record lives until the end of the full expression, so the raw pointer stays
    // valid during the call.
    for (const auto& c : cases)
        EXPECT_EQ(model.GetFileExtensionType(KVTestRecord(c.name).get()), c.type) << c.name;
    // Upper-case entries of an option never match: the file's extension is lower-cased.
    m_centre.SetCoreOption("EXTENSION_PICTURES", "");
    // The same name now gives 0 where the first model gave 4, since the lower-cased "jpg" is in
    // the list this model uses.
    C_KVTestBackupSelection builtIn;
    builtIn.Create();
    EXPECT_EQ(builtIn.GetFileExtensionType(KVTestRecord("/x/Photo.JPG").get()), 0);
}

TEST_F(BackupSelection, FiltersFoldedByTheVideoOptions)
{
    // Either option takes category 5 away: its filters, its manual selection and its vaults go,
    // and the videos pass through the filter of category 1 or of category 2 instead.
    const struct {
        const char* option;
        bool pictureTakesVideo;
        bool musicTakesVideo;
        bool videoFilters;
    } cases[] = {
        { nullptr, false, false, true },
        { "VIDEO_WITH_PICTURES", true, false, false },
        { "MUSIC_WITH_VIDEO", false, true, false },
    };
    const auto mov = KVTestRecord("/v/clip.mov");
    const auto mp4 = KVTestRecord("/v/clip.mp4");
    const auto jpg = KVTestRecord("/v/a.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? c.option : "none");
        // Each case gets its own centre, so an option set in one pass does not carry over to the
        // next. It is declared before the model and is therefore destroyed after it.
        C_KVTestCentre centre;
        if (c.option)
            centre.SetCoreOption(c.option, "1");
        C_KVTestBackupSelection model;
        model.Create();
        // The two kinds of filter are held to different answers. The automatic one must say
        // KVFILTER_SELECTED for a video it takes, while for the manual one it is enough not to say
        // KVFILTER_EXCLUDED.
        EXPECT_EQ(model.GetFilterAuto(1)->ApplyFilter(mov.get()) == KVFILTER_SELECTED, c.pictureTakesVideo);
        EXPECT_EQ(model.GetFilterManual(1)->ApplyFilter(mov.get()) != KVFILTER_EXCLUDED, c.pictureTakesVideo);
        EXPECT_EQ(model.GetFilterAuto(2)->ApplyFilter(mp4.get()) == KVFILTER_SELECTED, c.musicTakesVideo);
        EXPECT_EQ(model.GetFilterManual(2)->ApplyFilter(mp4.get()) != KVFILTER_EXCLUDED, c.musicTakesVideo);
        // Folding adds to the picture filter and takes nothing away: a .jpg is selected in each of
        // the three cases.
        EXPECT_EQ(model.GetFilterAuto(1)->ApplyFilter(jpg.get()), KVFILTER_SELECTED);
        EXPECT_EQ(model.GetFilterAuto(5) != nullptr, c.videoFilters);
        EXPECT_EQ(model.GetFilterManual(5) != nullptr, c.videoFilters);
        EXPECT_EQ(model.GetSelectionManual(0, 5) != nullptr, c.videoFilters);
        EXPECT_EQ(model.GetVaults(0, 5).isEmpty(), !c.videoFilters);
        // Category 4 uses one filter object for both kinds, so the comparison is of pointers.
        // Categories 3 and 6 have no filter and return null, which callers must expect.
        EXPECT_EQ(model.GetFilterAuto(4), model.GetFilterManual(4));
        EXPECT_EQ(model.GetFilterAuto(4)->GetType(), KVTYPE_FILTER_SIZE);
        for (int category : { 3, 6 }) {
            EXPECT_EQ(model.GetFilterAuto(category), nullptr);
            EXPECT_EQ(model.GetFilterManual(category), nullptr);
        }
        EXPECT_EQ(model.GetFileExtensionType(mov.get()), 1);
    }
}

TEST_F(BackupSelection, RootVaultsByTheBookmarkOptions)
{
    // The options move the ids 100008, 100009 and 100007. With no option they follow kF0 in
    // category 4. BOOKMARKS_WITH_MAIL alone puts them after the list of category 3,
    // BOOKMARKS_IS_CATEGORY puts them in category 6, and both together put kL0 in category 6 ahead
    // of them. ACTIVE_FIREFOX3 replaces 100007 with 100013 in mode 0, whereas in mode 1 it adds
    // 18500 and keeps 18200.
    const struct {
        std::vector<const char*> options;
        int mode;
        int category;
        Ids vaults;
    } cases[] = {
        { {}, 0, 4, kF0 + Ids { 100008, 100009, 100007 } },
        { {}, 1, 4, Ids { 19000, 17000, 13000, 14000, 16000, 15000, 18300, 18400, 18200 } },
        { {}, 0, 6, {} },
        { {}, 0, 3, kL0 },
        { {}, 0, 0, kF0 },
        { {}, 2, 4, kF0 + Ids { 100008, 100009, 100007 } },
        { {}, 3, 3, kL1 },
        { { "BOOKMARKS_WITH_MAIL", "ACTIVE_FIREFOX3" }, 0, 3, kL0 + Ids { 100008, 100009, 100013 } },
        { { "BOOKMARKS_WITH_MAIL", "ACTIVE_FIREFOX3" }, 1, 3, kL1 + Ids { 18300, 18400, 18500, 18200 } },
        { { "BOOKMARKS_WITH_MAIL" }, 0, 4, kF0 },
        { { "BOOKMARKS_WITH_MAIL" }, 0, 6, {} },
        { { "BOOKMARKS_IS_CATEGORY" }, 0, 6, Ids { 100008, 100009, 100007 } },
        { { "BOOKMARKS_IS_CATEGORY", "BOOKMARKS_WITH_MAIL" }, 0, 6, kL0 + Ids { 100008, 100009, 100007 } },
        { { "BOOKMARKS_IS_CATEGORY" }, 0, 4, kF0 },
        { { "VIDEO_WITH_PICTURES" }, 0, 5, {} },
    };
    for (const auto& c : cases) {
        C_KVTestCentre centre;
        for (const char* option : c.options)
            centre.SetCoreOption(option, "1");
        C_KVTestBackupSelection model;
        model.Create();
        EXPECT_EQ(model.GetVaults(c.mode, c.category), c.vaults)
            << c.mode << "," << c.category << " " << c.options.size();
    }
    // A mode beyond the last one in use, 3, gives an empty list.
    EXPECT_EQ(Model().GetVaults(4, 0), Ids());
}

// A test's own folder stands for the whole computer; without the option, or with one that names no
// folder, the walk starts at the top of the disk.
TEST_F(BackupSelection, TheWholeComputerStartsWhereItsCoreOptionSays)
{
    // An absolute path is normalised before use: doubled slashes are merged and a final "/" is
    // added, so "/tmp/kvroot//world/" becomes "/tmp/kvroot/world/". A relative path is not
    // resolved but gives "/".
    const struct {
        const char* option;
        QString root;
    } cases[] = {
        { nullptr, "/" },
        { "", "/" },
        { "/", "/" },
        { "relative/root", "/" },
        { "/tmp/kvroot", "/tmp/kvroot/" },
        { "/tmp/kvroot//world/", "/tmp/kvroot/world/" },
    };
    for (const auto& c : cases) {
        C_KVTestCentre centre;
        if (c.option)
            centre.SetCoreOption("COMPUTER_ROOT", c.option);
        C_KVTestBackupSelection model;
        model.Create();
        // Categories 3 and 6 are left out because their second automatic selection has no roots,
        // which would fail the size check.
        for (int category : { 0, 1, 2, 4, 5 }) {
            const QList<I_KVDataInfo*> roots = model.GetSelectionAuto2(0, category)->GetCanIncludeList();
            ASSERT_EQ(roots.size(), 1) << category;
            EXPECT_EQ(roots.first()->GetVaultID(), 100000);
            // The name is not reached through I_KVDataInfo, hence the cast. The pointer form
            // yields null on a mismatch, so the assertion can report it.
            const auto* named = dynamic_cast<const C_KVDataWithName*>(roots.first());
            ASSERT_NE(named, nullptr);
            EXPECT_EQ(named->GetAbsoluteName(), c.root) << (c.option ? c.option : "no option");
        }
    }
}

// In mode 0 the second automatic selection has the whole-computer root as its single can-include
// entry and nothing in its include list. The first one covers the other vaults.
TEST_F(BackupSelection, AutomaticSelectionsOverTheRoots)
{
    C_KVBackupSelection& model = Model();
    for (int category : { 0, 1, 2, 4, 5 }) {
        const KVSelectionPtr second = model.GetSelectionAuto2(0, category);
        ASSERT_NE(second, nullptr) << category;
        EXPECT_EQ(Vaults(second->GetCanIncludeList()), Ids { 100000 }) << category;
        EXPECT_TRUE(second->GetIncludeList().isEmpty());
        EXPECT_EQ(second->GetID(), category);
    }
    // For these two categories the selection exists but is empty. In modes 1 to 3 there is none at
    // all, so a caller must check for null there.
    for (int category : { 3, 6 })
        EXPECT_TRUE(Vaults(model.GetSelectionAuto2(0, category)->GetCanIncludeList()).isEmpty());
    for (int mode : { 1, 2, 3 })
        EXPECT_EQ(model.GetSelectionAuto2(mode, 0), nullptr);

    // This is kF0 without 100000, which the second automatic selection covers in mode 0. Mode 2
    // has no second selection, so its first one keeps the whole of kF0.
    const Ids five { 100006, 100001, 100002, 100003, 100004 };
    EXPECT_EQ(Vaults(model.GetSelectionAuto1(0, 4)->GetIncludeList()).size(), 8);
    EXPECT_EQ(Vaults(model.GetSelectionAuto1(0, 4)->GetRootSelectedList()), five + Ids({ 100008, 100009, 100007 }));
    // The roots of category 0 go into the can-include list and its include list stays empty, while
    // category 4 has its eight roots, five plus three, in the include list.
    EXPECT_EQ(Vaults(model.GetSelectionAuto1(0, 0)->GetCanIncludeList()), five);
    EXPECT_TRUE(model.GetSelectionAuto1(0, 0)->GetIncludeList().isEmpty());
    EXPECT_EQ(Vaults(model.GetSelectionAuto1(2, 0)->GetCanIncludeList()), kF0);
    // Every first automatic selection of the restore side that holds anything is in the all-remote one.
    EXPECT_EQ(model.GetAllRemote()->Count(), 6);

    // The manual selections start as their defaults.
    EXPECT_EQ(Vaults(model.GetSelectionManual(0, 4)->GetRootSelectedList()), Ids({ 100001, 100006 }));
    EXPECT_TRUE(model.GetSelectionManual(0, 0)->GetRootSelectedList().isEmpty());
    EXPECT_TRUE(model.GetSelectionManual(1, 4)->GetRootSelectedList().isEmpty());
}

TEST_F(BackupSelection, StrategyAndMultiSelectionsFromTheSettings)
{
    // The key is built from both numbers: "SR", the mode, "C", the category. The settings written
    // below rely on this form.
    EXPECT_EQ(C_KVBackupSelection::GetConfKeyForMode(1, 3), "SR1C3");
    EXPECT_EQ(C_KVBackupSelection::GetConfKeyForMode(0, 4), "SR0C4");
    C_KVBackupSelection& model = Model();
    // There is no strategy until InitStrategy has run, so callers have to handle null.
    EXPECT_EQ(model.GetStrategyToBackup(), nullptr);

    // No choice at all: three empty steps.
    ASSERT_TRUE(model.InitStrategy());
    auto strategy = model.GetStrategyToBackup();
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(strategy->stepCount(), 3);
    EXPECT_EQ(strategy->globalStepCount(), 1);
    EXPECT_EQ(strategy->selectionsCount(), 0);
    // InitStrategy also writes settings: EmptySelection tells whether the plan came out without
    // selections, and selection_changed goes back to "0".
    EXPECT_EQ(m_centre.GetConfValue("EmptySelection"), "1");
    EXPECT_EQ(m_centre.GetConfValue("selection_changed"), "0");

    // Documents automatic, files manual (its default), pictures manual with an empty manual selection.
    m_centre.SetConfValue("SR0C0", "1", 3);
    m_centre.SetConfValue("SR0C4", "2", 3);
    m_centre.SetConfValue("SR0C1", "2", 3);
    // A value that is not a number must not make InitStrategy fail.
    m_centre.SetConfValue("SR0C2", "x", 3);
    // Set to "1" first, so that the "0" checked after the rebuild can only come from InitStrategy.
    m_centre.SetConfValue("selection_changed", "1", 3);
    ASSERT_TRUE(model.InitStrategy());
    // The strategy has to be fetched again: the pointer from before still holds the previous plan.
    strategy = model.GetStrategyToBackup();
    EXPECT_EQ(strategy->GetMultiSelection(0)->Count(), 1);
    EXPECT_EQ(strategy->GetMultiSelection(1)->Count(), 1);
    EXPECT_EQ(strategy->GetMultiSelection(2)->Count(), 1);
    EXPECT_EQ(m_centre.GetConfValue("EmptySelection"), "0");
    EXPECT_EQ(m_centre.GetConfValue("selection_changed"), "0");

    // A document under HOME's Documents, as the change watching names it, is taken.
    SetMyDocsPath(m_home.Sub("Documents/"));
    QString path = m_home.Sub("Documents/report.doc");
    // The record below is built from path as it stands after this call, together with the vault
    // returned, so the order of the two steps must stay.
    const int32_t vault = C_KVDataUtils::FolderToVault(path);
    EXPECT_EQ(vault, 100001);
    EXPECT_TRUE(strategy->IsSelected(KVTestRecord(path, vault).get()));
    // Vault 100004 is not among the default roots of the manual files selection, and the setting
    // of category 2, the one for music, holds "x".
    EXPECT_FALSE(strategy->IsSelected(KVTestRecord("/song.mp3", 100004).get()));

    // Mode 0 is served by the strategy, so InitSelection refuses it and leaves no multi-selection.
    // Mode 1 has none either until its own InitSelection has run.
    EXPECT_FALSE(model.InitSelection(0));
    EXPECT_EQ(model.GetMultiSelection(0), nullptr);
    EXPECT_EQ(model.GetMultiSelection(1), nullptr);
    m_centre.SetConfValue("SR1C4", "1", 3);
    m_centre.SetConfValue("SR1C3", "2", 3);
    ASSERT_TRUE(model.InitSelection(1));
    // Two categories are switched on but one selection results: the manual choice for category 3
    // adds nothing. The next check compares pointers, so the multi-selection must hold the model's
    // own object and not a copy.
    EXPECT_EQ(model.GetMultiSelection(1)->Count(), 1);
    EXPECT_EQ(model.GetMultiSelection(1)->GetSelection(0), model.GetSelectionAuto1(1, 4).get());

    // The lookup works in both directions, 13000 to 100001 and back, and answers -1 for an unknown
    // vault.
    EXPECT_EQ(model.GetVaultCorrespondence(13000), 100001);
    EXPECT_EQ(model.GetVaultCorrespondence(100001), 13000);
    EXPECT_EQ(model.GetVaultCorrespondence(42), -1);
    EXPECT_EQ(model.GetVaultToRestore()->Count(), 21);
}

TEST_F(BackupSelection, PreparedSelections)
{
    struct Case {
        std::vector<const char*> options;
        QString mailer;
        int browser;
        int mode;
        int category;
        Ids roots;
        bool sizeFilter;
    };
    // In category 3 the default mailer decides the roots, and MASK_THUNDERBIRD swaps Thunderbird's
    // pair for the one Mac Mail gets. In category 4 BOOKMARK_IN_DEFAULT_SELECTION puts one id
    // between 100001 and 100006, depending on the browser: 2 gives 100008, 3 gives 100009, 0 gives
    // 100007, or 100013 with ACTIVE_FIREFOX3, and 4 adds none. The last three rows show pairs that
    // end up without roots though the call succeeds.
    const Case cases[] = {
        { {}, "Mozilla Thunderbird", 4, 0, 3, { 101200, 110200 }, false },
        { { "MASK_THUNDERBIRD" }, "Mozilla Thunderbird", 4, 0, 3, { 101600, 110500 }, false },
        { {}, "Mac Mail", 4, 2, 3, { 101600, 110500 }, false },
        { {}, "", 4, 0, 3, {}, false },
        { { "NO_MAILER_IN_DEFAULT_SELECTION" }, "Mac Mail", 4, 0, 3, {}, false },
        { {}, "", 2, 0, 4, { 100001, 100006 }, true },
        { { "BOOKMARK_IN_DEFAULT_SELECTION" }, "", 2, 0, 4, { 100001, 100008, 100006 }, true },
        { { "BOOKMARK_IN_DEFAULT_SELECTION" }, "", 3, 0, 4, { 100001, 100009, 100006 }, true },
        { { "BOOKMARK_IN_DEFAULT_SELECTION" }, "", 0, 0, 4, { 100001, 100007, 100006 }, true },
        { { "BOOKMARK_IN_DEFAULT_SELECTION", "ACTIVE_FIREFOX3" }, "", 0, 0, 4, { 100001, 100013, 100006 }, true },
        { { "BOOKMARK_IN_DEFAULT_SELECTION" }, "", 4, 0, 4, { 100001, 100006 }, true },
        { { "LIMITED_SELECTION" }, "", 4, 2, 4, { 100001, 100006, 100004, 100002, 100003 }, true },
        { {}, "Mac Mail", 2, 1, 4, {}, false },
        { {}, "Mac Mail", 2, 3, 3, {}, false },
        { {}, "Mac Mail", 2, 0, 0, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1,%2 %3 %4").arg(c.mode).arg(c.category).arg(c.mailer).arg(c.browser).toStdString());
        C_KVTestCentre centre;
        for (const char* option : c.options)
            centre.SetCoreOption(option, "1");
        // The mail settings belong to the fixture and outlive a pass, so each case sets its mailer
        // anew, before the model is created.
        m_mail.defaultMailer = c.mailer;
        C_KVTestBackupSelection model;
        model.browser = c.browser;
        model.Create();
        C_KVDataInfoSelection selection;
        // An earlier entry that the call has to remove. Left behind, it would show up as a root
        // with vault 100000.
        KVTestFill(selection, { { KVSELECTION_INCLUDE, "/old/" } });
        ASSERT_TRUE(model.SetSelectionToDefault(&selection, c.mode, c.category));
        // The root list is asked for only when something is included; otherwise an empty list
        // stands in for it.
        EXPECT_EQ(
            Vaults(selection.GetIncludeList().isEmpty() ? QList<I_KVDataInfo*>() : selection.GetRootSelectedList()),
            c.roots);
        // The filter shows in the verdict: a size filter without bounds has no opinion on a file.
        const auto file = KVTestRecord("/a.doc", 100001);
        EXPECT_EQ(selection.GetSelectedStatus(file.get()), c.roots.contains(100001) ? 0 : 3);
        // A second selection, with no earlier entry, is written to disk because the test looks for
        // the size filter in the saved text.
        C_KVDataInfoSelection probe;
        model.SetSelectionToDefault(&probe, c.mode, c.category);
        EXPECT_EQ(probe.ToFiles(m_home.Sub("probe")), true);
        QFile written(m_home.Sub("probe"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll().contains("type=52|"), c.sizeFilter);
    }
    EXPECT_FALSE(Model().SetSelectionToDefault(nullptr, 0, 4));
}

TEST_F(BackupSelection, AllFilesSelections)
{
    // The order of the clients does not set the order of the roots: Mac Mail comes first here, yet
    // Thunderbird's 101200 and 110200 lead the expected list.
    m_mail.clients = QStringList { "Mac Mail", "Mozilla Thunderbird" };
    C_KVBackupSelection& model = Model();
    const struct {
        int mode;
        int category;
        bool result;
        Ids roots;
    } cases[] = {
        { 0, 2, false, {} },
        { 0, 3, true, { 101200, 110200, 101600, 110500 } },
        { 2, 4, true, { 100001, 100006, 100000, 100004, 100002, 100003 } },
        { 1, 4, true, { 19000, 17000, 13000, 14000, 16000, 15000, 18300, 18400, 18200 } },
        { 3, 3, true, kL1 },
    };
    for (const auto& c : cases) {
        C_KVDataInfoSelection selection;
        // The old entry must go even when the call returns false: category 2 fails and still
        // leaves an empty selection.
        KVTestFill(selection, { { KVSELECTION_INCLUDE, "/old/" } });
        EXPECT_EQ(model.SetSelectionToAllFiles(&selection, c.mode, c.category), c.result);
        EXPECT_EQ(Vaults(selection.GetIncludeList()).size(), c.roots.size());
        EXPECT_EQ(Vaults(selection.GetRootSelectedList()), c.roots) << c.mode << "," << c.category;
    }
    // The model already exists at this point, so the shorter result shows that the client list is
    // read during the call and not kept from creation.
    m_mail.clients = QStringList { "Mozilla Thunderbird" };
    C_KVDataInfoSelection thunderbird;
    ASSERT_TRUE(model.SetSelectionToAllFiles(&thunderbird, 0, 3));
    EXPECT_EQ(Vaults(thunderbird.GetIncludeList()), Ids({ 101200, 110200 }));
    EXPECT_FALSE(model.SetSelectionToAllFiles(nullptr, 0, 4));
}

TEST_F(BackupSelection, BackupNowList)
{
    C_KVBackupSelection& model = Model();
    // The model takes over the record, hence release().
    model.AddBackupNowData(KVTestRecord("/a/x.doc").release());
    model.AddBackupNowData(KVTestRecord("/a/y.doc").release());
    model.AddBackupNowData(KVTestRecord("/a/x.doc").release());
    model.AddBackupNowData(nullptr);
    const auto x = KVTestRecord("/a/x.doc");
    EXPECT_TRUE(model.IsDataBackupNow(x.get()));
    EXPECT_FALSE(model.IsDataBackupNow(KVTestRecord("/a/x.doc", 100001).get()));
    EXPECT_FALSE(model.IsDataBackupNow(nullptr));
    const auto copies = model.GetBackupNowDatas();
    // Three of the four calls count: the null is ignored and the second "/a/x.doc" is kept as a
    // duplicate. This is an assertion because copies[2] is read further down.
    ASSERT_EQ(copies.size(), 3u);
    // Matching goes by name and vault, not by pointer, so one call with a separate record removes
    // both duplicates and leaves just "/a/y.doc".
    model.RemoveBackupNowData(x.get());
    EXPECT_FALSE(model.IsDataBackupNow(x.get()));
    EXPECT_EQ(model.GetBackupNowDatas().size(), 1u);
    // The copies handed out before stay valid.
    EXPECT_TRUE(copies[2]->IsSameID(x.get()));
}

TEST_F(BackupSelection, RebuildWhileAnotherThreadWalksTheOldPlan)
{
    C_KVBackupSelection& model = Model();
    m_centre.SetConfValue("SR0C4", "2", 3);
    m_centre.SetConfValue("SR0C0", "1", 3);
    m_centre.SetConfValue("SR1C4", "2", 3);
    ASSERT_TRUE(model.InitStrategy());
    ASSERT_TRUE(model.InitSelection(1));
    // A weak pointer, so that the test itself does not keep the replaced selection alive.
    const std::weak_ptr<C_KVDataInfoSelection> replaced = model.GetSelectionManual(0, 4);

    std::vector<std::unique_ptr<I_KVDataInfo>> records;
    // The records alternate between 100006 and 100001, the two default roots of the manual
    // selection for category 4.
    for (int i = 0; i < 50; ++i)
        records.push_back(KVTestRecord(QString("/f%1.doc").arg(i), i % 2 ? 100001 : 100006));
    std::atomic<bool> stop { false };
    std::atomic<int> walks { 0 };
    // A plain bool is enough: the walker alone writes it, and the test reads it after join.
    bool alwaysSelected = true;
    std::thread walker([&] {
        // A scan keeps the plan it started with.
        const std::shared_ptr<C_KVBackupStrategy> plan = model.GetStrategyToBackup();
        // Both plans are fetched once and held as shared pointers, so they stay alive for the
        // whole walk however often the model rebuilds.
        const std::shared_ptr<C_KVMultiSelection> restore = model.GetMultiSelection(1);
        while (!stop) {
            for (const auto& record : records) {
                // IsSelected stands on the left of the && so that it is still called after a first
                // false. The result of the restore walk does not matter, just that it runs during
                // the rebuilds.
                alwaysSelected = plan->IsSelected(record.get()) && alwaysSelected;
                restore->IsSelected(record.get());
            }
            ++walks;
        }
    });
    // Runs at least 200 rounds and carries on until the walker has finished 20 passes, so the
    // rebuilds cannot be over before the other thread has really walked.
    for (int round = 0; round < 200 || walks < 20; ++round) {
        auto fresh = std::make_unique<C_KVDataInfoSelection>();
        model.SetManualSelection(0, 4, fresh.release());
        model.SetManualSelection(1, 4, new C_KVDataInfoSelection);
        model.InitStrategy();
        model.InitSelection(1);
    }
    stop = true;
    // The join has to come before the checks: it makes alwaysSelected readable, and the walker's
    // shared pointers, which may keep the replaced selection alive, are gone once the thread ends.
    walker.join();
    EXPECT_TRUE(alwaysSelected);
    // Once no plan holds it, the replaced selection is gone.
    EXPECT_TRUE(replaced.expired());
    // The replacement was made without an id, yet it reports its category, 4.
    EXPECT_EQ(model.GetSelectionManual(0, 4)->GetID(), 4);
    EXPECT_EQ(model.GetStrategyToBackup()->selectionsCount(), 2);
}

// SetManualSelection sets the replaced selection aside instead of destroying it, and several can
// wait at once. InitStrategy then releases them, even the second one, which was never part of a
// plan.
TEST_F(BackupSelection, ReplacedSelectionsWaitForTheNextRebuild)
{
    C_KVBackupSelection& model = Model();
    const std::weak_ptr<C_KVDataInfoSelection> first = model.GetSelectionManual(0, 4);
    model.SetManualSelection(0, 4, new C_KVDataInfoSelection);
    const std::weak_ptr<C_KVDataInfoSelection> second = model.GetSelectionManual(0, 4);
    model.SetManualSelection(0, 4, new C_KVDataInfoSelection);
    EXPECT_FALSE(first.expired());
    EXPECT_FALSE(second.expired());
    ASSERT_TRUE(model.InitStrategy());
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
    // A pair without a manual selection ignores a new one.
    m_centre.SetCoreOption("VIDEO_WITH_PICTURES", "1");
    C_KVTestBackupSelection folded;
    folded.Create();
    // With videos folded into pictures, category 5 has no manual selection to replace, and the
    // call must not create one.
    folded.SetManualSelection(0, 5, new C_KVDataInfoSelection);
    EXPECT_EQ(folded.GetSelectionManual(0, 5), nullptr);
}

// The order of calls is the point: the accessor gives null before creation and after deletion, and
// InitBackupSelection fails while there is no instance. The vaults can be read right after
// creation, but the strategy and the multi-selections are checked after InitBackupSelection.
TEST_F(BackupSelection, ProcessInstance)
{
    EXPECT_EQ(GetBackupSelection(), nullptr);
    EXPECT_FALSE(InitBackupSelection());
    C_KVBackupSelection* made = CreateBackupSelection();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(GetBackupSelection(), made);
    EXPECT_EQ(made->GetVaults(0, 0), kF0);
    EXPECT_TRUE(InitBackupSelection());
    EXPECT_NE(made->GetStrategyToBackup(), nullptr);
    EXPECT_NE(made->GetMultiSelection(3), nullptr);
    // Ends the life of the object behind made, so the pointer must not be used from here on.
    DeleteBackupSelection();
    EXPECT_EQ(GetBackupSelection(), nullptr);
}
} // namespace
