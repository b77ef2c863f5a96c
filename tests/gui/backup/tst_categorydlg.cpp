// The category options dialog on the real mirrors of an initialised engine: which options each side
// and category shows, the question of an empty custom selection, what OK and Cancel store (read back
// from the Selection behaviour's settings), the switches of the restore side, and the question when an
// older version is chosen while the newest local files are kept.
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "data/C_KVDataRemoteFileInfo.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupOptDlg.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVDataInfoTreeItem.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "tests/gui/backup/KVTilesTestKit.h"
#include "tests/gui/trees/KVTreeTestKit.h"

#include <QSignalSpy>

using namespace kvtiles;

namespace {

// Each test stores a starting mode through a mirror, opens the dialog on that mirror without a
// modal loop, drives it with clicks, then compares the widgets, the mirror and the stored setting.
// The dialog holds the mirror by raw pointer, so the mirror is declared first and destroyed last.
class CategoryDialog : public TilesGuiTest
{
protected:
    // Reads the setting by its key and goes round the mirror, so a test can tell what was stored
    // from what the mirror merely holds. Mode 0 is the backup side and mode 1 the restore side.
    QString Stored(int mode, int category) const
    {
        return GetAppCenter()->GetConf(C_KVBackupSelection::GetConfKeyForMode(mode, category));
    }
    // Saves before returning, so the mirror and the stored setting agree when the dialog opens and
    // a value left by an earlier case is overwritten.
    std::unique_ptr<C_KVBackupCategoryConf> Mirror(int mode, int category, int value)
    {
        auto conf = std::make_unique<C_KVBackupCategoryConf>(e_KVBackupSelectMode(mode), e_KVBackupCategory(category));
        conf->SetAutoManualMode(e_KVBackupAutoManualMode(value));
        conf->Save();
        return conf;
    }
    // Shows the dialog with show(), so control comes back to the test while it is open. The caller
    // owns the dialog and keeps the mirror alive. The tab handed over is the save one for restore
    // mirrors too.
    std::unique_ptr<C_KVBackupOptDlg> Open(C_KVBackupCategoryConf* conf)
    {
        auto* tab = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
        auto dialog = std::make_unique<C_KVBackupOptDlg>(nullptr, m_gui, tab, conf);
        dialog->show();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Answers the next question box with its button of that index (0 Yes, 1 No); its text goes to text.
    void Answer(int index, QString* text)
    {
        // Must be armed before the click that raises the question: that click does not return
        // until the box is answered, so the answer has to come from the event loop. The caller's
        // string has to live until then, as only its address is captured.
        QTimer::singleShot(0, [index, text] {
            C_KVMessageBox* box = nullptr;
            const auto find = [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (auto* shown = qobject_cast<C_KVMessageBox*>(widget); shown && shown->isVisible())
                        box = shown;
                return box != nullptr;
            };
            // The box may not be up yet when the timer fires, so this waits for it; find leaves
            // the box it met in the local pointer. On a timeout the text stays as it was and
            // nothing is clicked.
            if (!kvtest::WaitUntil(find)) {
                ADD_FAILURE() << "no question";
                return;
            }
            *text = box->Texts().value(0) ? box->Texts().value(0)->text() : QString();
            // Clicked last, after the text has been copied, since the answer closes the box.
            QTest::mouseClick(box->Buttons().at(index), Qt::LeftButton);
        });
    }
    C_KVBehaviorSelection* Selection() const { return GetKVBehaviorManager()->GetBehaviorSelection(); }
    // A stored copy of the documents' report, deposited at that date.
    static std::unique_ptr<C_KVDataRemoteFileInfo> StoredCopy(const QString& date)
    {
        // Name, vault, size and owner of the copy are the same for every call; only the date
        // differs, and it serves as both modification and deposit date. Two calls thus give two
        // versions of one file.
        auto record = std::make_unique<C_KVDataRemoteFileInfo>();
        record->SetAbsoluteName(QStringLiteral("/report.doc"));
        record->SetVaultID(13000);
        record->SetSize(4000);
        record->SetDateLastModif(date);
        record->SetDepositDate(date);
        return record;
    }
    // Uses isHidden(), which reports the widget's own hidden state and not whether its window is
    // on screen. A null widget counts as not shown.
    bool Shown(QWidget* widget) const { return widget && !widget->isHidden(); }
};

TEST_F(CategoryDialog, EachSideAndCategoryShowsItsOptions)
{
    struct Case {
        const char* name;
        int mode;
        int category;
        bool automaticShown;
        bool versions;
        bool reset;
        bool link;
        int noneY;
        int customY;
        const char* none;
        const char* custom;
    };
    // Set before any dialog opens, so that a missing versions box comes from the side or the
    // category and not from the setting. Only the restore of documents expects the box.
    GetGUICenter()->SetConf("activate_versionning", "1");
    // The vertical positions go with the automatic option: where it is hidden the two others move
    // up, the first from 65 to 45 and the custom one from 115 to 70.
    const Case cases[] = {
        { "backup e-mail", 0, KVCATEGORY_MAIL, false, false, true, false, 45, 70, "Do not back up any files",
            "Back up selected files" },
        { "backup other files", 0, KVCATEGORY_FILES, false, false, true, false, 45, 70, "Do not back up any files",
            "Back up selected files" },
        { "restore e-mail", 1, KVCATEGORY_MAIL, true, false, false, true, 65, 115, "Do not restore any files",
            "Restore selected files" },
        { "restore documents", 1, KVCATEGORY_DOCUMENTS, true, true, false, true, 65, 115, "Do not restore any files",
            "Restore selected files" },
    };
    for (const Case& one : cases) {
        // Mirror and dialog are made afresh for each case; the dialog, declared second, is
        // destroyed first.
        auto conf = Mirror(one.mode, one.category, KVSELECT_AUTOMATIC);
        auto dialog = Open(conf.get());
        EXPECT_EQ(dialog->size(), QSize(400, 540)) << one.name;
        EXPECT_EQ(dialog->windowTitle(), C_KVBackupOptDlg::Title(one.category)) << one.name;
        EXPECT_TRUE(Shown(dialog->NoneOption())) << one.name;
        EXPECT_TRUE(Shown(dialog->CustomOption())) << one.name;
        EXPECT_EQ(Shown(dialog->AutomaticOption()), one.automaticShown) << one.name;
        EXPECT_EQ(Shown(dialog->VersionsBox()), one.versions) << one.name;
        EXPECT_EQ(Shown(dialog->DefaultButton()), one.reset) << one.name;
        EXPECT_EQ(Shown(dialog->HelpLink()), one.link) << one.name;
        EXPECT_EQ(dialog->NoneOption()->y(), one.noneY) << one.name;
        EXPECT_EQ(dialog->CustomOption()->y(), one.customY) << one.name;
        EXPECT_EQ(dialog->NoneOption()->text(), QString(one.none)) << one.name;
        EXPECT_EQ(dialog->CustomOption()->text(), QString(one.custom)) << one.name;
        // The automatic mode checks the automatic option, hidden or not.
        EXPECT_TRUE(dialog->AutomaticOption()->isChecked()) << one.name;
        // Exactly one option may be checked, even on the backup side, where the checked one cannot
        // be seen.
        EXPECT_FALSE(dialog->NoneOption()->isChecked()) << one.name;
        EXPECT_FALSE(dialog->CustomOption()->isChecked()) << one.name;
        kvtest::SaveShot(*dialog, QString("categorydlg_") + QString(one.name).replace(' ', '_'));
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        // 0 is QDialog's rejected result.
        EXPECT_EQ(dialog->result(), 0) << one.name;
    }
}

TEST_F(CategoryDialog, AnEmptyCustomSelectionIsQuestionedAndYesStoresNothingSelected)
{
    auto conf = Mirror(0, KVCATEGORY_MAIL, KVSELECT_MANUAL);
    auto dialog = Open(conf.get());
    ASSERT_TRUE(dialog->CustomOption()->isChecked());
    QString question;
    // Index 1 is No. The answer is armed ahead of the click on OK, which blocks until the box
    // closes.
    Answer(1, &question);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(question,
        QString("You have selected the manual backup option, but no files have been selected.\r\n\r\nDo you want to "
                "continue?"));
    EXPECT_TRUE(dialog->isVisible()) << "No keeps the dialog open";
    // "2" is the manual mode saved by Mirror: answering No must leave the setting untouched.
    EXPECT_EQ(Stored(0, KVCATEGORY_MAIL), QString("2"));

    // One call answers one box, so the second question needs its own. It writes into the same
    // string again.
    Answer(0, &question);
    // Created after the refused attempt, so the single signal counted below belongs to the Yes.
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(dialog->m_changed);
    // A manual mode with nothing chosen is turned into mode 0, the same value as the option that
    // backs up nothing. The setting and the mirror must both show it.
    EXPECT_EQ(Stored(0, KVCATEGORY_MAIL), QString("0"));
    EXPECT_EQ(conf->GetAutoManualMode(), e_KVBackupAutoManualMode(0));
}

TEST_F(CategoryDialog, OkOrCancelWithoutAChangeSendsNothingAndACancelledChangeIsReadBack)
{
    auto conf = Mirror(1, KVCATEGORY_FILES, KVSELECT_AUTOMATIC);
    // Watches from before the first dialog, so that the zero below covers both the plain OK and
    // the plain Cancel.
    QSignalSpy modes(Selection(), &C_KVBehaviorSelection::Ret_AskSelectionMode);
    {
        // The inner scope destroys this dialog before the next one opens on the same mirror.
        auto dialog = Open(conf.get());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), 1);
        EXPECT_FALSE(dialog->m_changed);
    }
    {
        auto dialog = Open(conf.get());
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), 0);
    }
    EXPECT_EQ(modes.count(), 0) << "nothing was asked of the engine";

    // Another option, then Cancel: the mirror reads the stored mode back.
    {
        auto dialog = Open(conf.get());
        QTest::mouseClick(dialog->NoneOption(), Qt::LeftButton);
        // The click changes the mirror at once, long before OK. That is why a cancel has to read
        // the stored mode back.
        EXPECT_EQ(conf->GetAutoManualMode(), e_KVBackupAutoManualMode(0));
        EXPECT_TRUE(dialog->m_changed);
        // Escape has to take the same way out as the Cancel button, including the reading back.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(dialog->result(), 0);
    }
    // The mirror went from 1 to 0 with the click and must be back at 1 as soon as Escape has been
    // handled; there is no wait here.
    EXPECT_EQ(conf->GetAutoManualMode(), KVSELECT_AUTOMATIC);
    EXPECT_EQ(Stored(1, KVCATEGORY_FILES), QString("1"));

    // Another option, then OK: stored.
    {
        auto dialog = Open(conf.get());
        // The custom option is the one that makes the tree usable. No answer is armed for the OK
        // that follows, so on this side it is expected to close without asking about an empty
        // selection.
        QTest::mouseClick(dialog->CustomOption(), Qt::LeftButton);
        EXPECT_TRUE(dialog->Tree()->isEnabled());
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), 1);
    }
    EXPECT_EQ(Stored(1, KVCATEGORY_FILES), QString("2"));
}

