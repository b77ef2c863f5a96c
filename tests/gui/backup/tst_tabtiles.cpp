// The category tiles in place on both tabs of the real window over an initialised engine: five tiles
// in the order other files, documents, pictures, music, e-mail and contacts, each on the mirror its
// tab's controller handed it; a Backup-tab switch stores its mode through the Selection behaviour;
// the counts reach the tiles; the e-mail tile follows the restore destination.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorManager.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/install/KVInstallAutomaticMode.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVPanel.h"
#include "tests/gui/backup/KVTilesTestKit.h"

using namespace kvtiles;

namespace {

// Drives the real window's backup and restore tabs and compares three places that must agree: the
// tile on screen, the mirror object it holds, and the mode a fresh read of the settings returns.
// The fixture fetches each tab's controller, and the tests reach the view and its tiles through
// it. Input comes as mouse clicks, direct calls on the view, or signals emitted on the engine's
// behaviours in place of a real account. The list below is the expected order, so position i in it
// must match tile i on either tab.
const QList<e_KVBackupCategory> kOrder
    = { KVCATEGORY_FILES, KVCATEGORY_DOCUMENTS, KVCATEGORY_PICTURES, KVCATEGORY_MUSIC, KVCATEGORY_MAIL };

// Adds lookups and shared checks to the tiles kit. A failed ASSERT inside a helper leaves only
// that helper, so a test that calls ExpectTiles has to check HasFatalFailure before it touches the
// tiles.
class TabTiles : public TilesGuiTest
{
protected:
    C_KVBackupSavePanelBehavior* SaveController() const
    {
        // The cast gives null when the behaviour registered for this type is absent or of another
        // class, which is why callers assert the result before using it.
        return dynamic_cast<C_KVBackupSavePanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
    }
    C_KVBackupRestorePanelBehavior* RestoreController() const
    {
        return dynamic_cast<C_KVBackupRestorePanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_RESTORE));
    }
    // What the Selection behaviour answers for a pair, read by a mirror of its own.
    static int StoredMode(e_KVBackupSelectMode mode, e_KVBackupCategory category)
    {
        // A new mirror is built for each call and filled by Load, so the answer comes from the
        // stored settings and not from the object a tile is holding. Comparing both shows that a
        // click was saved and not just displayed.
        C_KVBackupCategoryConf reader(mode, category);
        reader.Load();
        // The mode is returned as an int because the tests also compare it with a plain 0.
        return int(reader.GetAutoManualMode());
    }
    // Each tile in order, of its category, on its controller's mirror of the right side.
    static void ExpectTiles(const QVector<C_KVBackupEltPanel*>& tiles, C_KVBackupSaveRestoPanelBehavior* controller,
        e_KVBackupSelectMode side, int height)
    {
        // Equal sizes are required first, since the loop indexes kOrder with the tile's position.
        ASSERT_EQ(tiles.size(), kOrder.size());
        for (int i = 0; i < tiles.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(tiles[i]->Category(), kOrder[i]);
            ASSERT_NE(tiles[i]->Conf(), nullptr);
            // Pointers are compared, so an equal copy of the mirror would fail. A category missing
            // from the controller's map yields null here, which cannot match the pointer just
            // found to be non-null.
            EXPECT_EQ(tiles[i]->Conf(), controller->m_categoryConf.value(kOrder[i]).data());
            EXPECT_EQ(tiles[i]->Conf()->GetSaveRestoMode(), side);
            EXPECT_EQ(tiles[i]->Conf()->GetCategory(), kOrder[i]);
            EXPECT_EQ(tiles[i]->width(), 480);
            // The height is a lower bound with three pixels of tolerance: 77 for the Backup tab
            // accepts 74 and more, 50 for the Restore tab accepts 47 and more.
            EXPECT_GE(tiles[i]->height(), height - 3);
            if (i > 0) {
                EXPECT_GT(tiles[i]->y(), tiles[i - 1]->y()) << "top to bottom";
            }
        }
    }
};

