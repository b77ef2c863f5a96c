// The Backup tab on real widgets in the real window over the shipped skin, driven through its
// controller's slots as the Save behaviour drives them: the queue windows of both logs, the pending
// line, the totals, the mode switch, trimming, the automatic modes, the balloon, the mobile-network
// warning, the space bar and the two links.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVActivityLog.h"
#include "gui/backup/C_KVBackupCategoryConf.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSavePanelBehavior.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVProgressBar.h"
#include "tests/gui/shell/KVRecordingOpener.h"
#include "tests/gui/shell/KVShellTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QDateTime>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>

using namespace kvshell;

namespace {

// Fixture for the tab in its real window. m_controller and m_view are borrowed from the window
// that is open at the moment, so they have to be fetched again with Take() whenever it is
// replaced. Tests act through the controller, call Shown() to let the delayed log refresh happen,
// then read the widgets.
class BackupTab : public ShellOpenWindowTest
{
protected:
    void SetUp() override
    {
        ShellOpenWindowTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // checked here before Take() uses the window.
        if (HasFatalFailure())
            return;
        Take();
    }
    // A new window: a new tab with an empty log.
    void Reopen()
    {
        // The order matters: the window goes before the centre it was built over, and the new
        // window needs the new centre. Until Take() has run, m_controller and m_view still point
        // into the closed window.
        CloseWindow();
        m_centre = std::make_unique<C_KVGUICenter>();
        OpenWindow();
        Take();
    }
    void Take()
    {
        // The cast gives null both for a missing behaviour and for one of another class; the
        // assertion below stops in either case before View() is called.
        m_controller = dynamic_cast<C_KVBackupSavePanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_SAVE));
        ASSERT_NE(m_controller, nullptr);
        m_view = m_controller->View();
        ASSERT_NE(m_view, nullptr);
        m_gui->show();
        // Several tests check isVisible() or click on widgets, which needs the window to be really
        // on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    }
    // Entries 0 .. count-1, ids 1 .. count, "/Users/me/Documents/file<i>.txt", 1024 bytes each.
    void Announce(int count, int from = 0)
    {
        // Ids are one more than the file number because the controller ignores an id of 0.
        // Announce(130, 1000), for example, queues file1000.txt to file1129.txt under ids 1001 to
        // 1130.
        for (int i = from; i < from + count; ++i)
            m_controller->AddDataToUpload(ulong64(i + 1), KVROOT_LOCAL, Name(i), 1024);
    }
    // The log shows the queue at most every 100 ms: until the refresh the controller's calls come in.
    void Shown() const
    {
        // This is a non-fatal expectation, so after a timeout the test goes on and its later
        // checks read the old rows.
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !m_controller->IsRefreshPending(); }))
            << "the log was not refreshed";
    }
    static QString Name(int i) { return QString("/Users/me/Documents/file%1.txt").arg(i); }
    QString LogName(int row) const
    {
        // Column 0 holds the file name. A row or cell that does not exist gives an empty text
        // instead of a crash, so the caller's comparison reports it.
        QTableWidgetItem* item = m_view->LogTable()->item(row, 0);
        return item ? item->text() : QString();
    }
    QString Action(int row) const
    {
        // Column 3 holds the state text. The row being uploaded has the progress bar as its cell
        // widget there, so tests look at LogBar() for that row.
        QTableWidgetItem* item = m_view->LogTable()->item(row, 3);
        return item ? item->text() : QString();
    }
    QString MiniName(int row) const
    {
        // While a file uploads, its name is drawn by the progress bar as its format, so the bar
        // has to be asked before the table item.
        if (auto* bar = qobject_cast<QProgressBar*>(m_view->MiniLog()->cellWidget(row, 1)))
            return bar->format();
        QTableWidgetItem* item = m_view->MiniLog()->item(row, 1);
        return item ? item->text() : QString();
    }

    // Both pointers are owned by the window's side, not by the fixture; Take() sets them and
    // nothing here deletes them.
    C_KVBackupSavePanelBehavior* m_controller = nullptr;
    C_KVBackupSavePanel* m_view = nullptr;
};