TEST_F(CategoryDialog, TheRestoreSidesSwitchesHideTheVersionsAndTheAutomaticChoice)
{
    // One row is one combination of the switch, the versioning setting and what they should leave
    // visible.
    struct Case {
        const char* name;
        const char* versioning;
        bool hideAutomatic;
        bool versionsShown;
        bool automaticShown;
        const char* description;
    };
    // The second and third rows each change one thing from the first: versioning off hides only
    // the versions box, and the switch hides only the automatic option and empties its
    // description.
    const Case cases[] = {
        { "shipped", "1", false, true, true, "Restores files from My Documents, Favorites, and from the desktop." },
        { "no versions", "0", false, false, true,
            "Restores files from My Documents, Favorites, and from the desktop." },
        { "no automatic restore", "1", true, true, false, "" },
    };
    for (const Case& one : cases) {
        // Both the switch and the setting are written for every row before the dialog is built, so
        // no row inherits them from the one before.
        UseSwitches({ { "HIDE_AUTOMATIC_RESTORE_IN_MANUAL_RESTORE", one.hideAutomatic } });
        GetGUICenter()->SetConf("activate_versionning", one.versioning);
        auto conf = Mirror(1, KVCATEGORY_FILES, KVSELECT_MANUAL);
        auto dialog = Open(conf.get());
        EXPECT_EQ(Shown(dialog->VersionsBox()), one.versionsShown) << one.name;
        // The box stays checked even where it is hidden, as in the "no versions" row.
        EXPECT_TRUE(dialog->VersionsBox()->isChecked()) << one.name;
        EXPECT_EQ(Shown(dialog->AutomaticOption()), one.automaticShown) << one.name;
        EXPECT_EQ(dialog->AutomaticDescription()->text(), QString(one.description)) << one.name;
        // The mirror is in manual mode, which keeps the tree enabled whatever the switches hide.
        EXPECT_TRUE(dialog->Tree()->isEnabled()) << one.name;
        QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    }
}

