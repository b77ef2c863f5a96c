// The Restore tab's list of restored items and the activity log files: names, line forms, the
// 50-line table and a run's file read back line by line.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVActivityLog.h"
#include "gui/backup/C_KVBackupRestoreLog.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QProgressBar>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QWidget>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// googletest finds PrintTo through the namespace of the argument's type. QString lives in the
// global one, so this must stay outside the unnamed namespace below, or a failed comparison would
// print the string in a generic form.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Gives the file's lines without their newlines. A file that cannot be opened gives one made-up
// line with its path, so the comparison fails and shows which file was absent.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    // Opened without QIODevice::Text, which could turn a carriage return and newline into a plain
    // newline and hide it from the check below.
    if (!file.open(QIODevice::ReadOnly))
        return { QStringLiteral("<missing ") + path + '>' };
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith('\n'));
    EXPECT_FALSE(bytes.contains('\r'));
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    // The text ends with a newline, so split() leaves an empty string behind: "a\nb\n" gives "a",
    // "b" and "", and the last one has to go.
    lines.removeLast();
    return lines;
}

// Holds a log on a bare panel with a clock the tests turn by hand. The clock lambda reads m_now on
// each call, so a test sets that member between two calls instead of waiting.
class RestoreLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVInstallWidgetsLayer());
        QDir().mkpath(m_user);
        m_centre = std::make_unique<C_KVGUICenter>();
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        m_panel.resize(480, 360);
        m_log = new C_KVBackupRestoreLog(&m_panel);
        m_log->Table()->setGeometry(0, 0, 480, 360);
        m_log->SetClock([this] { return m_now; });
    }

    // Column 3 shows either a progress bar set as the cell's widget or a plain item, and the
    // "bar:" prefix keeps the two apart. An empty result means no item or an item without text.
    QString Status(int row) const
    {
        if (auto* bar = qobject_cast<QProgressBar*>(m_log->Table()->cellWidget(row, 3)))
            return QStringLiteral("bar:") + bar->format();
        QTableWidgetItem* item = m_log->Table()->item(row, 3);
        return item ? item->text() : QString();
    }

    C_KVTempHome m_home;
    C_KVTestCentre m_access;
    // The order of these members matters: they are initialised from top to bottom, and m_user
    // needs m_home while m_folders needs m_user. They are destroyed in reverse, so the panel goes
    // before the centre.
    QString m_user = m_home.Path() + "/user/";
    kvgui::C_KVTestFolders m_folders { m_user };
    std::unique_ptr<C_KVGUICenter> m_centre;
    QWidget m_panel;
    C_KVBackupRestoreLog* m_log = nullptr;
    QDateTime m_now { QDate(2011, 9, 15), QTime(14, 5, 0) };
};

TEST(ActivityLogNames, FoldersFilesDatesAndDurations)
{
    const QDateTime sept15(QDate(2011, 9, 15), QTime(14, 5, 42));
    EXPECT_EQ(C_KVActivityLog::Folder("/u/", sept15), "/u/Activity Logs/2011/2011-09/");
    EXPECT_EQ(
        C_KVActivityLog::BackupFile("/u/", sept15), "/u/Activity Logs/2011/2011-09/Backup Activity 2011-09-15.log");
    EXPECT_EQ(
        C_KVActivityLog::RestoreFile("/u/", sept15), "/u/Activity Logs/2011/2011-09/Restore 2011-09-15 14h05.log");
    const QDateTime sept5(QDate(2011, 9, 5), QTime(14, 5));
    // The day is padded in a file name but not in a line: 5 September gives "2011-09-5" here and
    // "2011-09-05" below.
    EXPECT_EQ(C_KVActivityLog::LineDate(sept5), "2011-09-5 14:05");
    EXPECT_EQ(
        C_KVActivityLog::BackupFile("/u/", sept5), "/u/Activity Logs/2011/2011-09/Backup Activity 2011-09-05.log");

    // The short form drops leading units that are zero, the full form keeps all three. 3725
    // seconds are 3600 + 2 * 60 + 5, so 1h2m5s in both, while 60 gives 1m0s against 0h1m0s. A zero
    // after the first unit stays, as in 2h0m0s.
    const struct {
        qint64 seconds;
        const char* shortForm;
        const char* fullForm;
    } durations[] = { { 0, "0s", "0h0m0s" }, { 59, "59s", "0h0m59s" }, { 60, "1m0s", "0h1m0s" },
        { 3725, "1h2m5s", "1h2m5s" }, { 5, "5s", "0h0m5s" }, { 7200, "2h0m0s", "2h0m0s" } };
    for (const auto& d : durations) {
        EXPECT_EQ(C_KVActivityLog::Duration(d.seconds), d.shortForm) << d.seconds;
        EXPECT_EQ(C_KVActivityLog::FullDuration(d.seconds), d.fullForm) << d.seconds;
    }

    EXPECT_EQ(C_KVActivityLog::ItemLine(sept5, "Added", 3725, 2048, "Docs/a.txt"),
        "2011-09-5 14:05  =>  Added    Duration : 1h2m5s    File size = " + SizeToString(2048, 3)
            + "    File name = Docs/a.txt\n");
}

