// The Restore tab's stop question and end report, from tables of figures, answered by clicks.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupRestoreCancelDlg.h"
#include "gui/backup/C_KVBackupRestoreFinishedDlg.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/KVWidgetsLayer.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVTestCentre.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Opens the restore stop question and the end report with chosen figures, then checks their row
// texts, their exec results and the paths passed to the link opener. The fixture loads the en_GB
// texts that the comparisons rely on and installs an opener that records paths. Line formats the
// expected figures, and dialogs run with exec are answered by a callback registered beforehand,
// since exec blocks. PrintTo makes failed QString checks readable; it stays in the global
// namespace, where QString lives, so that GoogleTest finds it by argument lookup.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

constexpr quint64 kMB = 1024 * 1024;

class RestoreDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(KVInstallWidgetsLayer());
        QDir().mkpath(m_user);
        m_centre = std::make_unique<C_KVGUICenter>();
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        // Keeps the opener that was in place so that TearDown can put it back.
        m_previous = SetLinkOpener(&m_opener);
    }
    // Must run before the fixture's members go, or the global opener would point to a destroyed
    // m_opener.
    void TearDown() override { SetLinkOpener(m_previous); }

    C_KVTempHome m_home;
    C_KVTestCentre m_access;
    // Members are initialised in declaration order: this path needs m_home, and m_folders below
    // needs this path, so the three must keep their order.
    QString m_user = m_home.Path() + "/user/";
    kvgui::C_KVTestFolders m_folders { m_user };
    std::unique_ptr<C_KVGUICenter> m_centre;
    kvtest::C_KVRecordingOpener m_opener;
    I_KVLinkOpener* m_previous = nullptr;
};

// The wording has no singular, so a count of 1 also gives "1 items, " before the size.
QString Line(qint64 count, quint64 size)
{
    return QString::number(count) + " items, " + SizeToString(size, 3);
}

TEST_F(RestoreDialogsTest, StopDialogShowsRestoredAsDoneLessErrorsAndPresent)
{
    // Restored is done less errors less present. In the mixed row 20 - 3 - 2 leaves 15 items, and
    // 2 MB less 1/2 MB less 1/4 MB leaves 1 1/4 MB. In the wrap row 1 - 2 and 10 - 100 both have
    // to show as 0, although the sizes are unsigned.
    const struct {
        const char* shot;
        int doneNb;
        quint64 doneSize;
        int errorNb;
        quint64 errorSize;
        int presentNb;
        quint64 presentSize;
        QString restored;
        bool presentRow;
        bool errorRow;
    } cases[] = {
        { "restore_stopdlg_mixed", 20, 2 * kMB, 3, kMB / 2, 2, kMB / 4, Line(15, kMB + kMB / 4), true, true },
        { "restore_stopdlg_clean", 4, 4000, 0, 0, 0, 0, Line(4, 4000), false, false },
        // Figures that do not hold the failed ones never wrap below 0.
        { "restore_stopdlg_wrap", 1, 10, 2, 100, 0, 0, Line(0, 0), false, true },
    };
    for (const auto& c : cases) {
        // Mind the argument order: the done and remaining figures go size first, then count, while
        // errors and present go count first, then size. Swapped values would still compile.
        C_KVBackupRestoreCancelDlg dialog(nullptr, nullptr, c.doneSize, c.doneNb, 3 * kMB, 7, c.errorNb, c.errorSize,
            c.presentNb, c.presentSize, "/log.log");
        EXPECT_EQ(dialog.size(), QSize(500, 290));
        EXPECT_EQ(dialog.windowTitle(), "Cancel Restore");
        EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(dialog.RestoredValue()->text(), c.restored) << c.shot;
        EXPECT_EQ(dialog.RemainingValue()->text(), Line(7, 3 * kMB));
        EXPECT_EQ(dialog.PresentLabel()->text(), c.presentRow ? "Already present:" : "") << c.shot;
        EXPECT_EQ(dialog.PresentValue()->text(), c.presentRow ? Line(c.presentNb, c.presentSize) : "");
        EXPECT_EQ(dialog.ErrorLabel()->text(), c.errorRow ? "Errors:" : "") << c.shot;
        EXPECT_EQ(dialog.ErrorValue()->text(), c.errorRow ? Line(c.errorNb, c.errorSize) : "");
        dialog.show();
        EXPECT_TRUE(kvtest::SaveShot(dialog, c.shot));
    }
}

TEST_F(RestoreDialogsTest, StopDialogUpdatesWhileOpenAndKeepsARowOnceShown)
{
    C_KVBackupRestoreCancelDlg dialog(nullptr, nullptr, 100, 1, 900, 9, 0, 0, 0, 0, "/log.log");
    EXPECT_EQ(dialog.ErrorLabel()->text(), "");
    dialog.UpdateData(500, 5, 500, 5, 1, 50, 0, 0);
    // 5 done less 1 failed gives 4 items, and 500 less 50 gives 450 bytes.
    EXPECT_EQ(dialog.RestoredValue()->text(), Line(4, 450));
    EXPECT_EQ(dialog.RemainingValue()->text(), Line(5, 500));
    EXPECT_EQ(dialog.ErrorLabel()->text(), "Errors:");
    EXPECT_EQ(dialog.ErrorValue()->text(), Line(1, 50));
    EXPECT_EQ(dialog.PresentLabel()->text(), "");
    // With no errors reported any more, the row keeps its earlier text instead of going blank or
    // showing zero.
    dialog.UpdateData(600, 6, 400, 4, 0, 0, 0, 0);
    EXPECT_EQ(dialog.ErrorValue()->text(), Line(1, 50)) << "a row once shown is not cleared";
}

