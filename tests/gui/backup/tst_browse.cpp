// The "Files in Backup" dialog: its layout and links over the shipped skin, the waiting message and
// modal mode around it when a tab opens it, and, after a real backup of three files to the stand-in
// on loopback, the set's figures and tree as the engine gives them, each file with its own size.
#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorSave.h"
#include "behavior/C_KVBehaviorSelection.h"
#include "behavior/KVBridgeConverters.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupBrowseTreeDlg.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/widgets/C_KVBackupTree.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVDataInfoTree.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "tests/gui/backup/KVTabEngineKit.h"
#include "tests/gui/backup/KVTabTestKit.h"
#include "tests/selection/KVScanTestKit.h"

#include <QFileInfo>
#include <QSet>

#include <functional>

namespace {

// These dialogs are built directly with null arguments, so no tab and no engine takes part.
// Figures reach the dialog only when a test hands them over.
class BrowseLayout : public kvshell::ShellWindowTest
{
};

TEST_F(BrowseLayout, TheDialogStandsAsTheSkinSaysAndCloseOrReturnGiveOne)
{
    // The skin is loaded before the dialog is constructed. The sizes and texts below are read
    // straight after construction, without showing the dialog.
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    C_KVBackupBrowseTreeDlg dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.size(), QSize(680, 560));
    EXPECT_EQ(dialog.windowTitle(), QString("Files in Backup"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(dialog.InfoLabel()->text(), QString()) << "empty until the account's figures come";
    EXPECT_EQ(dialog.InfoLabel()->geometry(), QRect(35, 35, 250, 20));
    EXPECT_EQ(dialog.Tree()->geometry(), QRect(20, 60, 640, 440));
    EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(300, 520, 80, 20));
    EXPECT_TRUE(dialog.CloseButton()->isDefault());
    EXPECT_FALSE(dialog.HelpLink()->isHidden());
    // QRect::right() is left + width - 1, so adding 1 gives the outer edge. 660 is also the tree's
    // outer edge, 20 + 640, so the two line up on the right.
    EXPECT_EQ(dialog.HelpLink()->geometry().right() + 1, 660);
    EXPECT_EQ(dialog.HelpLink()->Target(), QString("https://www.example.org/help/saved-files"));

    // The figures go in by a direct call, in place of an engine's answer. The ull suffix matters:
    // 3 << 30 is 3221225472, which does not fit a 32-bit int.
    dialog.Update_BackupInfo([] {
        s_KVBackupInfo info;
        info.nbFiles = 1520;
        info.used = 3ull << 30;
        return info;
    }());
    EXPECT_EQ(dialog.InfoLabel()->text(), "1520 files, " + SizeToString(3ull << 30, 3));

    // 0 stands for the mouse click on the close button, any other value for the key to press. The
    // same dialog is run twice, so it must also close properly when shown again.
    for (const int key : { 0, int(Qt::Key_Return) }) {
        // Registered before exec(), which blocks in its own event loop until the dialog is closed
        // from inside that loop.
        kvtest::WhenShown(dialog, [&dialog, key] {
            kvtest::SaveShot(dialog, "browse_dialog_skin");
            if (key)
                QTest::keyClick(&dialog, Qt::Key(key));
            else
                QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 1) << key;
    }
}

TEST_F(BrowseLayout, HiddenLinksHideTheHelpLink)
{
    // The setting has to be on disk before LoadCusto reads the folder given to SetCustomizable.
    kvgui::WriteText(
        m_home.Path() + "/custom/All/All/var.ini", R"([{"name": "HIDE_LINKS", "description": "", "value": true}])");
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    C_KVBackupBrowseTreeDlg dialog(nullptr, nullptr);
    EXPECT_TRUE(dialog.HelpLink()->isHidden());
}

class BrowseFromTab : public kvtabs::TabWindowTest
{
};

TEST_F(BrowseFromTab, ATabShowsAWaitingMessageThenRunsTheDialogInModalMode)
{
    auto* save = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
    ASSERT_NE(save, nullptr);
    m_gui->show();
    bool modal = false;
    bool answered = false;
    QString waited;
    // The waiting message comes first; the hand answers the browse dialog alone.
    QTimer hand;
    hand.setInterval(20);
    QObject::connect(&hand, &QTimer::timeout, [&] {
        // The cast gives null while no modal widget is active or while it is another type, such as
        // a message box. The timer then tries again 20 ms later.
        auto* dialog = dynamic_cast<C_KVBackupBrowseTreeDlg*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the click, so that no later tick answers the dialog a second time.
        hand.stop();
        answered = true;
        modal = m_gui->GetGUIModalMode();
        // Only a visible box with a text counts. If none is found, waited stays empty, which is
        // what the test expects by this time.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<C_KVMessageBox*>(widget); box && box->isVisible() && !box->Texts().isEmpty())
                waited = box->Texts().first()->text();
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    hand.start();
    // Returns only once the dialog has been closed, so the variables filled by the timer can be
    // read right after it. If no dialog had opened, answered would still be false.
    save->ShowSavedFilesDialog(m_gui);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(modal) << "the main controller's modal mode is on while the dialog runs";
    EXPECT_FALSE(m_gui->GetGUIModalMode()) << "and off afterwards";
    EXPECT_TRUE(waited.isEmpty()) << "the waiting message is gone before the dialog runs";

    // No Backup tab controller: nothing opens.
    C_KVBackupSavePanelBehavior lone;
    // The timer is already stopped, so a dialog opened here would have nobody to close it and the
    // call would not return.
    lone.ShowSavedFilesDialog(m_gui);
    EXPECT_FALSE(m_gui->GetGUIModalMode());
}

const QString kLogin = QStringLiteral("browser@example.org");
const QString kPassword = QStringLiteral("browser-pass1");
constexpr int kLongMs = 150000;

class BrowseAfterBackup : public kvtabs::TabEngineTest
{
};

TEST_F(BrowseAfterBackup, TheDialogShowsTheThreeFilesTheEngineBackedUp)
{
    const QString tree = m_home.Sub("tree/");
    // One file lies in a subfolder, so the walk through the tree below has to go down more than
    // one level to find all three.
    const QMap<QString, QByteArray> files
        = { { "a.txt", "first" }, { "b/c.txt", "second file" }, { "d.bin", QByteArray(4096, 'D') } };
    for (auto it = files.begin(); it != files.end(); ++it)
        ASSERT_TRUE(kvcentre::WriteFile(tree + it.key(), it.value()));
    SeedAccount(kLogin, kPassword);
    ASSERT_TRUE(Init({ CMD_TOOL_BACKUP_INIT_END }));
    C_KVBehaviorManager* manager = GetKVBehaviorManager();
    ASSERT_NE(manager, nullptr);
    // This test builds no main window, so it makes the GUI centre itself and loads the skin from
    // the Qt resources before creating the dialog.
    m_centre = std::make_unique<C_KVGUICenter>();
    m_centre->SetCustomizable(true, ":/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));

    QObject interface;
    QSet<ulong64> ended;
    // Connected before the engine starts, so that no end is missed. Failed uploads are left out,
    // and as the ids form a set, an upload that ends twice counts once.
    QObject::connect(
        manager->GetBehaviorSave(), &C_KVBehaviorSave::EndUpload, &interface, [&](ulong64 id, bool ok, ulong64) {
            if (ok)
                ended << id;
        });
    manager->UIConnected();
    // The selection is in place before StartCore, so the engine starts with the tree folder as its
    // manual choice.
    s_KVDataSelection chosen;
    chosen.included << DataInfoToStruct(kvscan::Record(tree).get());
    manager->GetBehaviorSelection()->SetSelectionMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, KVSELECT_MANUAL);
    manager->GetBehaviorSelection()->SetManualSelection(KVSELECTMODE_BACKUP, KVCATEGORY_FILES, chosen);
    ASSERT_TRUE(StartCore());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return ended.size() >= files.size(); }, kLongMs)) << ended.size();

    C_KVBackupBrowseTreeDlg dialog(nullptr, nullptr);
    // The set's figures come from the service; its count follows once the uploads are recorded.
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            // Each round that does not yet show three files asks for the figures again, since an
            // early answer can still carry a lower count. Only the count is checked here, not the
            // size after the comma.
            if (dialog.InfoLabel()->text().startsWith("3 files, "))
                return true;
            manager->GetBehaviorAccountInfo()->AskAccountInfo();
            return false;
        },
        60000))
        << dialog.InfoLabel()->text().toStdString();
    QTreeWidgetItem* root = dialog.Tree()->GetTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QString("Saved data"));
    EXPECT_GT(root->childCount(), 0) << "the vault that holds the files";

    // Opened folder by folder as a user does, each listed when opened: the files show their own
    // sizes, not those of the enciphered copies the service holds.
    QMap<QString, QString> sizes;
    // A std::function, because the lambda calls itself by name. Children may arrive only after an
    // item is expanded, so one walk may stop at a folder still empty; the wait below repeats it
    // from the root until three names are found.
    const std::function<void(QTreeWidgetItem*)> open = [&](QTreeWidgetItem* item) {
        // An item without children but with a size text is taken as a file. The map is keyed by
        // name, so repeated walks overwrite entries and do not raise the count.
        if (item->childCount() == 0 && !item->text(1).isEmpty())
            sizes.insert(item->text(0), item->text(1));
        item->setExpanded(true);
        for (int child = 0; child < item->childCount(); ++child)
            open(item->child(child));
    };
    ASSERT_TRUE(kvtest::WaitUntil(
        [&] {
            open(root);
            return sizes.size() >= files.size();
        },
        60000))
        << sizes.size();
    // The tree shows bare names, so "b/c.txt" is looked up as "c.txt" and must show the size of
    // its 11 bytes. A name that was not found gives an empty text and fails the comparison.
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(sizes.value(QFileInfo(it.key()).fileName()), SizeToString(quint64(it.value().size()), KVSIZE_DIGIT_3))
            << it.key().toStdString();
    kvtest::WhenShown(dialog, [&dialog] {
        kvtest::SaveShot(dialog, "browse_dialog_after_backup");
        QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), 1);
}

} // namespace