TEST(ActivityLogAppend, AppendsCreatesFoldersAndReportsFailure)
{
    C_KVTempHome home;
    const QString path = C_KVActivityLog::BackupFile(home.Path() + "/", QDateTime::currentDateTime());
    // The dated folders do not exist yet under the fresh home, so the order counts: the first call
    // is refused, the second makes them, and the third no longer needs the flag.
    EXPECT_FALSE(C_KVActivityLog::Append(path, "one\n", false)) << "no folder is made unless asked";
    EXPECT_TRUE(C_KVActivityLog::Append(path, "one\n", true));
    EXPECT_TRUE(C_KVActivityLog::Append(path, QString::fromUtf8("d\xc3\xa9j\xc3\xa0\n"), false));
    EXPECT_EQ(ReadLines(path), QStringList({ "one", QString::fromUtf8("d\xc3\xa9j\xc3\xa0") }));
    EXPECT_FALSE(C_KVActivityLog::Append(QString(), "x\n", true));
}

TEST(ActivityLogAppend, BackupLinesGoToTheFileOfTheirDay)
{
    C_KVTempHome home;
    const QString user = home.Path() + "/user/";
    // The two times are two minutes apart but on either side of a month's end. The time passed to
    // AppendToBackupLog decides the file, so the backup's end line lands in another folder than
    // its start line.
    const QDateTime lastOfMonth(QDate(2011, 9, 30), QTime(23, 59));
    const QDateTime firstOfNext(QDate(2011, 10, 1), QTime(0, 1));
    kvgui::WriteText(user + "Activity Logs/StateLog.txt", "engine\n");
    ASSERT_TRUE(C_KVActivityLog::AppendToBackupLog(user, lastOfMonth, C_KVActivityLog::BackupStartLine(lastOfMonth)));
    ASSERT_TRUE(C_KVActivityLog::AppendToBackupLog(
        user, lastOfMonth, C_KVActivityLog::ItemLine(lastOfMonth, "Added", 3725, 10, "a.txt")));
    ASSERT_TRUE(
        C_KVActivityLog::AppendToBackupLog(user, firstOfNext, C_KVActivityLog::BackupEndLine(firstOfNext, true)));
    EXPECT_EQ(ReadLines(user + "Activity Logs/2011/2011-09/Backup Activity 2011-09-30.log"),
        QStringList({ "2011-09-30 23:59 : Backup started",
            "2011-09-30 23:59  =>  Added    Duration : 1h2m5s    File size = " + SizeToString(10, 3)
                + "    File name = a.txt" }));
    EXPECT_EQ(ReadLines(user + "Activity Logs/2011/2011-10/Backup Activity 2011-10-01.log"),
        QStringList({ "2011-10-01 00:01 : Backup canceled" }));
    EXPECT_EQ(C_KVActivityLog::BackupEndLine(firstOfNext, false), "2011-10-01 00:01 : Backup ended\n");
    EXPECT_TRUE(QFile::exists(user + "Activity Logs/StateLog.txt"));
}

