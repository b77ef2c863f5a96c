// The category tiles on the real mirrors of an initialised engine, in the real window: the Backup
// tab's switches store their mode through the Selection behaviour and start the backup timer, the
// other tiles open the options dialog once at a time, and the texts follow the mirror, the counts and
// the enabled state; a tile deletes its mirror.
#include "behavior/KVBridgeConverters.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupOptDlg.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/backup/I_KVBackupTileHost.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/backup/KVTilesTestKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QPointer>

using namespace kvtiles;

namespace {

// The tab view that holds the tiles, counting what they ask of it.
class C_RecordingTab : public C_KVBackupSavePanel
{
public:
    // The overrides count and do nothing else. The base versions are not called, so a test can
    // compare exact numbers of requests without a timer or a restore configuration coming into
    // play.
    void ActivateBackupTimer() override { ++timers; }
    void EnableRestoreButton() override { ++restoreButtons; }
    void InitRestoConfig() override { ++restoreConfigs; }

    // SetUp makes a new tab for each test, so the counters start at zero there. Within one test
    // they add up over all tiles sharing the tab, and the expectations are running totals.
    int timers = 0;
    int restoreButtons = 0;
    int restoreConfigs = 0;
};

class Tile : public TilesGuiTest
{
protected:
    void SetUp() override
    {
        TilesGuiTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so the failure has
        // to be looked up here before Manager() is used.
        if (HasFatalFailure())
            return;
        m_tab = new C_RecordingTab;
        // The cast gives null if the manager holds a behaviour of another type. The assertion
        // below then ends the test before a tile can work with it.
        m_tab->m_behavior
            = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
        ASSERT_NE(m_tab->m_behavior, nullptr);
        m_tab->resize(500, 100);
    }
    void TearDown() override
    {
        // The tab goes first because it still points at a behaviour obtained from the manager,
        // which the base fixture takes down. If SetUp returned early the pointer is null and the
        // delete does nothing.
        delete m_tab;
        TilesGuiTest::TearDown();
    }
    // The stored mode of a pair, as the Selection behaviour keeps it.
    QString Stored(int mode, int category) const
    {
        // Reads the raw text from the application centre instead of asking the tile's mirror, so a
        // test sees what was really written, for example "0" after switching off and "1" after
        // switching on.
        return GetAppCenter()->GetConf(C_KVBackupSelection::GetConfKeyForMode(mode, category));
    }
    void Store(int mode, int category, int value)
    {
        // A short-lived mirror of its own writes the mode. A tile made afterwards through Make()
        // picks it up from the store, not from a shared object.
        C_KVBackupCategoryConf writer { e_KVBackupSelectMode(mode), e_KVBackupCategory(category) };
        writer.SetAutoManualMode(e_KVBackupAutoManualMode(value));
        writer.Save();
    }
    C_KVBackupEltPanel* Make(int mode, int category)
    {
        // Loading comes before the tile is built, so the tile's first texts already show the
        // stored mode. The tile takes over the mirror and deletes it, so callers must not.
        auto* conf = new C_KVBackupCategoryConf(e_KVBackupSelectMode(mode), e_KVBackupCategory(category));
        conf->Load();
        auto* tile = new C_KVBackupEltPanel(e_KVBackupCategory(category), m_gui, m_tab, conf);
        tile->show();
        return tile;
    }
    s_KVData Item(const QString& name)
    {
        // A real one-byte file is written first, so that the record is taken from something that
        // exists on the disk.
        const QString path = m_home.Sub("data/") + name;
        EXPECT_TRUE(kvcentre::WriteFile(path, "x"));
        // What Record() returns lives until the end of the full expression, so the raw pointer
        // from get() is good for the conversion but must not be kept.
        return DataInfoToStruct(kvscan::Record(path).get());
    }
    // The options dialog on the screen, or none.
    static C_KVBackupOptDlg* OpenDialog()
    {
        // Visibility is part of the test because a dialog that was closed but not yet destroyed is
        // still listed among the top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<C_KVBackupOptDlg*>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    // Null until SetUp has made the tab, which lets TearDown run after an early return. The
    // fixture owns it.
    C_RecordingTab* m_tab = nullptr;
};

// Follows one tile from automatic to off and back, then a second one from custom to automatic.
// Each click must reach the store, the tile's texts and the tab's timer counter, without a dialog.
TEST_F(Tile, TheBackupTabsSwitchesStoreTheirModeAndStartTheBackupTimer)
{
    // Has to be stored before Make(), which loads the mirror once while building the tile.
    Store(0, KVCATEGORY_PICTURES, KVSELECT_AUTOMATIC);
    C_KVBackupEltPanel* pictures = Make(0, KVCATEGORY_PICTURES);
    EXPECT_EQ(pictures->Button()->text(), QString("Turn off"));
    EXPECT_EQ(pictures->ModeLine()->text(), QString("Turned on. Files selected."));
    EXPECT_EQ(pictures->ModeIconId(), QString("IDRSC_img_CategorySelAuto"));
    EXPECT_EQ(pictures->Title()->text(), QString("Pictures and videos"));
    EXPECT_EQ(pictures->size(), QSize(480, 77));
    kvtest::SaveShot(*pictures, "tile_1_backup_automatic");

    // The click is handled before mouseClick returns, so store, texts and counter can be compared
    // right away. The stored "1" becomes "0" here and "1" again at the next click.
    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    EXPECT_EQ(Stored(0, KVCATEGORY_PICTURES), QString("0"));
    EXPECT_EQ(pictures->Button()->text(), QString("Turn on"));
    EXPECT_EQ(pictures->ModeLine()->text(), QString("Turned off. No files selected."));
    EXPECT_EQ(pictures->ModeIconId(), QString("IDRSC_img_CategorySelNone"));
    EXPECT_EQ(m_tab->timers, 1);
    EXPECT_EQ(OpenDialog(), nullptr);
    kvtest::SaveShot(*pictures, "tile_2_backup_off");

    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    EXPECT_EQ(Stored(0, KVCATEGORY_PICTURES), QString("1"));
    EXPECT_EQ(pictures->Button()->text(), QString("Turn off"));
    EXPECT_EQ(m_tab->timers, 2);

    // A custom selection is switched to the automatic one, not off.
    Store(0, KVCATEGORY_MUSIC, KVSELECT_MANUAL);
    C_KVBackupEltPanel* music = Make(0, KVCATEGORY_MUSIC);
    EXPECT_EQ(music->ModeIconId(), QString("IDRSC_img_CategorySelManual"));
    EXPECT_EQ(music->Button()->text(), QString("Turn off"));
    QTest::mouseClick(music->Button(), Qt::LeftButton);
    EXPECT_EQ(Stored(0, KVCATEGORY_MUSIC), QString("1"));
    EXPECT_EQ(music->ModeIconId(), QString("IDRSC_img_CategorySelAuto"));
    // Third click in total: two on the pictures tile and one on the music tile, both reporting to
    // the same tab.
    EXPECT_EQ(m_tab->timers, 3);
    EXPECT_EQ(m_tab->restoreConfigs, 0);
}

TEST_F(Tile, CountsEnabledStateAndCustomSelectionsSetTheTexts)
{
    C_KVBackupEltPanel* documents = Make(0, KVCATEGORY_DOCUMENTS);
    EXPECT_EQ(documents->Status()->text(), QString()) << "nothing said before the figures";
    EXPECT_EQ(documents->CountAndSize()->text(), QString());
    // One row gives the figures handed to the tile, the noun expected after the count and the
    // status line expected beside it.
    struct Case {
        unsigned long count;
        unsigned long long size;
        const char* word;
        const char* status;
    };
    // The singular is for exactly one file: 1 and 2048 give "1 file, " and the formatted size,
    // while 0 takes the plural like 5. The status depends on the count too, with "Saved" for zero.
    const Case cases[] = {
        { 1, 2048, "file", "Backed up files" },
        { 0, 0, "files", "Saved" },
        { 5, 123456, "files", "Backed up files" },
    };
    // The same tile takes all rows in turn, so each call must fully replace the texts of the one
    // before, also when going from one file back to none.
    for (const Case& one : cases) {
        documents->SetNumberAndSize(one.count, one.size);
        EXPECT_EQ(documents->CountAndSize()->text(),
            QString::number(one.count) + " " + one.word + ", " + SizeToString(one.size, 3))
            << one.count;
        EXPECT_EQ(documents->Status()->text(), QString(one.status)) << one.count;
    }
    // Brings back the first row, as the loop left the tile at five files and the picture is to
    // show the singular.
    documents->SetNumberAndSize(1, 2048);
    kvtest::SaveShot(*documents, "tile_3_backup_counted");

    // Only included items make a selection: excluded ones alone leave the category without any.
    C_KVBackupCategoryConf* files = new C_KVBackupCategoryConf(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    s_KVDataSelection excludedOnly;
    excludedOnly.excluded << Item("left out.txt");
    // Mode and selection are set on the mirror and saved before the tile exists, so the tile's
    // first drawing meets a manual mode with nothing included.
    files->SetAutoManualMode(KVSELECT_MANUAL);
    files->SetSelection(excludedOnly);
    files->Save();
    // From here on the tile owns the mirror. The test may go on using the pointer as long as the
    // tile lives.
    auto* other = new C_KVBackupEltPanel(KVCATEGORY_FILES, m_gui, m_tab, files);
    other->show();
    // The manual mode alone does not decide the icon: with no included item the tile looks turned
    // off, although manual is what was set.
    EXPECT_EQ(other->ModeIconId(), QString("IDRSC_img_CategorySelNone"));
    EXPECT_EQ(other->ModeLine()->text(), QString("Turned off. No files selected."));
    EXPECT_EQ(other->Button()->text(), QString("Change..."));
    // A copy of the first selection plus one included file, so that the included item is the only
    // difference that can change the tile.
    s_KVDataSelection chosen = excludedOnly;
    chosen.included << Item("kept.txt");
    files->SetSelection(chosen);
    files->Save();
    // The test never asks the tile to redraw, so the new icon must be in place by the time Save()
    // returns.
    EXPECT_EQ(other->ModeIconId(), QString("IDRSC_img_CategorySelManual")) << "the mirror's answer redraws the tile";
    EXPECT_EQ(other->ModeLine()->text(), QString("Turned on. Files selected."));
    kvtest::SaveShot(*other, "tile_4_backup_custom");

    // The Restore tab's e-mail tile, disabled because mail goes back to its own place only.
    Store(1, KVCATEGORY_MAIL, KVSELECT_AUTOMATIC);
    C_KVBackupEltPanel* mail = Make(1, KVCATEGORY_MAIL);
    // Restore tiles are lower than the Backup tab's, 50 against 77, and go without the status and
    // count lines.
    EXPECT_EQ(mail->height(), 50);
    // isHidden() tells whether the label itself was hidden. It does not depend on whether the
    // parents are on the screen.
    EXPECT_TRUE(mail->Status()->isHidden());
    EXPECT_TRUE(mail->CountAndSize()->isHidden());
    EXPECT_EQ(mail->ModeLine()->text(), QString("Turned on. Files selected."));
    kvtest::SaveShot(*mail, "tile_5_restore_automatic");
    // While disabled, the tile shows the reason in the line that otherwise holds the mode, with no
    // warning mark beside it.
    mail->SetGUIEnabled(false, true);
    EXPECT_EQ(mail->ModeLine()->text(), QString("Can only be restored to the original location"));
    EXPECT_FALSE(mail->isEnabled());
    EXPECT_TRUE(mail->WarningMark()->isHidden());
    kvtest::SaveShot(*mail, "tile_6_restore_disabled");
    // The reason had overwritten the mode line, so enabling the tile again has to write the text
    // for the mode anew.
    mail->SetGUIEnabled(true, false);
    EXPECT_EQ(mail->ModeLine()->text(), QString("Turned on. Files selected."));
}

// The click on a tile does not return while its dialog runs, so everything about the open dialog
// is checked from a timer and the rest after the click.
TEST_F(Tile, OtherTilesOpenTheOptionsDialogOnceAtATime)
{
    struct Case {
        int mode;
        int category;
    };
    // Music on the Restore tab opens the dialog although the same category is a plain switch on
    // the Backup tab, so the mode counts as well as the category.
    const Case cases[]
        = { { 0, KVCATEGORY_MAIL }, { 0, KVCATEGORY_FILES }, { 1, KVCATEGORY_DOCUMENTS }, { 1, KVCATEGORY_MUSIC } };
    for (const Case& one : cases) {
        C_KVBackupEltPanel* tile = Make(one.mode, one.category);
        // Read after the tile is made, so that the later comparison covers the dialog alone.
        const QString before = Stored(one.mode, one.category);
        // Without this flag a dialog that never appeared would go unnoticed, since the checks
        // inside the timer would simply not run.
        bool seen = false;
        // Polled from the dialog's own event loop, without a loop of its own that would hold up its making.
        QTimer poll;
        poll.setInterval(50);
        // Capturing by reference is sound because the timer is destroyed, and its connection with
        // it, before any of the captured variables.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            C_KVBackupOptDlg* dialog = OpenDialog();
            if (!dialog)
                return;
            // Stopped before anything else, as the screenshot and the clicks below may process
            // events and could otherwise let the timer enter this function again.
            poll.stop();
            seen = true;
            EXPECT_TRUE(tile->IsBusy());
            // A second click while the dialog runs opens nothing more.
            QMetaObject::invokeMethod(tile, "ModifyButtonClicked", Qt::DirectConnection);
            // The direct call has already returned at this point, so the tile turned the second
            // request down at once and the first dialog is still the one showing.
            EXPECT_EQ(OpenDialog(), dialog);
            // The picture has one fixed name, so only one case takes it and the others do not
            // overwrite it.
            if (one.mode == 1 && one.category == KVCATEGORY_DOCUMENTS)
                kvtest::SaveShot(*dialog, "categorydlg_restore_from_tile");
            // Cancelling ends the dialog's loop, which is what lets the outer click return.
            // Without it the test would hang there.
            QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        });
        // Must be running before the click, which comes back only after the timer has closed the
        // dialog.
        poll.start();
        QTest::mouseClick(tile->Button(), Qt::LeftButton);
        EXPECT_TRUE(seen) << one.mode << " " << one.category;
        EXPECT_FALSE(tile->IsBusy());
        EXPECT_EQ(Stored(one.mode, one.category), before) << "a cancelled dialog stores nothing";
        // A running total over the shared tab: the two Backup cases leave it at 0, Documents
        // brings it to 1 and Music to 2. A cancelled restore dialog counts as well.
        EXPECT_EQ(m_tab->restoreButtons, one.mode == 1 ? (one.category == KVCATEGORY_DOCUMENTS ? 1 : 2) : 0);
        EXPECT_EQ(m_tab->timers, 0);
    }
}

TEST_F(Tile, ATileDeletesItsMirror)
{
    C_KVBackupEltPanel* tile = Make(0, KVCATEGORY_MUSIC);
    // A QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<C_KVBackupCategoryConf> conf = tile->Conf();
    ASSERT_FALSE(conf.isNull());
    delete tile;
    EXPECT_TRUE(conf.isNull());
    // Without a mirror, redrawing and storing do nothing.
    C_KVBackupEltPanel empty;
    // Init() receives the category and the GUI but no mirror, so the three calls below have to
    // cope with a null one.
    empty.Init(KVCATEGORY_DOCUMENTS, m_gui);
    empty.UpdateGUI();
    empty.SaveConf();
    empty.ReloadConf();
    EXPECT_EQ(empty.ModeLine()->text(), QString("Turned on. Files selected."));
}

} // namespace