TEST_F(TabTiles, TheBackupTabShowsItsTilesAndASwitchStoresItsMode)
{
    C_KVBackupSavePanelBehavior* controller = SaveController();
    ASSERT_NE(controller, nullptr);
    C_KVBackupSavePanel* view = controller->View();
    ASSERT_NE(view, nullptr);
    ExpectTiles(view->Tiles(), controller, KVSELECTMODE_BACKUP, 77);
    if (HasFatalFailure())
        return;
    // The lookup by category must return the tile of that category, independently of the position
    // checked above.
    for (const e_KVBackupCategory category : kOrder)
        EXPECT_EQ(view->GetSaveEltPanel(category)->Category(), category);
    // Bookmarks have no tile of their own, so the lookup returns null, although their counts are
    // accepted further down.
    EXPECT_EQ(view->GetSaveEltPanel(KVCATEGORY_BOOKMARKS), nullptr);
    EXPECT_EQ(view->GetSaveEltPanel(e_KVBackupCategory(5)), nullptr);

    // The pictures switch goes off and on again, each time stored where the engine reads it.
    C_KVBackupEltPanel* pictures = view->GetSaveEltPanel(KVCATEGORY_PICTURES);
    const int before = StoredMode(KVSELECTMODE_BACKUP, KVCATEGORY_PICTURES);
    // The expected value depends on the stored start, so the test holds for either one. From
    // automatic the two clicks give 0 and then automatic; from another mode they give automatic
    // and then 0.
    const int off = before == KVSELECT_AUTOMATIC ? 0 : int(KVSELECT_AUTOMATIC);
    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    // The mirror must change with the click itself; the next line checks that the same mode was
    // also written.
    EXPECT_EQ(int(pictures->Conf()->GetAutoManualMode()), off);
    EXPECT_EQ(StoredMode(KVSELECTMODE_BACKUP, KVCATEGORY_PICTURES), off);
    QTest::mouseClick(pictures->Button(), Qt::LeftButton);
    EXPECT_EQ(StoredMode(KVSELECTMODE_BACKUP, KVCATEGORY_PICTURES), off == 0 ? int(KVSELECT_AUTOMATIC) : 0);

    // The account's counts reach the tiles; bookmarks are shown with the other files.
    view->SetNumberAndSize(KVCATEGORY_FILES, 1000, 10);
    view->SetNumberAndSize(KVCATEGORY_BOOKMARKS, 100, 4);
    view->SetNumberAndSize(KVCATEGORY_DOCUMENTS, 2048, 1);
    // 10 files and 4 bookmarks make 14. Only the text before the first comma is compared, which
    // leaves the size part of the label out.
    EXPECT_EQ(view->GetSaveEltPanel(KVCATEGORY_FILES)->CountAndSize()->text().section(',', 0, 0), "14 files");
    EXPECT_EQ(view->GetSaveEltPanel(KVCATEGORY_DOCUMENTS)->CountAndSize()->text().section(',', 0, 0), "1 file");
    // The reset must also drop the bookmarks' share, or the tile would still read 4 files.
    view->ResetNumberAndSize();
    EXPECT_EQ(view->GetSaveEltPanel(KVCATEGORY_FILES)->CountAndSize()->text().section(',', 0, 0), "0 files");

    view->SetNumberAndSize(KVCATEGORY_FILES, 5 << 20, 12);
    m_gui->show();
    // isVisible is true only when the ancestors are shown too, so the window is shown and the tab
    // selected before the checks.
    Manager()->SetState(KVGUISTATE_BACKUP);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->TilesPanel()->isVisible());
    EXPECT_TRUE(kvtest::SaveShot(*view, "tabtiles_backup"));
}