TEST_F(RestoreLogTest, KeepsFiftyLinesNewestOnTopWithoutOneLeadingSlash)
{
    // Sixty lines go into a table of fifty, so f0 to f9 drop out and f10 to f59 stay. The clock
    // moves before each line, which leaves m_now at the newest line's time.
    for (int i = 0; i < 60; ++i) {
        m_now = m_now.addSecs(1);
        // The remainder is 2 for 59 and 1 for 58, so row 0 gets a bar and row 1 an empty status.
        const e_KVBackupRestoreState state = i % 3 == 2 ? KVRESTORESTATE_DOWNLOADING : KVRESTORESTATE_RESTORED;
        m_log->AddLogLine(QStringLiteral("/Docs/f%1.txt").arg(i), 1000 + i, state, 7);
    }
    QTableWidget* table = m_log->Table();
    ASSERT_EQ(table->rowCount(), C_KVBackupRestoreLog::kMaxLines);
    ASSERT_EQ(m_log->Entries().size(), C_KVBackupRestoreLog::kMaxLines);
    EXPECT_EQ(table->item(0, 0)->text(), "Docs/f59.txt");
    EXPECT_EQ(table->item(49, 0)->text(), "Docs/f10.txt");
    // Entries and rows run in opposite directions: the entries hold the oldest line first, the
    // table shows the newest on top. With fifty lines, entry 0 is row 49.
    EXPECT_EQ(m_log->Entries().first().name, "Docs/f10.txt");
    EXPECT_EQ(table->item(0, 2)->text(), SizeToString(1059, 3));
    EXPECT_EQ(table->item(0, 1)->text(), C_KVActivityLog::LineDate(m_now));
    EXPECT_EQ(table->rowHeight(30), 17);
    EXPECT_EQ(Status(0), "bar:Downloading...") << "f59 came in state 0";
    EXPECT_EQ(Status(1), "") << "another state leaves the status cell empty";

    // The index counts entries, not rows: 0 takes away the oldest line, f10, from the bottom of
    // the table and leaves f11 there.
    m_log->EraseLogLine(0);
    EXPECT_EQ(table->rowCount(), 49);
    EXPECT_EQ(table->item(48, 0)->text(), "Docs/f11.txt");
    m_log->EraseLogLine(-1);
    m_log->EraseLogLine(49);
    EXPECT_EQ(table->rowCount(), 49);

    m_log->AddLogLine("//twice", 1, KVRESTORESTATE_RESTORED, 0);
    EXPECT_EQ(table->item(0, 0)->text(), "/twice");

    // The skin's normal font at 8 points, bold while new, for every cell.
    const QFont font = table->item(0, 0)->font();
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_TRUE(font.bold());
    EXPECT_EQ(font.family(), m_centre->GetFont("IDFONT_KVFONT_NORMAL").font.family());
    EXPECT_NE(font.family(), "Helvetica");
    EXPECT_TRUE(kvtest::SaveShot(m_panel, "restorelog_fifty_lines"));
}

TEST_F(RestoreLogTest, CurrentBarFollowsTheNewestLine)
{
    m_log->AddLogLine("empty", 0, KVRESTORESTATE_DOWNLOADING, 1);
    m_log->SetCurrentProgressBar(500);
    ASSERT_NE(m_log->CurrentProgressBar(), nullptr);
    EXPECT_EQ(m_log->CurrentProgressBar()->value(), 0) << "a size of 0 gives 0";
    m_log->AddLogLine("big", 1000, KVRESTORESTATE_DOWNLOADING, 1);
    m_log->SetCurrentProgressBar(333);
    EXPECT_EQ(m_log->CurrentProgressBar()->value(), 33);
    EXPECT_EQ(
        m_log->CurrentProgressBar()->palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::black));
    // A line that arrives already restored brings no bar, so the one of "big" stays current. The
    // percentage now uses the newest line's size: 5 of 10 is 50, where 5 of 1000 would have given
    // 0.
    m_log->AddLogLine("done", 10, KVRESTORESTATE_RESTORED, 1);
    m_log->SetCurrentProgressBar(5);
    EXPECT_EQ(m_log->CurrentProgressBar()->value(), 50) << "the newest line's size, the current bar";
}