// The restore side's question needs a version row in the tree; the rows of one stored file and its
// older version are put in as a listing would put them, the rest is the real dialog.
TEST_F(CategoryDialog, AnOlderVersionChosenWhileTheNewestLocalFilesAreKeptIsQuestioned)
{
    GetGUICenter()->SetConf("activate_versionning", "1");
    auto* restore = dynamic_cast<C_KVBackupRestorePanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_RESTORE));
    ASSERT_NE(restore, nullptr);
    C_KVBackupRestoreConf* destination = restore->GetRestoreConf();
    ASSERT_NE(destination, nullptr);
    // The destination stays the same for all cases, while the rule for local files is replaced at
    // the start of each one.
    destination->SetRestoreState(KVRESTORECONF_ORIGIN);
    destination->SetLocalFilesState(KVRESTORE_KEEP_RECENT);

    // The question needs both conditions, so the rows drop them one at a time: first both, then no
    // version chosen, then the overwrite rule.
    struct Case {
        const char* name;
        e_KVRestoreOverwriteType rule;
        bool versionChosen;
        bool asked;
    };
    const Case cases[] = {
        { "keep the newest, a version chosen", KVRESTORE_KEEP_RECENT, true, true },
        { "keep the newest, no version chosen", KVRESTORE_KEEP_RECENT, false, false },
        { "overwrite, a version chosen", KVRESTORE_OVERWRITE, true, false },
    };
    for (const Case& one : cases) {
        // Adds the case's name to any failure below, including the fatal ones that carry no
        // message.
        SCOPED_TRACE(one.name);
        destination->SetLocalFilesState(one.rule);
        auto conf = Mirror(1, KVCATEGORY_DOCUMENTS, KVSELECT_MANUAL);
        auto dialog = Open(conf.get());
        ASSERT_TRUE(dialog->VersionsBox()->isChecked()) << "older versions are shown";
        C_KVDataInfoTree& tree = *dialog->Tree()->GetTree();
        auto* root = dynamic_cast<C_KVDataTreeItem*>(tree.topLevelItem(0));
        ASSERT_NE(root, nullptr);
        // Put in quietly: an expanded file would otherwise be listed again from the service.
        auto* older = new C_KVDataInfoTreeItem;
        {
            // Ends with the block, so the tree's signals work again before the row is clicked.
            const QSignalBlocker quiet(tree);
            auto* file = new C_KVDataInfoTreeItem;
            file->Init(StoredCopy("2026-03-01 10:00:00").get(), 13, 0, 0, tree.IsMultiColomn());
            file->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSIONED_FILE);
            root->addChild(file);
            // The January copy goes under the March one, which makes it the older version of the
            // same file.
            older->Init(StoredCopy("2026-01-01 10:00:00").get(), 13, 0, 0, tree.IsMultiColomn());
            older->SetRowKind(C_KVDataInfoTreeItem::KVROW_VERSION);
            file->addChild(older);
            // Both levels are opened because a row under a collapsed parent has no place on screen
            // to click.
            root->setExpanded(true);
            file->setExpanded(true);
        }
        if (one.versionChosen) {
            kvtest::ClickCheck(tree, older);
            ASSERT_EQ(older->getState(), 1);
        }
        // Checks the dialog's own view of the choice, on which the question depends, and not just
        // the state of the row.
        ASSERT_EQ(dialog->Tree()->IsVersionSelected(), one.versionChosen);
        if (one.asked)
            kvtest::SaveShot(*dialog, "categorydlg_restore_version_chosen");

        QString question;
        QSignalSpy finished(dialog.get(), &QDialog::finished);
        if (one.asked) {
            // "No" keeps the dialog open and stores nothing.
            Answer(1, &question);
            QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
            EXPECT_EQ(question,
                QString("You have selected the \"Overwrite local files only if they are older \" restore "
                        "option.\r\nThe older versions you have selected will not overwrite the local "
                        "files.\r\n\r\nDo you want to continue ?"));
            EXPECT_TRUE(dialog->isVisible()) << "No keeps the dialog open";
            EXPECT_EQ(finished.count(), 0);
            // Arms the Yes for the click below, which all cases share. Cases that expect no
            // question arm nothing.
            Answer(0, &question);
        }
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        // Exactly one signal: the refused attempt must not have added any.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
        // True for both rows with a chosen version, asked or not. Without one it stays false, so
        // putting rows in the tree does not count as a change.
        EXPECT_EQ(dialog->m_changed, one.versionChosen) << "the chosen version is stored";
    }
}

} // namespace
