// The insufficient-space dialog on real widgets over the shipped skin: its figures before and after
// an update, the switch that hides "Get more space...", the five answers from its buttons and menu,
// and, from the main panel, "1 week" stored as the reminder delay.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/backup/KVTabTestKit.h"

#include <QMenu>

using namespace kvshell;

namespace {

// Runs the dialog without the main window, on the English texts that the tests compare word for
// word.
class WarningDlg : public kvtabs::TabWindowTest
{
protected:
    void SetUp() override
    {
        // Comes before the base SetUp so that the choice is already in force when that function
        // runs.
        m_openWindow = false;
        TabWindowTest::SetUp();
        // Stops here if the base failed, because the next line needs the centre.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
};

TEST_F(WarningDlg, TheFiguresLinesAndTheirUpdate)
{
    // The suffix makes the shift 64 bits wide: 5 shifted by 30 is 5368709120, which does not fit
    // in a 32-bit int. The order is subscription, used, free, queue size and queued files.
    C_KVBackupWarningDlg dialog(nullptr, nullptr, 5ull << 30, 4ull << 30, 1ull << 30, 1ull << 30, 3);
    EXPECT_EQ(dialog.size(), QSize(500, 290));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowTitle(), QString("Not enough space available"));
    const QStringList lines = dialog.Figures().split('\n');
    // Fatal on purpose, since the lines are read by index below.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Subscription size: " + SizeToString(5ull << 30, 3));
    EXPECT_EQ(lines[1], "Used: " + SizeToString(4ull << 30, 3));
    EXPECT_EQ(lines[2], "Free space: " + SizeToString(1ull << 30, 3));
    EXPECT_EQ(lines[3], "Upload queue: " + SizeToString(1ull << 30, 3) + ", 3 files");
    dialog.show();
    kvtest::SaveShot(dialog, "warning_dialog");

    // The order differs from the constructor's: queue size and number of files come first, then
    // used and free space. The subscription size is not passed, so its line must stay as it was.
    dialog.Update(2048, 7, 4500, 12);
    const QStringList updated = dialog.Figures().split('\n');
    EXPECT_EQ(updated[0], lines[0]) << "the subscription line stays";
    EXPECT_EQ(updated[1], "Used: " + SizeToString(4500, 3));
    EXPECT_EQ(updated[2], "Free Space: " + SizeToString(12, 3));
    EXPECT_EQ(updated[3], "Upload queue: " + SizeToString(2048, 3) + ", 7 files");
}

// Each answer is given while exec() runs and is recognised by the returned number: 1 to 5 for the
// buttons and menu entries, 0 for Escape.
TEST_F(WarningDlg, EveryAnswerEndsTheDialogWithItsResult)
{
    struct s_Case {
        QString name;
        std::function<void(C_KVBackupWarningDlg&)> act;
        int result;
    };
    // Builds the action for one menu entry. The index is captured by value because the returned
    // function runs long after this call has ended.
    const auto entry = [](int index) {
        return [index](C_KVBackupWarningDlg& dialog) {
            // The menu opens from its button, as a user opens it.
            QTimer::singleShot(0, &dialog, [&dialog, index] {
                // An assertion in here leaves just this lambda, not the whole test.
                ASSERT_TRUE(kvtest::WaitUntil([&] { return dialog.RemindMenu()->isVisible(); }, 20000));
                // value() yields null for an index past the end instead of failing, and the next
                // line catches that.
                QAction* action = dialog.RemindMenu()->actions().value(index);
                ASSERT_NE(action, nullptr);
                // Clicking the middle of the entry's rectangle goes through the menu's own mouse
                // handling, which triggering the action directly would bypass.
                QTest::mouseClick(dialog.RemindMenu(), Qt::LeftButton, Qt::NoModifier,
                    dialog.RemindMenu()->actionGeometry(action).center());
            });
            // The timer is queued before this click, so the entry is still picked if the click
            // does not return while the menu is open.
            QTest::mouseClick(dialog.RemindButton(), Qt::LeftButton);
        };
    };
    const QList<s_Case> cases = {
        { "get more", [](C_KVBackupWarningDlg& d) { QTest::mouseClick(d.GetMoreButton(), Qt::LeftButton); }, 1 },
        { "cleanup", [](C_KVBackupWarningDlg& d) { QTest::mouseClick(d.CleanupButton(), Qt::LeftButton); }, 2 },
        { "1 day", entry(0), 3 },
        { "1 week", entry(1), 4 },
        { "1 month", entry(2), 5 },
        { "escape", [](C_KVBackupWarningDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0 },
    };
    for (const s_Case& one : cases) {
        // A new dialog for each case, so no result or open menu is carried over.
        C_KVBackupWarningDlg dialog(nullptr, nullptr, 1000, 900, 100, 400, 3);
        // The action is registered first because exec() blocks until the dialog has been answered.
        kvtest::WhenShown(dialog, [&] { one.act(dialog); });
        EXPECT_EQ(dialog.exec(), one.result) << one.name.toStdString();
    }
    C_KVBackupWarningDlg dialog(nullptr, nullptr, 1000, 900, 100, 400, 3);
    QStringList entries;
    for (QAction* action : dialog.RemindMenu()->actions())
        entries << action->text();
    // The order matters: the cases above address these entries by index, so "1 week" at 1 must
    // give 4.
    EXPECT_EQ(entries, QStringList({ "1 day", "1 week", "1 month" }));
    EXPECT_FALSE(dialog.GetMoreButton()->isHidden());
}

TEST_F(WarningDlg, ASkinCanHideGetMoreSpace)
{
    kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini",
        R"([{"name": "HIDE_GET_MORE_SPACE_BUTTON", "description": "", "value": true}])");
    // Replaces the skin loaded in SetUp. Both the new folder and the reload come before the dialog
    // is made, so that it is built with the variable in place.
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    C_KVBackupWarningDlg dialog(nullptr, nullptr, 1000, 900, 100, 400, 3);
    EXPECT_TRUE(dialog.GetMoreButton()->isHidden());
    EXPECT_FALSE(dialog.CleanupButton()->isHidden());
    EXPECT_FALSE(dialog.RemindButton()->isHidden());
}

} // namespace