// The automatic choice a wizard ends with goes through the Backup tab's mirrors: its tiles show it, the
// engine's settings hold it, and the first run is announced.
TEST_F(TabTiles, TheWizardsAutomaticChoiceReachesTheBackupTilesAndTheFirstRunIsAnnounced)
{
    C_KVBackupSavePanelBehavior* controller = SaveController();
    ASSERT_NE(controller, nullptr);
    C_KVBackupSavePanel* view = controller->View();
    // Everything is first set to 0 and verified, so the modes found after the second call cannot
    // be left over from earlier settings.
    kvinstall::SetGlobalAutomaticMode(Manager(), false);
    for (const e_KVBackupCategory category : kOrder) {
        EXPECT_EQ(int(view->GetSaveEltPanel(category)->Conf()->GetAutoManualMode()), 0);
        EXPECT_EQ(StoredMode(KVSELECTMODE_BACKUP, category), 0);
    }
    m_gui->show();
    // The count is taken before the automatic choice is made, so the single balloon expected below
    // also means that the choice itself announces nothing.
    const int before = m_gui->GetMainPanel()->Balloons().size();

    kvinstall::SetGlobalAutomaticMode(Manager(), true);
    // Automatic mode does not turn every tile to automatic: documents and pictures get it, mail
    // and the other files become manual, and music stays at 0.
    const QMap<e_KVBackupCategory, int> expected
        = { { KVCATEGORY_DOCUMENTS, KVSELECT_AUTOMATIC }, { KVCATEGORY_PICTURES, KVSELECT_AUTOMATIC },
              { KVCATEGORY_MUSIC, 0 }, { KVCATEGORY_MAIL, KVSELECT_MANUAL }, { KVCATEGORY_FILES, KVSELECT_MANUAL } };
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        SCOPED_TRACE(it.key());
        EXPECT_EQ(int(view->GetSaveEltPanel(it.key())->Conf()->GetAutoManualMode()), it.value());
        EXPECT_EQ(StoredMode(KVSELECTMODE_BACKUP, it.key()), it.value());
    }
    controller->BackupStarted();
    // mid(before) keeps the balloons added since the count, so earlier ones cannot satisfy the
    // check.
    const QStringList shown = m_gui->GetMainPanel()->Balloons().mid(before);
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].endsWith(": Backup started")) << shown[0].toStdString();
}

