// The settings mirrors against the real Selection and Conf behaviours of a headless engine: what each
// Save stores, read back from the engine's settings and selection files, the answers each mirror
// takes or ignores, and the test whether anything at all is selected.
#include "behavior/KVBridgeConverters.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QSignalSpy>

using namespace kvtabs;

namespace {

// Runs the settings mirrors, and the Save panel controller that reads them, against an engine
// built for the test. Setters change only the mirror that is called; Save sends its values to the
// engine, and the answers come back through ConfUpdate to the live mirrors of the same mode and
// category. Load asks for the stored values and overwrites whatever was set but not saved. The
// checks therefore set, save, and then look at the engine through Setting or a second mirror,
// because the mirror that wrote would only repeat its own values.
class Mirrors : public TabEngineTest
{
protected:
    void SetUp() override
    {
        TabEngineTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before an engine is built on a broken fixture.
        if (HasFatalFailure())
            return;
        Build();
    }
    // Writes a one-byte file under data/ for each name and turns its scan record into a selection
    // entry. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value. A name used again writes to the same path.
    s_KVDataSelection Items(const QStringList& names, const QStringList& excluded = {})
    {
        s_KVDataSelection selection;
        for (const QString& name : names) {
            const QString path = m_home.Sub("data/") + name;
            EXPECT_TRUE(kvcentre::WriteFile(path, "x"));
            selection.included << DataInfoToStruct(kvscan::Record(path).get());
        }
        for (const QString& name : excluded) {
            const QString path = m_home.Sub("data/") + name;
            EXPECT_TRUE(kvcentre::WriteFile(path, "x"));
            selection.excluded << DataInfoToStruct(kvscan::Record(path).get());
        }
        return selection;
    }
    // What the engine holds for a pair, through a mirror of its own.
    static std::pair<int, int> Stored(e_KVBackupSelectMode mode, e_KVBackupCategory category)
    {
        // The getters are read straight after Load with no wait, so this relies on the answer
        // arriving before Load returns. The Load also refreshes other live mirrors of the pair, so
        // check a mirror's unsaved values before calling this.
        C_KVBackupCategoryConf reader(mode, category);
        reader.Load();
        return { int(reader.GetAutoManualMode()), reader.GetSelection().included.size() };
    }
};

TEST_F(Mirrors, SaveStoresTheModeUnderItsKeyAndTheCustomSelectionOnlyWhereItCounts)
{
    // The key is built from the two enum numbers: the digit after R is 0 for backup and 1 for
    // restore, the digit after C is the category, so restore with mail gives SR1C3.
    // selectionStored is false where Save keeps the mode but not the custom items.
    struct s_Case {
        e_KVBackupSelectMode mode;
        e_KVBackupCategory category;
        QString key;
        bool selectionStored;
    };
    const QList<s_Case> cases = {
        { KVSELECTMODE_BACKUP, KVCATEGORY_DOCUMENTS, "SR0C0", false },
        { KVSELECTMODE_BACKUP, KVCATEGORY_PICTURES, "SR0C1", false },
        { KVSELECTMODE_BACKUP, KVCATEGORY_MUSIC, "SR0C2", false },
        { KVSELECTMODE_BACKUP, KVCATEGORY_MAIL, "SR0C3", true },
        { KVSELECTMODE_BACKUP, KVCATEGORY_FILES, "SR0C4", true },
        { KVSELECTMODE_RESTORE, KVCATEGORY_DOCUMENTS, "SR1C0", true },
        { KVSELECTMODE_RESTORE, KVCATEGORY_MAIL, "SR1C3", true },
    };
    const s_KVDataSelection two = Items({ "a.txt", "b.txt" });
    for (const s_Case& one : cases) {
        SCOPED_TRACE(one.key.toStdString());
        C_KVBackupCategoryConf mirror(one.mode, one.category);
        mirror.Load();
        mirror.SetAutoManualMode(KVSELECT_MANUAL);
        mirror.SetSelection(two);
        // Shows that the stored mode is not yet 2, so the 2 found after Save can only come from
        // Save.
        EXPECT_NE(Setting(one.key), QString("2")) << "the setters send nothing";
        ASSERT_TRUE(mirror.Save());
        EXPECT_EQ(Setting(one.key), QString("2"));
        EXPECT_EQ(mirror.GetAutoManualMode(), KVSELECT_MANUAL);
        // Read back through a mirror of its own (whose answers reach this one too).
        EXPECT_EQ(Stored(one.mode, one.category), std::make_pair(2, one.selectionStored ? 2 : 0));
    }
    // The restore side sends its selection even when it is empty.
    C_KVBackupCategoryConf restore(KVSELECTMODE_RESTORE, KVCATEGORY_MAIL);
    // Picks up the two items that the last row of the table stored. Without them, the empty
    // selection read at the end would prove nothing.
    restore.Load();
    ASSERT_EQ(restore.GetSelection().included.size(), 2);
    restore.SetSelection(s_KVDataSelection());
    restore.Save();
    // The mode is still 2, since Load brought it in and Save sent it back along with the empty
    // selection.
    EXPECT_EQ(Stored(KVSELECTMODE_RESTORE, KVCATEGORY_MAIL), std::make_pair(2, 0));
}

TEST_F(Mirrors, AModeNeverWrittenReadsNothingSelected)
{
    // The result means something only while the key is missing: the mirror starts as automatic,
    // and the engine's answer for an unwritten mode turns that into 0.
    ASSERT_FALSE(GetAppCenter()->ConfExists("SR1C2"));
    C_KVBackupCategoryConf mirror(KVSELECTMODE_RESTORE, KVCATEGORY_MUSIC);
    EXPECT_EQ(mirror.GetAutoManualMode(), KVSELECT_AUTOMATIC) << "automatic until the engine answers";
    mirror.Load();
    EXPECT_EQ(int(mirror.GetAutoManualMode()), 0);
}

TEST_F(Mirrors, EachMirrorTakesOnlyTheAnswersForItsOwnPairTwicePerLoadAndPerDefault)
{
    C_KVBackupCategoryConf mine(KVSELECTMODE_BACKUP, KVCATEGORY_MAIL);
    C_KVBackupCategoryConf same(KVSELECTMODE_BACKUP, KVCATEGORY_MAIL);
    C_KVBackupCategoryConf otherSide(KVSELECTMODE_RESTORE, KVCATEGORY_MAIL);
    C_KVBackupCategoryConf otherCategory(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    // Gives the restore mirror values that differ from a fresh one, so an answer taken by mistake
    // from the backup side would show as a lost mode or item.
    otherSide.SetAutoManualMode(KVSELECT_MANUAL);
    otherSide.SetSelection(Items({ "kept.txt" }));
    // The spies are attached before the first Load so that they see all of its answers.
    QSignalSpy mineSpy(&mine, &C_KVBackupCategoryConf::ConfUpdate);
    QSignalSpy sameSpy(&same, &C_KVBackupCategoryConf::ConfUpdate);
    QSignalSpy sideSpy(&otherSide, &C_KVBackupCategoryConf::ConfUpdate);
    QSignalSpy categorySpy(&otherCategory, &C_KVBackupCategoryConf::ConfUpdate);

    mine.Load();
    EXPECT_EQ(mineSpy.count(), 2) << "once after the selection, once after the mode";
    EXPECT_EQ(sameSpy.count(), 2) << "every mirror of the pair follows the answer";
    // Brings two more signals, selection and mode again, which takes the count from 2 to 4.
    mine.SetToDefault();
    EXPECT_EQ(mineSpy.count(), 4);
    EXPECT_EQ(sideSpy.count(), 0);
    EXPECT_EQ(categorySpy.count(), 0);
    EXPECT_EQ(otherSide.GetAutoManualMode(), KVSELECT_MANUAL);
    EXPECT_EQ(otherSide.GetSelection().included.size(), 1) << "left as it was";

    // Two mirrors of one pair agree after a Save on one of them.
    mine.SetAutoManualMode(KVSELECT_MANUAL);
    mine.SetSelection(Items({ "one.eml", "two.eml", "three.eml" }));
    // Starts the counts again so that the next two signals belong to Save alone.
    mineSpy.clear();
    sameSpy.clear();
    mine.Save();
    EXPECT_EQ(mineSpy.count(), 2);
    EXPECT_EQ(sameSpy.count(), 2);
    EXPECT_EQ(same.GetAutoManualMode(), KVSELECT_MANUAL);
    // No setter was ever called on this mirror; its three items can only have come through the
    // engine's answer to the other mirror's Save.
    EXPECT_EQ(same.GetSelection().included.size(), 3);
    EXPECT_EQ(sideSpy.count(), 0);
}

TEST_F(Mirrors, SetToDefaultReplacesOnlyTheSelectionAndStoresNothing)
{
    C_KVBackupCategoryConf mirror(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    mirror.SetAutoManualMode(KVSELECT_MANUAL);
    mirror.SetSelection(Items({ "mine.txt" }));
    mirror.Save();
    // Changes the mode in the mirror only. SetToDefault then asks for the stored mode, which is
    // still manual, so this unsaved 0 is lost.
    mirror.SetAutoManualMode(e_KVBackupAutoManualMode(0));
    mirror.SetToDefault();
    EXPECT_EQ(mirror.GetAutoManualMode(), KVSELECT_MANUAL) << "the mode is read back as stored";
    EXPECT_EQ(Stored(KVSELECTMODE_BACKUP, KVCATEGORY_FILES).second, 1) << "nothing stored before Save";
}

// Covers the rule behind IsSelectionEmpty: mode 1 counts as selected even with no items, mode 2
// counts only with at least one included item, and mode 0 does not count whatever the mirror
// holds. A single excluded file under mode 2 therefore still leaves the selection empty.
TEST_F(Mirrors, AnythingSelectedCountsAutomaticAndIncludedItemsOnly)
{
    const s_KVDataSelection included = Items({ "in.txt" });
    const s_KVDataSelection excludedOnly = Items({}, { "out.txt" });
    struct s_Case {
        QString name;
        // The position in the list is the category number, so a row needs five entries for the
        // loop below to index.
        QList<std::pair<int, s_KVDataSelection>> categories;
        bool empty;
    };
    const auto off = std::make_pair(0, s_KVDataSelection());
    const QList<s_Case> cases = {
        { "all off", { off, off, off, off, off }, true },
        { "one automatic", { off, off, { 1, s_KVDataSelection() }, off, off }, false },
        { "custom with an item", { off, off, off, off, { 2, included } }, false },
        { "custom with excluded items only", { off, off, off, { 2, excludedOnly }, off }, true },
        { "custom empty", { { 2, s_KVDataSelection() }, off, off, off, off }, true },
        { "an item held while off", { { 0, included }, off, off, off, off }, true },
    };
    for (const s_Case& one : cases) {
        C_KVBackupSavePanelBehavior controller;
        // Owns the mirrors while the controller's map holds plain pointers to them, so they have
        // to stay alive until IsSelectionEmpty has been called.
        std::vector<std::unique_ptr<C_KVBackupCategoryConf>> mirrors;
        for (int category = 0; category < 5; ++category) {
            mirrors.push_back(
                std::make_unique<C_KVBackupCategoryConf>(KVSELECTMODE_BACKUP, e_KVBackupCategory(category)));
            // Nothing is loaded or saved here, so the answer rests on the values held in the
            // mirrors and not on the engine's settings.
            mirrors.back()->SetAutoManualMode(e_KVBackupAutoManualMode(one.categories[category].first));
            mirrors.back()->SetSelection(one.categories[category].second);
            controller.m_categoryConf.insert(e_KVBackupCategory(category), mirrors.back().get());
        }
        EXPECT_EQ(controller.IsSelectionEmpty(), one.empty) << one.name.toStdString();
    }
    C_KVBackupSavePanelBehavior none;
    EXPECT_TRUE(none.IsSelectionEmpty()) << "no mirror ends the test with true";
}

// Has no SetUp of its own, so a test must call Build before it makes a mirror; this lets a test
// choose the engine options first.
class RestoreMirror : public TabEngineTest
{
};

TEST_F(RestoreMirror, SavingToTheOriginalPlacesClearsTheFolderAndTheSettersSendNothing)
{
    Build();
    C_KVBackupRestoreConf mirror;
    QSignalSpy updates(&mirror, &C_KVBackupRestoreConf::ConfUpdate);
    mirror.Load();
    // This mirror signals once per Load or Save, unlike the category mirror, which signals twice.
    EXPECT_EQ(updates.count(), 1);
    mirror.SetRestoreState(KVRESTORECONF_FOLDER);
    mirror.SetRestoreToPath("/tmp/restored");
    mirror.SetLocalFilesState(KVRESTORE_KEEP_EXISTING);
    EXPECT_NE(Setting("restore_path"), QString("/tmp/restored")) << "the setters send nothing";
    mirror.Save();
    EXPECT_EQ(updates.count(), 2);
    // The folder state is stored as 0 and the original places as 1. Mail still goes to its origin
    // here, although the files go to a folder.
    EXPECT_EQ(Setting("restore_origin"), QString("0"));
    EXPECT_EQ(Setting("restore_path"), QString("/tmp/restored"));
    EXPECT_EQ(Setting("restore_mode"), QString("2"));
    EXPECT_EQ(Setting("restore_mail_to_origin"), QString("1"));
    EXPECT_EQ(mirror.GetRestoreToPath(), QString("/tmp/restored"));

    mirror.SetRestoreState(KVRESTORECONF_ORIGIN);
    EXPECT_EQ(mirror.GetRestoreToPath(), QString()) << "the folder is kept but not given";
    // Saving in this state stores an empty path, and the answer replaces the folder the mirror was
    // still holding. Switching back to the folder state afterwards therefore finds no path.
    mirror.Save();
    EXPECT_EQ(Setting("restore_origin"), QString("1"));
    EXPECT_EQ(Setting("restore_path"), QString(""));
    EXPECT_EQ(Setting("restore_mail_to_origin"), QString("1"));
    mirror.SetRestoreState(KVRESTORECONF_FOLDER);
    EXPECT_EQ(mirror.GetRestoreToPath(), QString()) << "the answer brought an empty folder back";

    // An answer before Save overwrites what the setters held.
    mirror.SetRestoreToPath("/tmp/elsewhere");
    mirror.SetLocalFilesState(KVRESTORE_OVERWRITE);
    // Discards the three unsaved changes: the state returns to the original places from the second
    // Save, and the local files mode returns to the value stored by both.
    mirror.Load();
    EXPECT_EQ(mirror.GetRestoreState(), KVRESTORECONF_ORIGIN);
    EXPECT_EQ(mirror.GetLocalFilesState(), KVRESTORE_KEEP_EXISTING);
    EXPECT_EQ(mirror.GetRestoreToPath(), QString());
}

TEST_F(RestoreMirror, MailGoesBackToItsOriginUnlessTheCoreOptionSaysOtherwise)
{
    const QList<std::pair<QStringList, QString>> cases = {
        { {}, "1" },
        { { kvengine::Option("DISABLE_MAIL_TO_ORIGIN", "false") }, "1" },
        { { kvengine::Option("DISABLE_MAIL_TO_ORIGIN", "true") }, "0" },
    };
    for (const auto& one : cases) {
        // The engine is built again for each row because the option under test is handed to Build.
        Build(one.first);
        C_KVBackupRestoreConf mirror;
        mirror.Load();
        mirror.SetRestoreState(KVRESTORECONF_FOLDER);
        mirror.SetRestoreToPath(m_home.Sub("restored"));
        mirror.Save();
        EXPECT_EQ(Setting("restore_mail_to_origin"), one.second) << one.first.join(",").toStdString();
        // Stays 0 in all three rows: the option changes where mail goes, not the folder chosen for
        // the files.
        EXPECT_EQ(Setting("restore_origin"), QString("0"));
    }
}

} // namespace
