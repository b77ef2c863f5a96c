// The Restore tab's view and controller together, without an engine: the options line, the start
// button's rule, the progress and counters, the rows, the end of a run with its report, the stop
// dialog from the button, and the non-blocking message.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupEltPanel.h"
#include "gui/backup/C_KVBackupRestoreCancelDlg.h"
#include "gui/backup/C_KVBackupRestoreConf.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupRestorePanelBehavior.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVPanel.h"
#include "tests/gui/backup/KVRestoreTestKit.h"

#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

namespace {

// Tests in this fixture drive the controller's methods directly, in the order a run would call
// them, and then read the view's widgets, so each expectation covers the whole path from a
// notification to the text on screen.
class RestoreTabTest : public kvrestoretest::RestoreTest
{
protected:
    void SetUp() override
    {
        RestoreTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before anything is built on top of it.
        if (HasFatalFailure())
            return;
        LoadSkin();
        m_view = new C_KVBackupRestorePanel;
        m_controller = new C_KVBackupRestorePanelBehavior;
        // View and controller point at each other, and both links are set before either Init runs,
        // so each side can reach the other from there on.
        m_view->m_behavior = m_controller;
        m_controller->m_panel = m_view;
        m_view->resize(740, 474);
        m_view->Init(nullptr);
        m_controller->Init();
        // Conf() dereferences this pointer without a check, so a missing configuration stops the
        // test before its body runs.
        ASSERT_NE(m_controller->GetRestoreConf(), nullptr);
        // isVisible() is true only when the ancestors are shown too, so without this call the
        // visibility checks in the tests would fail.
        m_view->show();
    }
    void TearDown() override
    {
        // The tiles delete the mirrors they were handed.
        m_view->Shut();
        // Neither object was given a parent when it was created, so the fixture owns both and
        // deletes them after Shut and before the base class's own teardown.
        delete m_controller;
        delete m_view;
        RestoreTest::TearDown();
    }
    C_KVBackupRestoreConf& Conf() { return *m_controller->GetRestoreConf(); }
    // Column 3 holds the status, and row 0 is the newest entry. A cell without an item gives an
    // empty string, so a missing row shows up as a failed comparison and not as a crash.
    QString StatusOfTopRow() const
    {
        QTableWidgetItem* item = m_view->Log()->Table()->item(0, 3);
        return item ? item->text() : QString();
    }