// The large log shows at most 50 entries and tries to keep 25 before the current one; the mini log
// shows 7 and keeps 3 before it. Both windows are held inside the queue at its ends.
TEST_F(BackupTab, StartingAnUploadMovesBothWindowsAroundIt)
{
    // total and started describe the queue, the other fields the expected windows. started is a
    // position counted from 0, so the upload's id is started + 1. logRows leaves out the grey
    // summary row.
    struct s_Case {
        int total;
        int started;
        int logStart;
        int logRows;
        bool summary;
        int miniStart;
    };
    // Row by row: 100 - 25 = 75 and 100 - 3 = 97; 30 entries fit whole, so the log starts at 0;
    // 290 - 25 = 265 would run past the end, so the start is 300 - 50 = 250; at position 0 both
    // starts stay at 0. A summary row appears when entries follow the window, as 75 + 50 = 125 is
    // below 300.
    const QList<s_Case> cases = {
        { 300, 100, 75, 50, true, 97 },
        { 30, 20, 0, 30, false, 17 },
        { 300, 290, 250, 50, false, 287 },
        { 60, 0, 0, 50, true, 0 },
    };
    for (const s_Case& one : cases) {
        // Puts both inputs in one number for the failure text: 300 entries with 100 started reads
        // 300100.
        SCOPED_TRACE(one.total * 1000 + one.started);
        // Each case needs an empty queue, since ids start again from 1 and the expected positions
        // count from the first entry.
        Reopen();
        ASSERT_TRUE(m_controller->Queue().isEmpty());
        Announce(one.total);
        m_controller->StartUpload(ulong64(one.started + 1));
        Shown();
        EXPECT_EQ(m_view->LogWindowStart(), one.logStart);
        EXPECT_EQ(m_view->LogTable()->rowCount(), one.logRows + (one.summary ? 1 : 0));
        EXPECT_EQ(LogName(0), Name(one.logStart).mid(1)) << "the leading / is dropped";
        EXPECT_EQ(LogName(one.logRows - 1), Name(one.logStart + one.logRows - 1).mid(1));
        // Progress rows are relative to the window, not to the queue: entry 100 in a window from
        // 75 is row 25.
        EXPECT_EQ(m_view->LogProgressRow(), one.started - one.logStart);
        ASSERT_NE(m_view->LogBar(), nullptr);
        EXPECT_EQ(m_view->LogTable()->cellWidget(one.started - one.logStart, 3), m_view->LogBar());
        if (one.summary) {
            // The window fills rows 0 to 49, so the summary is row 50. It repeats the text of the
            // pending line.
            EXPECT_EQ(LogName(50), m_view->RemainingText());
            EXPECT_EQ(m_view->LogTable()->item(50, 0)->background().color(), QColor(128, 128, 128));
        }
        EXPECT_EQ(m_view->MiniWindowStart(), one.miniStart);
        EXPECT_EQ(m_view->MiniProgressRow(), one.started - one.miniStart);
        for (int row = 0; row < 7; ++row) {
            if (one.miniStart + row < one.total) {
                // The mini log shows only the part after the last slash, where the large log keeps
                // the path.
                EXPECT_EQ(MiniName(row), Name(one.miniStart + row).section('/', -1)) << row;
            }
        }
        for (int row = 0; row < 50 && one.logStart + row < one.total; ++row) {
            // The current entry is left out because its state cell is covered by the bar; the
            // other entries in the window have not been uploaded yet.
            if (one.logStart + row != one.started) {
                EXPECT_EQ(Action(row), QString("Pending")) << row;
            }
        }
        for (int row = 0; row < m_view->LogTable()->rowCount(); ++row)
            EXPECT_EQ(m_view->LogTable()->rowHeight(row), 17);
    }
    // The last case leaves 60 entries with a summary row in the table, which is what the picture
    // is meant to show.
    m_view->ShowLogClicked();
    kvtest::SaveShot(*m_view, "backuptab_log_summary_row");
}