TEST_F(RestoreDialogsTest, StopDialogAnswersByButtonOrEscapeAndOpensTheLog)
{
    // The numbers are the results of exec; Escape gives 0, the usual result of a rejected QDialog.
    const struct {
        const char* what;
        int expected;
    } answers[] = { { "stop", 1 }, { "continue", 2 }, { "escape", 0 } };
    for (const auto& a : answers) {
        C_KVBackupRestoreCancelDlg dialog(nullptr, nullptr, 10, 1, 10, 1, 0, 0, 0, 0, m_user + "Restore x.log");
        const QString what = a.what;
        kvtest::WhenShown(dialog, [&dialog, what] {
            // The log link is clicked before the answer, which also shows that opening the log
            // does not end the dialog.
            QTest::mouseClick(dialog.ViewLink(), Qt::LeftButton);
            if (what == "stop")
                QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
            else if (what == "continue")
                QTest::mouseClick(dialog.ContinueButton(), Qt::LeftButton);
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(dialog.exec(), a.expected) << a.what;
    }
    // The opener is not cleared between rounds, so one path per round adds up to three.
    EXPECT_EQ(
        m_opener.opened, QStringList({ m_user + "Restore x.log", m_user + "Restore x.log", m_user + "Restore x.log" }));
}

TEST_F(RestoreDialogsTest, ReportHeadingsFiguresAndLinks)
{
    // Cancelling decides the heading before errors do: the last row has 4 errors and still reads
    // "Restore canceled".
    const struct {
        const char* shot;
        bool cancelled;
        int errorNb;
        int presentNb;
        QString folder;
        const char* heading;
    } cases[] = {
        { "restore_report_completed", false, 0, 0, "", "Restore completed" },
        { "restore_report_partial", false, 1, 2, "/tmp/dest", "Restore partially completed" },
        { "restore_report_canceled", true, 0, 0, "/tmp/dest", "Restore canceled" },
        { "restore_report_canceled_errors", true, 4, 0, "", "Restore canceled" },
    };
    for (const auto& c : cases) {
        C_KVBackupRestoreFinishedDlg dialog(nullptr, nullptr, 10 * kMB, 10, c.errorNb, c.errorNb ? kMB : 0, c.presentNb,
            c.presentNb ? kMB : 0, c.folder, "/logs/r.log", c.cancelled);
        EXPECT_EQ(dialog.windowTitle(), c.heading) << c.shot;
        EXPECT_EQ(dialog.TitleLabel()->text(), c.heading);
        EXPECT_EQ(dialog.size(), QSize(500, 290));
        // In the partial row errors and present files take 1 MB each, so 10 - 1 - 2 leaves 7 items
        // and 10 MB - 2 MB leaves 8 MB.
        const quint64 taken = (c.errorNb ? kMB : 0) + (c.presentNb ? kMB : 0);
        EXPECT_EQ(dialog.RestoredValue()->text(), Line(10 - c.errorNb - c.presentNb, 10 * kMB - taken)) << c.shot;
        EXPECT_EQ(dialog.ErrorLabel()->text(), c.errorNb ? "Errors:" : "");
        EXPECT_EQ(dialog.PresentLabel()->text(), c.presentNb ? "Already present:" : "");

        m_opener.opened.clear();
        kvtest::WhenShown(dialog, [&dialog] {
            QTest::mouseClick(dialog.ViewLink(), Qt::LeftButton);
            // The folder link is clicked only when it is shown; the report without a folder hides
            // it.
            if (dialog.ShowFilesLink()->isVisible())
                QTest::mouseClick(dialog.ShowFilesLink(), Qt::LeftButton);
            EXPECT_TRUE(kvtest::SaveShot(dialog, dialog.objectName()));
            QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        });
        // The callback reads this name for its screenshot once the dialog is shown, so it has to
        // be set before exec.
        dialog.setObjectName(c.shot);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        // Uses isHidden because the dialog has closed by now: isVisible would be false for the
        // link in every row, while isHidden still tells whether the link itself was hidden.
        EXPECT_EQ(dialog.ShowFilesLink()->isHidden(), c.folder.isEmpty()) << "only View log file without a folder";
        EXPECT_EQ(dialog.ShowFilesLink()->isEnabled(), !c.folder.isEmpty());
        // The order matches the clicks: the log first, then the folder if there is one.
        QStringList expected { "/logs/r.log" };
        if (!c.folder.isEmpty())
            expected << c.folder;
        EXPECT_EQ(m_opener.opened, expected) << c.shot;
    }
}

} // namespace