TEST_F(TabTiles, TheRestoreTabShowsItsTilesAndTheMailTileFollowsTheDestination)
{
    C_KVBackupRestorePanelBehavior* controller = RestoreController();
    ASSERT_NE(controller, nullptr);
    C_KVBackupRestorePanel* view = dynamic_cast<C_KVBackupRestorePanel*>(controller->m_panel);
    ASSERT_NE(view, nullptr);
    ExpectTiles(view->Tiles(), controller, KVSELECTMODE_RESTORE, 50);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(view->GetRestoreEltPanel(e_KVBackupCategory(5)), nullptr);
    EXPECT_EQ(view->GetRestoreEltPanel(KVCATEGORY_BOOKMARKS), nullptr);

    // Figures reach the tile of their category; a category without a tile changes none.
    C_KVBehaviorAccountInfo* account = GetKVBehaviorManager()->GetBehaviorAccountInfo();
    ASSERT_NE(account, nullptr);
    // The signal is emitted directly, so the figures arrive without a service. Tiles that got none
    // must still have an empty label, not a zero count.
    emit account->Update_CategoryInfo(KVCATEGORY_MUSIC, 100, 3);
    emit account->Update_CategoryInfo(e_KVBackupCategory(5), 200, 7);
    for (C_KVBackupEltPanel* tile : view->Tiles())
        EXPECT_EQ(tile->CountAndSize()->text().section(',', 0, 0),
            tile->Category() == KVCATEGORY_MUSIC ? QString("3 files") : QString())
            << int(tile->Category());

    C_KVBackupRestoreConf* conf = controller->GetRestoreConf();
    ASSERT_NE(conf, nullptr);
    C_KVBackupEltPanel* mail = view->GetRestoreEltPanel(KVCATEGORY_MAIL);
    // The mail tile is disabled only when the destination is a folder and a path is set. The
    // folder state with an empty path leaves it enabled, as the third case shows.
    const struct {
        e_KVBackupRestoreConf state;
        QString folder;
        bool mailEnabled;
    } cases[] = {
        { KVRESTORECONF_FOLDER, m_home.Sub("restored"), false },
        { KVRESTORECONF_ORIGIN, QString(), true },
        { KVRESTORECONF_FOLDER, QString(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        conf->SetRestoreState(c.state);
        conf->SetRestoreToPath(c.folder);
        // The state and the path are both set before this call, which applies them to the tiles.
        // The second case follows a disabled one, so it also proves that the tile comes back.
        view->InitRestoConfig();
        EXPECT_EQ(mail->isEnabled(), c.mailEnabled);
        for (C_KVBackupEltPanel* tile : view->Tiles())
            if (tile != mail) {
                EXPECT_TRUE(tile->isEnabled()) << int(tile->Category());
            }
    }

    // The restore button follows the tiles' mirrors; a reload shows what the mirrors hold.
    for (C_KVBackupEltPanel* tile : view->Tiles())
        tile->Conf()->SetAutoManualMode(e_KVBackupAutoManualMode(0));
    // With every mirror at 0 there is nothing to restore and the button is off. One category set
    // to automatic is enough to turn it on.
    view->EnableRestoreButton();
    EXPECT_FALSE(view->RestoreButton()->isEnabled());
    view->GetRestoreEltPanel(KVCATEGORY_DOCUMENTS)->Conf()->SetAutoManualMode(KVSELECT_AUTOMATIC);
    view->EnableRestoreButton();
    EXPECT_TRUE(view->RestoreButton()->isEnabled());
    view->UpdateGUIEltPanel();

    // A run disables every tile and its end enables them again.
    view->RestoreStarted();
    for (C_KVBackupEltPanel* tile : view->Tiles())
        EXPECT_FALSE(tile->isEnabled()) << int(tile->Category());
    // The last case above left an empty path, so the mail tile is among those expected to be
    // enabled again.
    view->RestoreEnded();
    for (C_KVBackupEltPanel* tile : view->Tiles())
        EXPECT_TRUE(tile->isEnabled()) << int(tile->Category());

    // This brings back the setting of the first case, in which the mail tile is disabled, before
    // the tab is shot.
    conf->SetRestoreState(KVRESTORECONF_FOLDER);
    conf->SetRestoreToPath(m_home.Sub("restored"));
    view->UpdateGUIConfigureValue();
    view->InitRestoConfig();
    m_gui->show();
    Manager()->SetState(KVGUISTATE_RESTORE);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->EltPanel()->isVisible());
    EXPECT_TRUE(kvtest::SaveShot(*view, "tabtiles_restore"));
}

TEST_F(TabTiles, AManagedUserWhoMayNotEditRestoresOnlyTheOtherFiles)
{
    UseSwitches({ { "RESTORE_CATEGORY_ONLY_FOR_ADMIN", true }, { "NO_CATEGORY_MASK", false } });
    if (HasFatalFailure())
        return;
    C_KVBackupRestorePanel* view = dynamic_cast<C_KVBackupRestorePanel*>(RestoreController()->m_panel);
    ASSERT_NE(view, nullptr);
    C_KVBehaviorConf* behaviour = GetKVBehaviorManager()->GetBehaviorConf();
    ASSERT_NE(behaviour, nullptr);
    // The locked state comes first and the editable one second, so the second pass also checks
    // that the lock is lifted.
    for (const bool editable : { false, true }) {
        SCOPED_TRACE(editable);
        s_KVSSO_Conf record;
        record.editable = editable;
        emit behaviour->ConfUpdate_SSO(record);
        // When the record is not editable, the other files stay enabled and music, for example, is
        // disabled; when it is editable, every tile is enabled.
        for (C_KVBackupEltPanel* tile : view->Tiles())
            EXPECT_EQ(tile->isEnabled(), editable || tile->Category() == KVCATEGORY_FILES) << int(tile->Category());
    }
}

} // namespace