TEST_F(BackupTab, ThePendingLineCountsWhatFollowsTheCurrentUploadAndTheRunsEndDropsIt)
{
    Announce(4);
    m_controller->StartUpload(1);
    Shown();
    // Entry 1 is being uploaded and does not count as pending, which leaves 3 entries of 1024
    // bytes, 3072 in all.
    EXPECT_EQ(m_view->RemainingLabel()->text(), "3 files, " + SizeToString(3072, 3) + " pending");
    // Starts at a value no count can have, so that the check below shows the call really wrote it.
    int count = -1;
    EXPECT_EQ(m_controller->QueueGetPendingSize(count), 3072u);
    EXPECT_EQ(count, 3);
    m_controller->EndUpload(1, true, 1024);
    // Jumps to the last entry. Entries 2 and 3 were never uploaded, yet they stand before the
    // current one and so are not counted as pending.
    m_controller->StartUpload(4);
    Shown();
    EXPECT_EQ(m_view->RemainingLabel()->text(), QString("No other pending file."));
    // Removes the entries still waiting, here 2 and 3, and keeps 1 and 4. The label then has a
    // different text from the one shown when nothing follows a running upload.
    m_controller->BackupEnded();
    EXPECT_EQ(m_controller->QueueGetPendingSize(count), 0u);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(m_controller->Queue().size(), 2) << "the finished and the current entry stay";
    EXPECT_EQ(m_view->RemainingLabel()->text(), QString("No pending element"));
}