// A long path keeps its file name on its one-line row, and the bar's text fits its cell.
TEST_F(RestoreLogTest, ALongNameShowsItsFileNameAndTheBarTextFits)
{
    const QString name = "/tmp/a-long-folder-name-of-the-test-run-AbCdEf/Tree/sub/report.txt";
    m_log->AddLogLine(name, 1000, KVRESTORESTATE_DOWNLOADING, 1);
    m_panel.show();
    QTableWidget* table = m_log->Table();
    const QStyleOptionViewItem option = [&] {
        QStyleOptionViewItem o;
        o.initFrom(table);
        o.font = table->item(0, 0)->font();
        o.textElideMode = table->textElideMode();
        o.features = table->wordWrap() ? QStyleOptionViewItem::WrapText : QStyleOptionViewItem::None;
        return o;
    }();
    EXPECT_FALSE(option.features & QStyleOptionViewItem::WrapText);
    // The table drops the leading slash, hence mid(1). At 182 pixels the name has to keep its end,
    // so an elide mode that cuts on the right would fail here.
    const QString shown = QFontMetrics(option.font).elidedText(name.mid(1), option.textElideMode, 190 - 8);
    EXPECT_TRUE(shown.endsWith("report.txt")) << shown.toStdString();
    QProgressBar* bar = m_log->CurrentProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(QFontMetrics(bar->font()).horizontalAdvance(bar->format()), table->columnWidth(3));
    EXPECT_TRUE(kvtest::SaveShot(m_panel, "restorelog_long_name"));
}

TEST_F(RestoreLogTest, EndsTheNewestDownloadingLineOfAName)
{
    m_log->InitRestoreLogFile(m_user);
    m_log->AddLogLine("/a", 100, KVRESTORESTATE_DOWNLOADING, 3);
    m_log->AddLogLine("/a", 200, KVRESTORESTATE_DOWNLOADING, 3);
    m_log->ChgLogLineState("/a", KVRESTORESTATE_RESTORED, true, true);
    ASSERT_EQ(m_log->Entries().size(), 2);
    EXPECT_EQ(m_log->Entries().at(1).state, KVRESTORESTATE_RESTORED);
    EXPECT_EQ(m_log->Entries().at(0).state, KVRESTORESTATE_DOWNLOADING);
    EXPECT_EQ(m_log->CurrentProgressBar(), nullptr) << "the state change deletes the bar";

    // The later line has ended: the earlier one, still downloading, is the one that ends now.
    m_log->ChgLogLineState("a", KVRESTORESTATE_PRESENT, true, true);
    EXPECT_EQ(m_log->Entries().at(0).state, KVRESTORESTATE_PRESENT);
    // Entry 0 is the older of two lines, so it stands in row 1. Its font was bold while new and is
    // plain once it has ended.
    EXPECT_EQ(Status(1), "Already present");
    EXPECT_FALSE(m_log->Table()->item(1, 0)->font().bold());

    const QStringList before = ReadLines(m_log->LogFilePath());
    m_log->ChgLogLineState("a", KVRESTORESTATE_ERROR, true, true);
    m_log->ChgLogLineState("nobody", KVRESTORESTATE_ERROR, true, true);
    EXPECT_EQ(ReadLines(m_log->LogFilePath()), before) << "no line is left downloading: nothing changes";
    EXPECT_EQ(m_log->GetFilesInErrorLog(), 0);
    ASSERT_EQ(m_log->PresentItems().size(), 1);
    EXPECT_EQ(m_log->GetFileSizeSkippedInLog(), 100u);

    // Without the row update the line leaves the table and the entries.
    m_log->AddLogLine("b", 5, KVRESTORESTATE_DOWNLOADING, 1);
    m_log->ChgLogLineState("b", KVRESTORESTATE_ERROR, false, false);
    EXPECT_EQ(m_log->Entries().size(), 2);
    EXPECT_EQ(m_log->Table()->rowCount(), 2);
    // The error still counts although its line is gone, so the counters cannot be worked out from
    // the entries.
    EXPECT_EQ(m_log->GetFilesInErrorLog(), 1);

    m_log->InitRestoreLogFile(m_user);
    EXPECT_EQ(m_log->GetFilesInErrorLog(), 0);
    EXPECT_EQ(m_log->GetFileSizeInErrorLog(), 0u);
    EXPECT_EQ(m_log->GetFileSizeSkippedInLog(), 0u);
    EXPECT_EQ(m_log->Table()->rowCount(), 2) << "the lines stay across runs";
}