    C_KVBackupRestorePanel* m_view = nullptr;
    C_KVBackupRestorePanelBehavior* m_controller = nullptr;
};

TEST_F(RestoreTabTest, TheOptionsLineShowsTheDestinationAndTheRule)
{
    // These two lengths sit on either side of the limit: a slash and 49 letters make 50 characters
    // and are shown whole, while a slash and 50 letters make 51 and are cut to 47 plus three dots.
    const QString fifty = "/" + QString(49, 'f');
    const QString fiftyOne = "/" + QString(50, 'g');
    // State 0 shows the original locations even though a folder is set, and state 1 falls back to
    // them when the folder is empty. Rule 3 has no wording, so its label must be empty.
    const struct {
        int state;
        QString folder;
        int rule;
        QString destination;
        QString rule_;
    } cases[] = {
        { 1, fifty, 0, fifty, "Overwrite local files only if they are older" },
        { 1, fiftyOne, 1, fiftyOne.left(47) + "...", "Overwrite" },
        { 0, fifty, 2, "Original locations", "Never overwrite local files" },
        { 1, "", 3, "Original locations", "" },
    };
    for (const auto& c : cases) {
        Conf().SetRestoreState(e_KVBackupRestoreConf(c.state));
        Conf().SetRestoreToPath(c.folder);
        Conf().SetLocalFilesState(e_KVRestoreOverwriteType(c.rule));
        // The setters above change only the configuration; the labels are read after this call has
        // brought them up to date.
        m_view->UpdateGUIConfigureValue();
        EXPECT_EQ(m_view->DestinationValue()->text(), c.destination) << c.folder.size();
        EXPECT_EQ(m_view->RuleValue()->text(), c.rule_) << c.rule;
    }
    EXPECT_EQ(fiftyOne.left(47).size() + 3, 50);
    Conf().SetRestoreState(KVRESTORECONF_FOLDER);
    Conf().SetRestoreToPath("/home/anne/Restored");
    m_view->UpdateGUIConfigureValue();
    EXPECT_TRUE(kvtest::SaveShot(*m_view, "restore_tab_folder_destination"));
    // The configuration was just set to a folder, and no UpdateGUIConfigureValue follows, so this
    // call alone has to bring the label back.
    m_view->ClearGUICustomPath();
    EXPECT_EQ(m_view->DestinationValue()->text(), "Original locations");
    EXPECT_TRUE(kvtest::SaveShot(*m_view, "restore_tab_idle"));
}

TEST_F(RestoreTabTest, TheButtonNeedsASelectionThatIncludesSomething)
{
    // Every category starts at mode 0, so the button's state depends only on what the following
    // lines select.
    for (C_KVBackupCategoryConf* mirror : m_controller->m_categoryConf)
        mirror->SetAutoManualMode(e_KVBackupAutoManualMode(0));
    m_view->EnableRestoreButton();
    EXPECT_FALSE(m_view->RestoreButton()->isEnabled());
    // One excluded entry and an empty included list: a selection that is not empty as an object
    // but restores nothing.
    s_KVDataSelection excludedOnly;
    excludedOnly.excluded << s_KVData();
    // value() gives a null pointer for a category without a mirror, so this test relies on the
    // controller's Init having made one for music and one for files.
    m_controller->m_categoryConf.value(KVCATEGORY_MUSIC)->SetAutoManualMode(KVSELECT_MANUAL);
    m_controller->m_categoryConf.value(KVCATEGORY_MUSIC)->SetSelection(excludedOnly);
    m_view->EnableRestoreButton();
    EXPECT_FALSE(m_view->RestoreButton()->isEnabled()) << "excluded items alone select nothing";
    // One category that selects something is enough: music keeps its exclusion-only selection, and
    // the button still turns on.
    m_controller->m_categoryConf.value(KVCATEGORY_FILES)->SetAutoManualMode(KVSELECT_AUTOMATIC);
    m_view->EnableRestoreButton();
    EXPECT_TRUE(m_view->RestoreButton()->isEnabled());
    EXPECT_EQ(m_view->RestoreButton()->text(), "Restore now");
}

// The header says what to do in words true with nothing selected (every tile off, the button grey)
// as with a selection: it names the tiles' button and the restore button as they read.
TEST_F(RestoreTabTest, TheHeaderAgreesWithTheTilesWhateverTheySelect)
{
    for (const int mode : { 0, 1 }) {
        for (C_KVBackupCategoryConf* mirror : m_controller->m_categoryConf) {
            mirror->SetAutoManualMode(e_KVBackupAutoManualMode(mode));
            // The signal is raised by hand after the mode is set, and the tiles' mode lines
            // checked below have to show the new mode.
            emit mirror->ConfUpdate();
        }
        m_view->EnableRestoreButton();
        m_view->HidePanelLog();
        EXPECT_EQ(m_view->RestoreButton()->isEnabled(), mode == 1);
        const QString header = m_view->Subtitle()->text();
        EXPECT_FALSE(header.contains("automatically selected")) << header.toStdString();
        // The button's current text is looked up in the header, in quotation marks, so rewording
        // one without the other fails here.
        EXPECT_TRUE(header.contains("\"" + m_view->RestoreButton()->text() + "\"")) << header.toStdString();
        int named = 0;
        for (C_KVBackupEltPanel* tile : m_view->Tiles()) {
            if (!tile->isVisibleTo(m_view))
                continue;
            // Counted and not required of every tile: one visible tile whose button text is quoted
            // in the header is enough.
            named += header.contains("\"" + tile->Button()->text() + "\"") ? 1 : 0;
            EXPECT_EQ(
                tile->ModeLine()->text(), mode == 1 ? "Turned on. Files selected." : "Turned off. No files selected.");
        }
        EXPECT_GT(named, 0) << "the header names the tiles' button: " << header.toStdString();
        EXPECT_TRUE(kvtest::SaveShot(*m_view, QString("restore_tab_header_%1").arg(mode)));
    }
}

// The header's image holds nothing but its background where its texts and buttons stand ("File
// types...", "Show details..." and the log link over a drawing read badly): along each line of pixels
// of a control, the image has one colour, in the tiles' view and in the log's.
TEST_F(RestoreTabTest, TheHeaderDrawsNothingBehindItsTextsAndButtons)
{
    auto* header = qobject_cast<QLabel*>(m_view->ViewSwitch()->parentWidget());
    ASSERT_NE(header, nullptr);
    // The image is stretched to the label's size without keeping its proportions, so a control's
    // coordinates in the header can be used directly as pixel coordinates.
    const QImage image = header->pixmap(Qt::ReturnByValue)
                             .toImage()
                             .scaled(header->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    // Returns the first pixel that differs from the background, or (-1, -1) when there is none,
    // which is also the result when nothing of the control lies inside the clipped area.
    const auto drawnBehind = [&](const QWidget* control) {
        // The rounded corners and the bottom line of the header are its frame, not a drawing.
        const QRect inside = control->geometry() & QRect(6, 0, header->width() - 12, header->height() - 3);
        // Each pixel is compared with the leftmost one of its own line, so a background that
        // shades from top to bottom passes. Grey levels may differ by 2: next to a left pixel of
        // 200, 202 passes and 203 is reported.
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (qAbs(qGray(image.pixel(x, y)) - qGray(image.pixel(inside.left(), y))) > 2)
                    return QPoint(x, y);
        return QPoint(-1, -1);
    };
    // The log view comes last because the checks after the loop need it still open.
    for (const bool log : { false, true }) {
        if (log)
            QMetaObject::invokeMethod(m_view, "ShowLogClicked");
        else
            m_view->HidePanelLog();
        // geometry() is relative to the direct parent, so only the header's own children have
        // positions that match its image.
        for (QWidget* control : header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!control->isVisibleTo(m_view))
                continue;
            EXPECT_EQ(drawnBehind(control), QPoint(-1, -1))
                << control->metaObject()->className() << " " << control->geometry().x() << ","
                << control->geometry().y();
        }
    }
    EXPECT_TRUE(m_view->ViewSwitch()->isVisibleTo(m_view));
    EXPECT_TRUE(kvtest::SaveShot(*header, "restore_tab_header_log"));
}

TEST_F(RestoreTabTest, CountersSumEveryCategoryAndTheBarFollowsTheDownload)
{
    m_controller->RestorationStarted();
    EXPECT_TRUE(m_view->RestoredValue()->isVisible());
    EXPECT_EQ(m_view->ProgressTitle()->text(), "Currently restoring");
    EXPECT_EQ(m_view->RestoreButton()->text(), "Stop restore");
    // The arguments are bytes done, bytes in total, files done and files in total. The two
    // categories add up to 15 of 150 bytes and 3 of 7 files, which leaves 135 bytes and 4 files.
    m_controller->RestoreProgress(KVCATEGORY_DOCUMENTS, 10, 100, 1, 4);
    m_controller->RestoreProgress(KVCATEGORY_MUSIC, 5, 50, 2, 3);
    EXPECT_EQ(m_controller->GetRestoreTotalSize(), 150u);
    EXPECT_EQ(m_controller->GetRestoreTotalNb(), 7u);
    EXPECT_EQ(m_controller->GetRestoreCurrentSize(), 15u);
    EXPECT_EQ(m_controller->GetRestoreCurrentNb(), 3u);
    EXPECT_EQ(m_view->RestoredValue()->text(), "3 files, " + SizeToString(15, 3));
    EXPECT_EQ(m_view->RemainingValue()->text(), "4 files, " + SizeToString(135, 3));
    // Reports are cumulative per category: adding this one again would give a total of 250 instead
    // of 150.
    m_controller->RestoreProgress(KVCATEGORY_DOCUMENTS, 10, 100, 1, 4);
    EXPECT_EQ(m_controller->GetRestoreTotalSize(), 150u) << "a second report replaces";

    m_controller->StartDataDownload("/Music/a.mp3", e_KVRoot(2), 100);
    EXPECT_TRUE(m_controller->IsItemDownloading());
    // The 40 bytes of the running item are added to the 15 already reported: 55 of 150 is 36.67
    // percent, shown as 36. The item's own bar shows 40 of its 100 bytes, and the file count stays
    // at 3 until the item is done.
    m_controller->ProgressDataDownload(40, 1000);
    EXPECT_EQ(m_view->RestoredValue()->text(), "3 files, " + SizeToString(55, 3));
    EXPECT_EQ(m_view->ProgressBar()->value(), 36);
    ASSERT_NE(m_view->Log()->CurrentProgressBar(), nullptr);
    EXPECT_EQ(m_view->Log()->CurrentProgressBar()->value(), 40);
    EXPECT_TRUE(kvtest::SaveShot(*m_view, "restore_tab_midrun"));

    // Bar figures that make no sense change nothing.
    m_view->SetProgress(1000, 3, 333, 1);
    EXPECT_EQ(m_view->ProgressBar()->value(), 33);
    // A total of zero gives no percentage, and 101 of 100 would pass the end. Both calls are
    // dropped whole, so the bar keeps 33 and the label keeps the 333 bytes set before.
    m_view->SetProgress(0, 3, 0, 1);
    m_view->SetProgress(100, 3, 101, 1);
    EXPECT_EQ(m_view->ProgressBar()->value(), 33);
    EXPECT_EQ(m_view->RestoredValue()->text(), "1 file, " + SizeToString(333, 3));
}

TEST_F(RestoreTabTest, EachResultBecomesItsRow)
{
    m_controller->RestorationStarted();
    // A kept file has its own wording and is no error, while the three kinds of failure share one
    // text.
    const struct {
        e_KVRestoreDataResult result;
        const char* status;
    } cases[] = { { KVRESTOREDATA_RESTORED, "Restored" }, { KVRESTOREDATA_KEPT, "Already restored" },
        { KVRESTOREDATA_FAILED, "Transfer error" }, { KVRESTOREDATA_LOCAL_ERROR, "Transfer error" },
        { KVRESTOREDATA_REFUSED, "Transfer error" } };
    for (const auto& c : cases) {
        m_controller->StartDataDownload("/a", e_KVRoot(1), 10);
        m_controller->EndDataDownload("/a", c.result);
        EXPECT_EQ(StatusOfTopRow(), c.status) << c.result;
        EXPECT_FALSE(m_controller->IsItemDownloading());
    }
    // Three of the five results are failures. The path is the same each time, so the figure counts
    // ended downloads, not distinct paths.
    EXPECT_EQ(m_view->GetFilesInErrorLog(), 3);
}

TEST_F(RestoreTabTest, ACleanRunResetsTheChoicesAndAFailedOneKeepsThem)
{
    const QString folder = m_home.Path() + "/dest";
    QDir().mkpath(folder);
    // The failed run comes first, and each round sets its choices again, so neither depends on
    // what the other left behind.
    for (const bool clean : { false, true }) {
        SCOPED_TRACE(clean);
        Conf().SetRestoreState(KVRESTORECONF_FOLDER);
        Conf().SetRestoreToPath(folder);
        for (C_KVBackupCategoryConf* mirror : m_controller->m_categoryConf)
            mirror->SetAutoManualMode(KVSELECT_AUTOMATIC);
        m_view->UpdateGUIConfigureValue();
        m_controller->RestorationStarted();
        m_controller->StartDataDownload("/doc.txt", e_KVRoot(1), 10);
        m_controller->RestoreProgress(KVCATEGORY_DOCUMENTS, 10, 10, 1, 1);
        m_controller->EndDataDownload("/doc.txt", clean ? KVRESTOREDATA_RESTORED : KVRESTOREDATA_FAILED);
        QString heading;
        bool offersFolder = false;
        // The handler has to be in place before RestorationEnded, which opens the report and
        // returns only once it is closed; the captured values are therefore ready on the next
        // line. The link is clicked before OK, because OK closes the dialog.
        OnNextDialog<C_KVBackupRestoreFinishedDlg>([&](C_KVBackupRestoreFinishedDlg& dialog) {
            heading = dialog.TitleLabel()->text();
            offersFolder = dialog.ShowFilesLink()->isVisible();
            EXPECT_TRUE(kvtest::SaveShot(dialog, clean ? "restore_tab_report_clean" : "restore_tab_report_partial"));
            QTest::mouseClick(dialog.ShowFilesLink(), Qt::LeftButton);
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        m_controller->RestorationEnded(false);
        EXPECT_EQ(heading, clean ? "Your files have been restored" : "Restore partially completed");
        // The folder is taken before the reset, so a clean run into a folder still offers it.
        EXPECT_TRUE(offersFolder);
        EXPECT_FALSE(m_view->IsRestoreRunning());
        EXPECT_TRUE(m_view->IsLogHidden());
        EXPECT_EQ(m_view->RestoreButton()->text(), "Restore now");
        // After a clean run every category is back at mode 0, so the button has nothing to
        // restore; after a failed one the automatic modes remain and the user can try again at
        // once.
        EXPECT_EQ(m_view->RestoreButton()->isEnabled(), !clean);
        EXPECT_EQ(Conf().GetRestoreState(), clean ? KVRESTORECONF_ORIGIN : KVRESTORECONF_FOLDER);
        for (C_KVBackupCategoryConf* mirror : m_controller->m_categoryConf)
            EXPECT_EQ(mirror->GetAutoManualMode(), clean ? e_KVBackupAutoManualMode(0) : KVSELECT_AUTOMATIC);
        EXPECT_EQ(m_view->DestinationValue()->text(), clean ? QString("Original locations") : folder);
    }
    // The link was clicked once in each round, so the folder was opened after the partial run and
    // after the clean one.
    EXPECT_EQ(m_opener.opened, QStringList({ folder, folder }));
}

TEST_F(RestoreTabTest, StoppingFromTheDialogMarksTheInterruptedItem)
{
    m_controller->RestorationStarted();
    m_controller->RestoreProgress(KVCATEGORY_DOCUMENTS, 30, 100, 3, 10);
    m_controller->StartDataDownload("/big.iso", e_KVRoot(1), 50);
    // Continue has to come first: it leaves the run going and the button usable, so the second
    // round can open the dialog again and stop.
    for (const int answer : { C_KVBackupRestoreCancelDlg::kContinue, C_KVBackupRestoreCancelDlg::kStop }) {
        OnNextDialog<C_KVBackupRestoreCancelDlg>([this, answer](C_KVBackupRestoreCancelDlg& dialog) {
            EXPECT_TRUE(m_view->IsStopDialogOpen());
            EXPECT_FALSE(m_view->RestoreButton()->isEnabled());
            // Progress that arrives while the dialog is open has to reach it: 4 of 10 files and 40
            // of 100 bytes leave 6 files and 60 bytes.
            m_controller->RestoreProgress(KVCATEGORY_DOCUMENTS, 40, 100, 4, 10);
            EXPECT_EQ(dialog.RemainingValue()->text(), "6 files, " + SizeToString(60, 3)) << "kept current";
            EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_tab_stop_dialog"));
            QTest::mouseClick(
                answer == C_KVBackupRestoreCancelDlg::kStop ? dialog.StopButton() : dialog.ContinueButton(),
                Qt::LeftButton);
        });
        // The click returns only after the dialog has been answered, so its handler is registered
        // first and the state after the answer can be checked straight away.
        QTest::mouseClick(m_view->RestoreButton(), Qt::LeftButton);
        EXPECT_FALSE(m_view->IsStopDialogOpen());
        EXPECT_EQ(m_view->Log()->IsUserStopped(), answer == C_KVBackupRestoreCancelDlg::kStop);
        // After a stop the button stays off while the run winds down, so a second stop cannot be
        // asked for.
        EXPECT_EQ(m_view->RestoreButton()->isEnabled(), answer != C_KVBackupRestoreCancelDlg::kStop);
    }
    // The engine ends the item in error after the stop: it reads "User canceled", and the report
    // leaves it out of the restored figures.
    m_controller->EndDataDownload("/big.iso", KVRESTOREDATA_FAILED);
    // In a run nobody stopped, the same failed result reads "Transfer error". The row is checked
    // before RestorationEnded, which puts its own closing line on top.
    EXPECT_EQ(StatusOfTopRow(), "Canceled");
    QString heading;
    QString restored;
    OnNextDialog<C_KVBackupRestoreFinishedDlg>([&](C_KVBackupRestoreFinishedDlg& dialog) {
        heading = dialog.TitleLabel()->text();
        restored = dialog.RestoredValue()->text();
        EXPECT_TRUE(kvtest::SaveShot(dialog, "restore_tab_report_canceled"));
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    // These figures include the interrupted item: 90 bytes less its 50, and 5 files less that one,
    // give the 40 bytes and 4 files expected in the report.
    m_controller->RestoreProgress(KVCATEGORY_DOCUMENTS, 90, 100, 5, 10);
    m_controller->RestorationEnded(true);
    EXPECT_EQ(heading, "Restoring canceled");
    EXPECT_EQ(restored, "4 files, " + SizeToString(40, 3));
    EXPECT_EQ(m_view->Log()->Table()->item(0, 0)->text(), "Recovery canceled");
}

TEST_F(RestoreTabTest, OneNonBlockingMessageAtATime)
{
    m_view->PopupNonBlocking("first");
    // A QPointer turns null when its object is destroyed, so the check below shows that the second
    // message deleted the first box at once and did not just hide it.
    QPointer<C_KVMessageBox> first = m_view->NonBlockingBox();
    m_view->PopupNonBlocking("second");
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(m_view->NonBlockingBox(), nullptr);
    EXPECT_EQ(kvrestoretest::BoxTexts(*m_view->NonBlockingBox()), QStringList({ "second" }));
    // Hiding keeps the box alive: it can still be asked for its visibility and shown again, and
    // only PopupKill removes it.
    m_view->PopupHide();
    EXPECT_FALSE(m_view->NonBlockingBox()->isVisible());
    m_view->PopupShow();
    EXPECT_TRUE(m_view->NonBlockingBox()->isVisible());
    // The result tells whether there was a box to remove, so a second call is harmless and returns
    // false.
    EXPECT_TRUE(m_view->PopupKill());
    EXPECT_FALSE(m_view->PopupKill());
}

} // namespace