TEST_F(BackupTab, UploadsGoFromPendingToUploadingWithTheBarToAddedOrSkipped)
{
    C_KVReportCapture capture;
    Announce(3);
    Shown();
    EXPECT_EQ(Action(0), QString("Pending"));
    m_controller->StartUpload(1);
    Shown();
    EXPECT_EQ(m_view->LogProgressRow(), 0);
    // The bars are set directly, 512 of 1024 giving 50, so no Shown() is needed before reading
    // them.
    m_controller->ProgressUpload(1, 512, 1024);
    EXPECT_EQ(m_view->LogBar()->value(), 50);
    EXPECT_EQ(m_view->MiniBar()->value(), 50);
    m_view->ShowLogClicked();
    kvtest::SaveShot(*m_view, "backuptab_log_mid_upload");
    m_controller->ProgressUpload(1, 5, 0);
    EXPECT_EQ(m_view->LogBar()->value(), 0) << "a total of 0 shows 0 %";
    // The size given at the end replaces the 1024 bytes announced earlier, both in the table and
    // in the log line.
    m_controller->EndUpload(1, true, 2000);
    Shown();
    EXPECT_EQ(Action(0), QString("Added"));
    EXPECT_EQ(m_view->LogTable()->cellWidget(0, 3), nullptr);
    EXPECT_EQ(m_view->LogTable()->item(0, 2)->text(), SizeToString(2000, 3)) << "the size the upload reported";
    m_controller->StartUpload(2);
    m_controller->EndUpload(2, false, 1024);
    Shown();
    EXPECT_EQ(Action(1), QString("Skipped"));
    // No upload is running after the end, and -1 stands for no progress row.
    EXPECT_EQ(m_view->MiniProgressRow(), -1);

    // One activity-log line per finished upload, dated at its start, with its state; the start line once.
    const QString log = C_KVActivityLog::BackupFile(m_centre->GetUserPath(), QDateTime::currentDateTime());
    // Reads the file afresh at each call, so the same helper serves before and after the start
    // lines are added. A file that cannot be opened gives an empty text.
    const auto read = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QStringList lines = read().split('\n', Qt::SkipEmptyParts);
    // Only the two ended uploads have written so far; announcing, starting and progress add no
    // line.
    ASSERT_EQ(lines.size(), 2) << log.toStdString();
    EXPECT_TRUE(lines[0].contains("  =>  Added    Duration : ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("File size = " + SizeToString(2000, 3) + "    File name = " + Name(0)))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("  =>  Skipped    ")) << lines[1].toStdString();
    m_view->AddFirstLogLine();
    m_view->AddFirstLogLine();
    EXPECT_EQ(read().count("Backup started"), 1);

    // No entry has id 77, so the search ends with index -1, which is reported instead of being
    // used on the queue.
    m_controller->EndUpload(77, true, 1);
    EXPECT_TRUE(capture.Contains("C_KVBackupLogBehavior::EndUpload() > CMD_TOOL_RET_BACKUP_FILE idx -1"))
        << capture.Texts().join("\n").toStdString();
    m_controller->AddDataToUpload(0, KVROOT_LOCAL, "/no/id", 5);
    EXPECT_EQ(m_controller->Queue().size(), 3) << "an id of 0 adds nothing";
}

// Each finished upload adds its line to the day's backup log, dated from its start; an end with no
// entry writes nothing, and the start line is written once until another line follows.
TEST_F(BackupTab, EachFinishedUploadAddsItsLineToTheDaysBackupLog)
{
    // A file that is not a backup log, placed in the same folder, has to be still there after the
    // log has been written.
    kvgui::WriteText(m_centre->GetUserPath() + "Activity Logs/StateLog.txt", "engine\n");
    Announce(2);
    m_view->AddFirstLogLine();
    m_view->AddFirstLogLine();
    m_controller->StartUpload(1);
    m_controller->EndUpload(1, true, 2000);
    m_controller->StartUpload(2);
    m_controller->EndUpload(2, false, 1024);
    m_controller->EndUpload(77, true, 1);
    // A null entry is accepted and writes nothing, just like the end of the unknown id 77 above.
    m_view->AddLogLineToFile(nullptr);
    // Upload lines have been written since the first start line, so this one is written again.
    m_view->AddFirstLogLine();
    m_view->AddLastLogLine(true);

    const QDateTime now = QDateTime::currentDateTime();
    const QString file = C_KVActivityLog::BackupFile(m_centre->GetUserPath(), now);
    EXPECT_TRUE(file.endsWith(now.toString("yyyy/yyyy-MM/") + "Backup Activity " + now.toString("yyyy-MM-dd") + ".log"))
        << file.toStdString();
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    EXPECT_TRUE(bytes.endsWith('\n'));
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    // The text ends with a newline, so split() leaves one empty piece at the end that is not a
    // line.
    lines.removeLast();
    // Start, two uploads, start again and the closing line: the repeated start call, id 77 and the
    // null entry have added nothing.
    ASSERT_EQ(lines.size(), 5) << lines.join("\n").toStdString();
    const QString date = "\\d{4}-\\d{2}-\\d{1,2} \\d{2}:\\d{2}";
    const QString start = now.toString("yyyy-MM-dd") + " \\d{2}:\\d{2}";
    // The forms are in file order. Sizes are escaped because the dot in a formatted number would
    // otherwise match any character, and durations stay open as they depend on the run.
    const QStringList forms { "^" + start + " : Backup started$",
        "^" + date + "  =>  Added    Duration : \\d+s    File size = "
            + QRegularExpression::escape(SizeToString(2000, 3)) + "    File name = /Users/me/Documents/file0\\.txt$",
        "^" + date + "  =>  Skipped    Duration : \\d+s    File size = "
            + QRegularExpression::escape(SizeToString(1024, 3)) + "    File name = /Users/me/Documents/file1\\.txt$",
        "^" + start + " : Backup started$", "^" + start + " : Backup canceled$" };
    for (int i = 0; i < forms.size(); ++i)
        EXPECT_TRUE(QRegularExpression(forms.at(i)).match(lines.at(i)).hasMatch()) << lines.at(i).toStdString();
    EXPECT_TRUE(QFile::exists(m_centre->GetUserPath() + "Activity Logs/StateLog.txt"));
}

TEST_F(BackupTab, TrimmingKeepsTheFinishedPartNearFiftyAndDropsBlocksOfTenPastAHundred)
{
    Announce(200);
    for (int i = 0; i < 60; ++i) {
        m_controller->StartUpload(ulong64(i + 1));
        m_controller->EndUpload(ulong64(i + 1), true, 1024);
    }
    int finished = 0;
    for (const st_BackupSaveQueueElt* entry : m_controller->Queue())
        finished += entry->state == KVSAVESTATE_ADDED ? 1 : 0;
    // Ids 1 to 9 have been dropped from the front: 60 - 9 = 51 finished entries, the oldest being
    // id 10. The waiting entries are not touched by this.
    EXPECT_EQ(finished, 51);
    EXPECT_EQ(m_controller->Queue().first()->id, 10u);

    // Positions 0 to 119 finished, then the end at position 120.
    m_controller->BackupEnded();
    Announce(130, 1000);
    // The states are set by hand because real ends would trim the queue on the way and never let
    // so many finished entries pile up.
    for (st_BackupSaveQueueElt* entry : m_controller->Queue())
        if (entry->id >= 1001 && entry->id <= 1120)
            entry->state = KVSAVESTATE_ADDED;
    const int before = m_controller->Queue().size();
    // The 51 old entries fill positions 0 to 50, so id 1001 is at 51 and id 1121 at 51 + 120 =
    // 171.
    ASSERT_EQ(m_controller->Queue().at(51 + 120)->id, 1121u);
    m_controller->StartUpload(1121);
    Shown();
    // Has to be read after the refresh that follows the start, or it would still be the start of
    // the earlier window.
    const int windowBefore = m_view->LogWindowStart();
    m_controller->EndUpload(1121, true, 1024);
    Shown();
    const int after = m_controller->Queue().size();
    // With this many finished entries, one end removes the single oldest entry and a further block
    // of ten.
    EXPECT_EQ(before - after, 1 + 10);
    // The window moves back by the block of ten, not by all 11 removed entries, and stops at 0.
    EXPECT_EQ(m_view->LogWindowStart(), qMax(0, windowBefore - 10));
}

TEST_F(BackupTab, TheTotalsUseTheRightWordAndACountOfZeroGreysCleanup)
{
    // A count of 0 also forces the size to 0, whatever size is passed. The text for 1 is looked up
    // through the translation, so it follows whatever plural form is loaded.
    const QList<std::tuple<ulong, quint64, QString, QString>> cases = {
        { 0, 5000, "0 files", SizeToString(0, 3) },
        { 1, 5000, QCoreApplication::translate("C_KVBackupSavePanel", "%n files", nullptr, 1), SizeToString(5000, 3) },
        { 2, 3ull << 30, "2 files", SizeToString(3ull << 30, 3) },
    };
    for (const auto& one : cases) {
        m_view->SetGlobalNumberAndSize(std::get<0>(one), std::get<1>(one));
        EXPECT_EQ(m_view->CountLabel()->text(), std::get<2>(one));
        EXPECT_EQ(m_view->SizeLabel()->text(), std::get<3>(one));
        EXPECT_EQ(m_view->CleanupButton()->isEnabled(), std::get<0>(one) != 0);
    }
    // Bookmarks are counted in the files tile: 10 + 4 = 14 entries and 1000 + 100 = 1100 bytes.
    m_view->SetNumberAndSize(KVCATEGORY_FILES, 1000, 10);
    m_view->SetNumberAndSize(KVCATEGORY_BOOKMARKS, 100, 4);
    EXPECT_EQ(m_view->TileFigures(KVCATEGORY_FILES), qMakePair(quint32(14), quint64(1100)));
    // A new figure replaces the category's earlier one and leaves the other category's share: 20 +
    // 4 = 24 and 2000 + 100 = 2100.
    m_view->SetNumberAndSize(KVCATEGORY_FILES, 2000, 20);
    EXPECT_EQ(m_view->TileFigures(KVCATEGORY_FILES), qMakePair(quint32(24), quint64(2100)));
    m_view->SetNumberAndSize(KVCATEGORY_VIDEOS, 9, 9);
    EXPECT_EQ(m_view->TileFigures(KVCATEGORY_VIDEOS), qMakePair(quint32(0), quint64(0))) << "no tile: ignored";
}

TEST_F(BackupTab, MiniLogNamesAreShortAndContactsKeepTheirPath)
{
    const QString longName = QString(40, 'n');
    // Local names lose their folders, with either kind of slash, and are cut to 31 characters plus
    // three dots. The entries under the other two roots lose only the leading slash or backslash.
    const QList<std::tuple<long, QString, QString>> cases = {
        { KVROOT_LOCAL, "/Users/me/" + longName, longName.left(31) + "..." },
        { KVROOT_LOCAL, "C:\\docs\\letter.txt", "letter.txt" },
        { KVROOT_LOCAL, "plain", "plain" },
        { 110200, "/Address Book/Jane Doe", "Address Book/Jane Doe" },
        { 110400, "\\Thunderbird/Bob", "Thunderbird/Bob" },
    };
    for (const auto& one : cases) {
        // A new window makes the added entry the only one, so it is found in row 0.
        Reopen();
        m_controller->AddDataToUpload(500, e_KVRoot(std::get<0>(one)), std::get<1>(one), 10);
        Shown();
        EXPECT_EQ(MiniName(0), std::get<2>(one)) << std::get<1>(one).toStdString();
    }
}

TEST_F(BackupTab, TheModeButtonSwitchesTilesAndLogAndAnAccountUpdateKeepsTheLogTitle)
{
    EXPECT_TRUE(m_view->IsTilesMode());
    EXPECT_EQ(m_view->Title()->text(), QString("Selected items for backup"));
    EXPECT_EQ(m_view->ShowLogButton()->text(), QString("Show log"));
    // The right column's height from the skin's layout values, 580 - 2 * (10 + 0) - 36 - 35 - 25 = 464:
    // the tiles take 464 - 80 and the log 464 - 86 below the 80-pixel header.
    EXPECT_EQ(m_view->TilesPanel()->geometry(), QRect(255, 85, 480, 384));
    EXPECT_EQ(m_view->LogPanel()->geometry(), QRect(255, 85, 480, 378));
    kvtest::SaveShot(*m_view, "backuptab_tiles_mode");
    QTest::mouseClick(m_view->ShowLogButton(), Qt::LeftButton);
    EXPECT_FALSE(m_view->IsTilesMode());
    EXPECT_EQ(m_view->Title()->text(), QString("Recently backuped items"));
    EXPECT_EQ(m_view->ShowLogButton()->text(), QString("Show panel"));
    EXPECT_TRUE(m_view->LogPanel()->isVisible());
    EXPECT_FALSE(m_view->TilesPanel()->isVisible());
    EXPECT_TRUE(m_view->ViewLogsLink()->isVisible());
    s_KVBackupInfo info;
    info.nbFiles = 12;
    info.used = 4096;
    // Arrives while the log is showing: the count has to change, but the title must not fall back
    // to that of the tiles.
    m_view->Update_BackupInfo(info);
    EXPECT_EQ(m_view->Title()->text(), QString("Recently backuped items"));
    EXPECT_EQ(m_view->CountLabel()->text(), QString("12 files"));
    QTest::mouseClick(m_view->ShowLogButton(), Qt::LeftButton);
    EXPECT_TRUE(m_view->IsTilesMode());
    EXPECT_FALSE(m_view->ViewLogsLink()->isVisible());
    EXPECT_EQ(m_view->Title()->text(), QString("Selected items for backup"));
}

TEST_F(BackupTab, TheGlobalAutomaticModeFollowsTheTable)
{
    // Position in the list is the category number, the value its expected mode as a number.
    // Switching on gives the categories different modes; switching off sets all five to 0.
    const QList<std::pair<bool, QList<int>>> cases = {
        { true, { 1, 1, 0, 2, 2 } },
        { false, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& one : cases) {
        m_controller->SetGlobalAutomaticMode(one.first);
        for (int category = 0; category < 5; ++category)
            EXPECT_EQ(int(m_controller->m_categoryConf.value(e_KVBackupCategory(category))->GetAutoManualMode()),
                one.second[category])
                << one.first << " " << category;
    }
}

TEST_F(BackupTab, OneBalloonPerProcessNamesTheNetworkAndNoneWhileAnUnlimitedPauseIsOn)
{
    struct s_Case {
        e_KVNetworkType type;
        bool unlimited;
        QString balloon;
    };
    const QList<s_Case> cases = {
        { KVNETTYPE_WIFI, false, "Backup started" },
        { KVNETTYPE_3G, false, "Backup started in 3G" },
        { KVNETTYPE_ROAMING, false, "Backup started in 3G Roaming" },
        { KVNETTYPE_WIFI, true, "" },
    };
    const QString app = m_centre->GetApplicationName();
    for (const s_Case& one : cases) {
        // The balloon comes once per controller, so each case needs its own, wired by hand with
        // the window's manager and category settings.
        C_KVBackupSavePanelBehavior controller;
        controller.m_manager = Manager();
        controller.m_categoryConf.insert(
            KVCATEGORY_DOCUMENTS, m_controller->m_categoryConf.value(KVCATEGORY_DOCUMENTS));
        for (int category = 1; category < 5; ++category)
            controller.m_categoryConf.insert(
                e_KVBackupCategory(category), m_controller->m_categoryConf.value(e_KVBackupCategory(category)));
        // Set on the window's controller, yet it reaches the local one too, because both maps hold
        // pointers to the same settings.
        m_controller->m_categoryConf.value(KVCATEGORY_DOCUMENTS)->SetAutoManualMode(KVSELECT_AUTOMATIC);
        m_centre->SetConf("unlimited_pause_active", one.unlimited ? "1" : "0");
        controller.NetworkTypeChangedSlot(one.type);
        // The main window keeps the balloons of earlier cases, so only those after this position
        // belong to this one.
        const int before = Main()->Balloons().size();
        Main()->timeout();
        controller.BackupStarted();
        controller.BackupEnded();
        Main()->timeout();
        // A second run on the same controller must not add another balloon, which is why the
        // expected list has a single entry.
        controller.BackupStarted();
        const QStringList shown = Main()->Balloons().mid(before);
        if (one.balloon.isEmpty())
            EXPECT_TRUE(shown.isEmpty()) << shown.join("|").toStdString();
        else
            EXPECT_EQ(shown, QStringList({ app + ": " + one.balloon })) << "once per controller";
    }
    m_centre->SetConf("unlimited_pause_active", "0");
}

TEST_F(BackupTab, TheSpaceBarShowsTheShareAndTheLinksOpenThroughTheOpener)
{
    EXPECT_TRUE(m_view->SpaceBar()->isHidden());
    m_view->UpdateStatusWithMaskedCategories(42.9f, 5ull << 30, 3ull << 30);
    EXPECT_TRUE(m_view->SpaceBar()->isVisible());
    // The share is cut down to a whole number, not rounded: 42.9 gives 42.
    EXPECT_EQ(m_view->SpaceBar()->GetValue(0), 42u);
    EXPECT_EQ(m_view->TotalValue()->text(), SizeToString(5ull << 30, 3));
    EXPECT_EQ(m_view->FreeValue()->text(), SizeToString(3ull << 30, 3));
    EXPECT_TRUE(m_view->GetMoreButton()->isVisible());
    kvtest::SaveShot(*m_view, "backuptab_space_bar");
    m_view->ShowStatusWithMaskedCategories(false);
    EXPECT_TRUE(m_view->SpaceBar()->isHidden());
    EXPECT_TRUE(m_view->GetMoreButton()->isHidden());

    // Has to exist before the clicks so that both openings land in its list, in click order.
    C_KVRecordingOpener opener;
    m_view->UpdateStatusWithMaskedCategories(10, 100, 90);
    QTest::mouseClick(m_view->GetMoreButton(), Qt::LeftButton);
    // The link to the logs is visible only in log mode, so the view is switched before the click.
    m_view->ShowLogClicked();
    QTest::mouseClick(m_view->ViewLogsLink(), Qt::LeftButton);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], m_centre->GetString("GETMORE_LINK"));
    const QString folder
        = m_centre->GetUserPath() + "Activity Logs/" + QDateTime::currentDateTime().toString("yyyy/yyyy-MM/");
    EXPECT_EQ(opener.opened[1], folder);
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "made before it is opened";
}

TEST_F(BackupTab, TheMobileWarningTakesItsLimitsFromTheSettingsAndALimitOfMinusOneSkipsIt)
{
    // Turns on both warnings and gives them short texts, so that the box shows exactly where each
    // limit was put: %1 is the size per file, %2 the size per 24 hours.
    kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini",
        R"([{"name": "SHOW_POPUP_ON_3G_DETECTION", "description": "", "value": true},
            {"name": "SHOW_POPUP_ON_3G_ROAMING_DETECTION", "description": "", "value": true}])");
    kvgui::WriteText(m_home.Path() + "/custom/All/All/translation.ini",
        R"([{"name": "IDTS_3G MODE BACKUP START MESSAGE", "description": "", "value": "Mobile: %1, then %2"},
            {"name": "IDTS_3G ROAMING MODE BACKUP START MESSAGE", "description": "", "value": "Abroad: %1, then %2"}])");
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    struct s_Case {
        e_KVNetworkType type;
        QString size;
        QString day;
        QString shown;
    };
    // A missing setting counts as 0 and still warns. A value of -1 in either setting is enough to
    // suppress the box, and Wi-Fi shows none whatever the limits are.
    const QList<s_Case> cases = {
        { KVNETTYPE_3G, "", "", "Mobile: " + SizeToString(0, 3) + ", then " + SizeToString(0, 3) },
        { KVNETTYPE_3G, "2048", "1048576", "Mobile: " + SizeToString(2048, 3) + ", then " + SizeToString(1048576, 3) },
        { KVNETTYPE_ROAMING, "4096", "8192", "Abroad: " + SizeToString(4096, 3) + ", then " + SizeToString(8192, 3) },
        { KVNETTYPE_ROAMING, "4096", "-1", "" },
        { KVNETTYPE_3G, "-1", "5", "" },
        { KVNETTYPE_WIFI, "1", "1", "" },
    };
    for (const s_Case& one : cases) {
        // The setting names end in 4 for roaming and 3 otherwise. The Wi-Fi case therefore fills
        // the 3G settings, which must have no effect on it.
        const QString suffix = one.type == KVNETTYPE_ROAMING ? "4" : "3";
        m_centre->SetConf("max_size_type" + suffix, one.size);
        m_centre->SetConf("max_24hours_size_type" + suffix, one.day);
        m_controller->NetworkTypeChangedSlot(one.type);
        EXPECT_EQ(m_controller->NetworkType(), one.type);
        // Set up before the call that opens the box, so that it can press the first button while
        // the box is open. When no box comes, Answered() stays false, which is what the cases with
        // an empty text expect.
        C_KVBoxAnswer answer([](QDialog* dialog) {
            auto* box = dynamic_cast<C_KVMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            kvtest::SaveShot(*box, "backuptab_mobile_warning");
            QTest::mouseClick(box->Buttons().first(), Qt::LeftButton);
        });
        m_controller->BackupPopupNetworkType();
        EXPECT_EQ(answer.Answered(), !one.shown.isEmpty()) << one.shown.toStdString();
        if (!one.shown.isEmpty()) {
            EXPECT_EQ(answer.Texts(), QStringList({ one.shown }));
        }
    }
    // The last case left the type at Wi-Fi, so that is the value the unknown number 7 must leave
    // in place.
    m_controller->NetworkTypeChangedSlot(e_KVNetworkType(7));
    EXPECT_EQ(m_controller->NetworkType(), KVNETTYPE_WIFI) << "an unknown type is ignored";
}

} // namespace