TEST_F(RestoreLogTest, ARunsFileReadBackLineByLine)
{
    const QString logs = m_user + "Activity Logs/";
    kvgui::WriteText(logs + "StateLog.txt", "engine state\n");
    m_log->InitRestoreLogFile(m_user);
    EXPECT_EQ(m_log->LogFilePath(), logs + "2011/2011-09/Restore 2011-09-15 14h05.log");
    m_log->AddFirstLogLine();
    m_log->AddFirstLogLine();

    const QString name = QString::fromUtf8("Photos/\xc3\xa9t\xc3\xa9.jpg");
    // Each row gives the state a line ends in, its size and the seconds from its start to its end.
    // The clock moves by that much between the two calls, so the seconds turn up as the line's
    // duration.
    const struct {
        e_KVBackupRestoreState end;
        quint64 size;
        int seconds;
    } items[] = { { KVRESTORESTATE_RESTORED, 2048, 3725 }, { KVRESTORESTATE_PRESENT, 10, 59 },
        { KVRESTORESTATE_ERROR, 300, 0 }, { KVRESTORESTATE_ERROR, 400, 60 } };
    QStringList expected { "2011-09-15 14:05 : Recovery started" };
    int i = 0;
    for (const auto& item : items) {
        // The index goes into the name before it is raised, so the names end in 0 to 3 and i is 4
        // while the last item is handled.
        const QString itemName = name + QString::number(i++);
        m_log->AddLogLine('/' + itemName, item.size, KVRESTORESTATE_DOWNLOADING, 2);
        m_now = m_now.addSecs(item.seconds);
        // The stop is set before the last error but after the one ahead of it, so the same end
        // state reads "Transfer error" once and "User canceled" once.
        if (i == 4)
            m_log->SetUserStopped(true);
        m_log->ChgLogLineState('/' + itemName, item.end, true, true);
        const QString state = i == 4 ? "User canceled" : m_log->StatusText(item.end);
        expected << C_KVActivityLog::ItemLine(m_now, state, item.seconds, item.size, itemName).chopped(1);
    }
    EXPECT_EQ(Status(0), "User canceled") << "an error after a user stop";
    EXPECT_EQ(Status(1), "Transfer error");
    EXPECT_EQ(m_log->GetFilesInErrorLog(), 2);
    EXPECT_EQ(m_log->GetFileSizeInErrorLog(), 700u);
    EXPECT_EQ(m_log->FailedItems().last().endTime, C_KVActivityLog::LineDate(m_now));

    // The four items took 3725 + 59 + 0 + 60 = 3844 seconds. Five more make 3849, which is 1h4m9s
    // and puts the clock at 15:09:09.
    m_now = QDateTime(QDate(2011, 9, 15), QTime(14, 5, 0)).addSecs(3844 + 5);
    m_log->AddLastLogLine(true);
    m_log->EndRestoreLogFile();
    expected << "2011-09-15 15:09 : Recovery canceled"
             << "2011-09-15 15:09 => Restoration ended. Duration : 1h4m9s";
    EXPECT_EQ(ReadLines(m_log->LogFilePath()), expected);
    EXPECT_EQ(m_log->Table()->item(0, 0)->text(), "Recovery canceled") << "the end is an information line too";
    EXPECT_EQ(m_log->Entries().last().state, KVRESTORESTATE_INFO);
    EXPECT_EQ(m_log->Entries().last().size, 0u);

    // A run of five seconds, and the next run's start line is written again.
    m_now = QDateTime(QDate(2011, 9, 15), QTime(16, 0, 0));
    m_log->InitRestoreLogFile(m_user);
    m_log->AddFirstLogLine();
    m_now = m_now.addSecs(5);
    m_log->AddLastLogLine(false);
    m_log->EndRestoreLogFile();
    EXPECT_EQ(ReadLines(m_log->LogFilePath()),
        QStringList({ "2011-09-15 16:00 : Recovery started", "2011-09-15 16:00 : Recovery ended",
            "2011-09-15 16:00 => Restoration ended. Duration : 0h0m5s" }));
    EXPECT_TRUE(QFile::exists(logs + "StateLog.txt"));
    EXPECT_EQ(QDir(logs + "2011/2011-09").entryList(QDir::Files).size(), 2);
    EXPECT_TRUE(kvtest::SaveShot(m_panel, "restorelog_run"));
}

} // namespace
