// The main panel's status half on a real window: the activity text and its way back, the pause
// display and its countdown, tray balloons, the quota pie, and the insufficient-space warning with
// its reminders on a clock the test moves.
#include "foundation/KVStringUtils.h"
#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/widgets/C_KVPie.h"
#include "tests/gui/shell/KVRecordingOpener.h"
#include "tests/gui/shell/KVShellTestKit.h"

#include <QLabel>
#include <QMenu>

#include <limits>

using namespace kvshell;

namespace {

// Fixture for the status tests: the base class opens the real window, and the panel reads its time
// from m_now, so a test makes a reminder due by moving that field instead of waiting.
class MainPanelStatus : public ShellOpenWindowTest
{
protected:
    void SetUp() override
    {
        ShellOpenWindowTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for here before Main() is used.
        if (HasFatalFailure())
            return;
        // The lambda reads m_now at each call, so a later change to the field takes effect without
        // setting the clock again.
        Main()->SetClock([this] { return m_now; });
    }
    C_KVBackupMainPanelBehavior* Controller() const
    {
        // The cast is unchecked: it relies on the behavior registered under KVGUITYPE_MAIN being
        // of this class.
        return static_cast<C_KVBackupMainPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_MAIN));
    }
    // Runs the check with the dialog answered by the step (or unanswered without one).
    bool Check(quint64 quota, quint64 used, quint64 free, quint64 pending, const std::function<void(QDialog*)>& step,
        bool* shown)
    {
        // Armed before the check, because the warning runs modally inside that call and nothing
        // after it executes until the dialog ends.
        C_KVBoxAnswer answer(step);
        const bool insufficient = Main()->CheckStatusInsufficientSpace(quota, used, free, pending, 2);
        *shown = answer.Answered();
        return insufficient;
    }
    // Turns a dialog result into the user action that gives it: 0 closes the dialog, 1 and 2 press
    // its two buttons, and 3 to 5 pick a reminder from the menu. Result 4, for example, triggers
    // the menu action at index 1. Numbers above 5 have no entry.
    static std::function<void(QDialog*)> Choose(int result)
    {
        return [result](QDialog* dialog) {
            auto* warning = dynamic_cast<C_KVBackupWarningDlg*>(dialog);
            ASSERT_NE(warning, nullptr);
            if (result == 0)
                warning->reject();
            else if (result == 1)
                QTest::mouseClick(warning->GetMoreButton(), Qt::LeftButton);
            else if (result == 2)
                QTest::mouseClick(warning->CleanupButton(), Qt::LeftButton);
            else
                warning->RemindMenu()->actions().at(result - 3)->trigger();
        };
    }

    // The starting moment; the schedule test expects it back in the settings as "2026-03-04
    // 10:00:00".
    QDateTime m_now { QDate(2026, 3, 4), QTime(10, 0, 0) };
};

TEST_F(MainPanelStatus, TheActivityTextGoesBackToTheTextThatWasReplaced)
{
    C_KVActivityLabel label(nullptr);
    label.Init();
    EXPECT_EQ(label.text(), QString("Analysing files"));
    label.SetPrevText();
    EXPECT_EQ(label.text(), QString("Analysing files")) << "nothing to go back to yet";
    label.SetCurText("A");
    label.SetCurText("B");
    // B replaced A, so going back gives A. Then C replaces that A, and the next way back leads to
    // A once more, not to B.
    label.SetPrevText();
    EXPECT_EQ(label.text(), QString("A"));
    label.SetCurText("C");
    EXPECT_EQ(label.text(), QString("C"));
    label.SetPrevText();
    EXPECT_EQ(label.text(), QString("A"));
    label.SetCurText("A");
    EXPECT_EQ(label.PrevText(), QString("A")) << "the text already shown changes nothing";
    // The label takes its font from role 39, compared by family and size only.
    EXPECT_EQ(label.font().family(), m_gui->GetFont(39).textFont().family());
    EXPECT_EQ(label.font().pointSize(), m_gui->GetFont(39).textFont().pointSize());
}

TEST_F(MainPanelStatus, APauseShowsPausedUnlessTheConnectionHoldsTheFooter)
{
    m_gui->m_started = true;
    Main()->SetFooterLabelText("Backing up");
    Main()->SetGUItoPause(true);
    EXPECT_EQ(Main()->FooterText(), QString("Paused"));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds; from one hour upwards the seconds are left
    // out.
    Main()->ResumeIn(3725);
    EXPECT_EQ(Main()->FooterText(), QString("Paused. will resume in 1h2m"));
    // The countdown rewrote the footer after the pause. Had it counted as a normal text change,
    // resuming would bring back "Paused" instead of "Backing up".
    Main()->SetGUItoPause(false);
    EXPECT_EQ(Main()->FooterText(), QString("Backing up")) << "the countdown did not touch the way back";
    EXPECT_EQ(Main()->Balloons(), QStringList({ "KVBackup: Pause", "KVBackup: Resume" }));

    // Both sides of the one-hour limit: 59 still shows seconds, 3600 is the first value without
    // them. Zero is written out in full, and 7322 drops its last 2 seconds.
    const QList<QPair<int, QString>> countdowns
        = { { 59, "0h0m59s" }, { 3600, "1h0m" }, { 0, "0h0m0s" }, { 7322, "2h2m" } };
    for (const auto& one : countdowns) {
        Main()->ResumeIn(one.first);
        EXPECT_EQ(Main()->FooterText(), "Paused. will resume in " + one.second) << one.first;
    }

    Manager()->NetworkStatusChanged(KVNETSTATUS_OFFLINE);
    // Calling the timeout by hand forgets the balloon texts shown above. Otherwise the missing
    // pause balloon below could simply be a suppressed repeat, and the resume balloon would be
    // dropped as one.
    Main()->timeout();
    // Taken after the network change, so that a balloon raised by going offline does not disturb
    // the comparison.
    const QStringList before = Main()->Balloons();
    Main()->SetGUItoPause(true);
    EXPECT_EQ(Main()->FooterText(), QString("Offline"));
    EXPECT_EQ(Main()->Balloons(), before) << "no pause balloon while offline";
    Main()->SetGUItoPause(false);
    EXPECT_EQ(Main()->Balloons().last(), QString("KVBackup: Resume"));
}

TEST_F(MainPanelStatus, ThePauseButtonsChoiceCountsDownInTheFooterAndFollowsTheEngine)
{
    m_gui->m_started = true;
    m_gui->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    C_KVPauseButton* pause = Main()->PauseButton();
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->objectName(), QString("IDBTN_PAUSE_FOOTER"));
    EXPECT_EQ(pause->text(), QString("Pause"));
    Main()->SetFooterLabelText("Backing up");

    // The menu hand stands ready before the click, since it has to pick the entry while the menu
    // is open.
    C_KVMenuHand hour("1 hour Pause");
    QTest::mouseClick(pause, Qt::LeftButton);
    ASSERT_TRUE(hour.Clicked());
    EXPECT_EQ(hour.Entries(), QStringList({ "1 hour Pause", "Pause 3 hours", "24 Hours pause" }));
    // The button counts down from the moment of the choice, before the engine has reported any
    // pause.
    EXPECT_TRUE(pause->CountdownTimer()->isActive());
    // The button's countdown reaches the footer once the engine reports the pause.
    Main()->SetGUItoPause(true);
    EXPECT_EQ(pause->text(), QString("Resume"));
    // The button's own timer drives this text in real time, hence the wait. One second into the
    // hour leaves 3599 seconds, shown as "0h59m59s"; comparing only the start leaves the seconds
    // free.
    ASSERT_TRUE(kvtest::WaitUntil([this] { return Main()->FooterText().startsWith("Paused. will resume in 0h59m"); }))
        << Main()->FooterText().toStdString();
    kvtest::SaveShot(*m_gui, "shell_window_paused");

    Main()->SetGUItoPause(false);
    EXPECT_EQ(pause->text(), QString("Pause"));
    EXPECT_EQ(Main()->FooterText(), QString("Backing up"));
}

TEST_F(MainPanelStatus, ABalloonTextIsNotRepeatedWithinItsTimeAndAHeldLockDropsIt)
{
    Main()->showSystrayBalloon("KVBackup", "one");
    Main()->showSystrayBalloon("KVBackup", "one");
    Main()->showSystrayBalloon("KVBackup", "two");
    // The warning kind is dropped too: both kinds of balloon share the memory of the last text.
    Main()->showWarningSystrayBalloon("KVBackup", "two");
    EXPECT_EQ(Main()->Balloons(), QStringList({ "KVBackup: one", "KVBackup: two" }));
    // Stands in for the timer running out, which forgets the text and lets "two" appear a second
    // time.
    Main()->timeout();
    Main()->showSystrayBalloon("KVBackup", "two");
    EXPECT_EQ(Main()->Balloons().size(), 3) << "after its time the text shows again";
    {
        // This thread already holds the lock, so a call that waited for it would hang the test.
        // The balloon must give up at once, and its text is lost rather than queued.
        QMutexLocker held(&C_KVBackupMainPanel::m_mutexSystray);
        Main()->showSystrayBalloon("KVBackup", "three");
    }
    EXPECT_EQ(Main()->Balloons().size(), 3);
}

TEST_F(MainPanelStatus, ThePieFollowsTheAccountFigures)
{
    m_gui->m_started = true;
    m_gui->ShowGUI();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    C_KVPie* pie = Main()->Pie();
    ASSERT_NE(pie, nullptr);
    EXPECT_FALSE(pie->isVisible()) << "hidden until the first figures";
    // The pie is placed from the right edge of the 760 wide window, which puts its left side at
    // 670.
    EXPECT_EQ(pie->geometry(), QRect(760 - 20 - 70, 15, 50, 50));
    // Each case is used, free, fill percent and other percent of a quota of 1000. The other part
    // is what is neither used nor free: with 600 used and 200 free, 200 remain, which is 20
    // percent.
    const QList<std::tuple<quint64, quint64, float, float>> cases
        = { { 0, 1000, 0, 0 }, { 600, 200, 60, 20 }, { 1000, 0, 100, 0 } };
    for (const auto& one : cases) {
        s_KVBackupInfo info;
        info.quota = 1000;
        info.used = std::get<0>(one);
        info.free = std::get<1>(one);
        Main()->UpdateStatus(info);
        EXPECT_TRUE(pie->isVisible());
        EXPECT_FLOAT_EQ(pie->FillPercent(), std::get<2>(one));
        EXPECT_FLOAT_EQ(pie->OtherPercent(), std::get<3>(one));
        kvtest::SaveShot(*m_gui, QString("shell_mainpanel_pie_%1").arg(int(std::get<2>(one))));
    }
    // Half a percent used draws a nearly blank disc: the figures are in its tool tip.
    s_KVBackupInfo few;
    few.quota = 10ull << 30;
    // One two-hundredth of the quota is half a percent, so this also shows that the percentage is
    // not rounded to a whole number.
    few.used = few.quota / 200;
    few.free = few.quota - few.used;
    Main()->UpdateStatus(few);
    EXPECT_FLOAT_EQ(pie->FillPercent(), 0.5f);
    EXPECT_EQ(pie->toolTip(), SizeToString(few.free, 3) + " free of " + SizeToString(few.quota, 3));
    s_KVBackupInfo none;
    // The largest value means that there is no quota, so there is nothing to draw a share of.
    none.quota = std::numeric_limits<quint64>::max();
    Main()->UpdateStatus(none);
    EXPECT_FALSE(pie->isVisible());
    s_KVBackupInfo unlimited;
    // A finite quota brings the pie back first, so that hiding it below can only come from the
    // licence flag.
    unlimited.quota = 1000;
    Main()->UpdateStatus(unlimited);
    EXPECT_TRUE(pie->isVisible());
    // The flag hides the pie at once, without new figures being passed in.
    Controller()->SetLicenseUnlimited(true);
    EXPECT_FALSE(pie->isVisible());
}

TEST_F(MainPanelStatus, TheSpaceWarningRemindsOnlyWhenDueAndKeepsItsSchedule)
{
    bool shown = false;
    // Without a quota there is no lack of space, even with nothing free and data waiting.
    EXPECT_FALSE(Check(std::numeric_limits<quint64>::max(), 0, 0, 10, Choose(3), &shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(Check(1000, 500, 300, 300, Choose(3), &shown)) << "free as much as waits is enough";
    EXPECT_FALSE(shown);

    // A fresh schedule: the epoch, so the first lack of space asks at once.
    EXPECT_EQ(m_centre->GetConf("last_warning_date"), QDateTime::fromSecsSinceEpoch(0).toString("yyyy-MM-dd hh:mm:ss"));
    // Nothing is waiting here, yet a full account with 0 free counts as a lack of space. Answer 3
    // is the first reminder entry, which stores one day, 86400 seconds.
    EXPECT_TRUE(Check(1000, 1000, 0, 0, Choose(3), &shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(m_centre->GetConf("warning_interval_sec"), QString("86400"));
    EXPECT_EQ(m_centre->GetConf("last_warning_date"), QString("2026-03-04 10:00:00"));
    EXPECT_TRUE(Main()->Balloons().last().startsWith("Insufficient Space: There is not enough space"));

    // Exactly one interval later is not yet due: the elapsed time has to be greater than the
    // interval. One more second, 86401, makes the warning appear.
    m_now = m_now.addSecs(86400);
    // The return value reports the lack of space, not whether a dialog was shown, so it stays true
    // while the reminder is silent.
    EXPECT_TRUE(Check(1000, 900, 100, 400, Choose(4), &shown));
    EXPECT_FALSE(shown) << "not due within the day";
    m_now = m_now.addSecs(1);
    // Closed without a choice: the interval stays, the date moves.
    EXPECT_TRUE(Check(1000, 900, 100, 400, Choose(0), &shown));
    EXPECT_TRUE(shown);
    EXPECT_EQ(Main()->WarningInterval(), 86400);
    EXPECT_EQ(m_centre->GetConf("last_warning_date"), QString("2026-03-05 10:00:01"));

    // Dialog result and the interval it stores: 7 days, 28 days, and 15 minutes for both
    // "Cleanup..." and the more button.
    const QList<QPair<int, int>> answers = { { 4, 604800 }, { 5, 2419200 }, { 2, 900 }, { 1, 900 } };
    C_KVRecordingOpener opener;
    // "Cleanup..." opens the Backup tab's cleanup dialog, closed here as a user would.
    int cleanups = 0;
    QTimer closer;
    closer.setInterval(20);
    // The cleanup dialog is modal inside Check, so only a timer can reach it. The test for a
    // running cleanup keeps the timer from closing the space warning, which is an active modal
    // dialog as well.
    QObject::connect(&closer, &QTimer::timeout, [&cleanups] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !C_KVBackupSaveRestoPanel::IsCleaningUp())
            return;
        ++cleanups;
        dialog->reject();
    });
    closer.start();
    for (const auto& one : answers) {
        // Waits out the interval the previous answer stored, plus one second, so each turn is due:
        // 86401 seconds first, then 604801, and so on.
        m_now = m_now.addSecs(Main()->WarningInterval() + 1);
        EXPECT_TRUE(Check(1000, 900, 100, 400, Choose(one.first), &shown));
        EXPECT_TRUE(shown) << one.first;
        EXPECT_EQ(m_centre->GetConf("warning_interval_sec"), QString::number(one.second)) << one.first;
    }
    EXPECT_EQ(opener.opened, QStringList({ "https://www.example.org/account/storage" }));
    EXPECT_EQ(cleanups, 1);
}

TEST_F(MainPanelStatus, ACheckWhileTheWarningIsOpenUpdatesIt)
{
    bool inner = true;
    bool shown = false;
    QString figures;
    EXPECT_TRUE(Check(
        1000, 900, 0, 400,
        [&](QDialog* dialog) {
            // This second check runs while the first is still inside its dialog. It has to return
            // at once with the new figures put into the open dialog, rather than open another on
            // top.
            inner = Main()->CheckStatusInsufficientSpace(1000, 950, 0, 700, 9);
            figures = dynamic_cast<C_KVBackupWarningDlg*>(dialog)->Figures();
            // Ends the dialog with the first reminder's result; the outer check would not return
            // without it. The figures are copied before, as the panel holds no dialog afterwards.
            dialog->done(3);
        },
        &shown));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(inner);
    EXPECT_TRUE(figures.contains("Used: " + SizeToString(950, 3))) << figures.toStdString();
    EXPECT_TRUE(figures.contains("Upload queue: " + SizeToString(700, 3) + ", 9 files")) << figures.toStdString();
    EXPECT_EQ(Main()->WarningDialog(), nullptr);
}

TEST_F(MainPanelStatus, ANewInstallationWaitsForTheRealFiguresBeforeWarning)
{
    auto* config = m_gui->GetMainPanel()->findChild<C_KVBackupConfigPanel*>();
    ASSERT_NE(config, nullptr);
    {
        // Kept in its own block so that this hand is gone before the next one is armed for the
        // real warning.
        C_KVBoxAnswer none(Choose(3));
        Controller()->CheckAvailableSpace();
        EXPECT_FALSE(none.Answered()) << "quota 1, free 0 are defaults, not figures";
    }
    EXPECT_FALSE(config->SpaceWarningShown());
    EXPECT_FALSE(Controller()->FiguresKnown());

    s_KVBackupInfo info;
    info.quota = 1000;
    info.used = 1000;
    info.free = 0;
    // Passing in figures makes them known and also writes them to the settings, with the quota
    // under m_AccountInfo.
    Controller()->SetAccountInfo(info);
    EXPECT_EQ(m_centre->GetConf("m_AccountInfo"), QString("1000"));
    EXPECT_EQ(m_centre->GetConf("m_accountUsed"), QString("1000"));
    EXPECT_EQ(m_centre->GetConf("m_accountFree"), QString("0"));
    EXPECT_EQ(m_centre->GetConf("m_unlimited"), QString("0"));
    // Now 1000 of 1000 are used and no warning has been given before, so the same call that was
    // silent above asks at once.
    C_KVBoxAnswer asked(Choose(3));
    Controller()->CheckAvailableSpace();
    EXPECT_TRUE(asked.Answered());
    EXPECT_TRUE(config->SpaceWarningShown());

    // Figures kept from an earlier session count as known.
    C_KVBackupMainPanelBehavior later;
    // Gets its figures from the settings the first behavior wrote; nothing is handed over
    // directly.
    later.Init();
    EXPECT_TRUE(later.FiguresKnown());
    EXPECT_EQ(later.Quota(), 1000u);
    // A quota of all ones means none.
    info.quota = std::numeric_limits<quint64>::max();
    later.SetAccountInfo(info);
    EXPECT_TRUE(later.Unlimited());
}

TEST_F(MainPanelStatus, ModalModeShadesTheWindowWithTheSkinsShadeAtHalfAlpha)
{
    m_gui->m_started = true;
    m_gui->ShowGUI();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    // Sampled before the shade appears; the same pixel is read again below.
    const QColor before = m_gui->grab().toImage().pixelColor(400, 300);
    Controller()->SetGUIModalMode(true);
    EXPECT_TRUE(m_gui->GetGUIModalMode());
    ASSERT_TRUE(Main()->Shade()->isVisible());
    EXPECT_EQ(Main()->Shade()->geometry(), QRect(0, 0, 760, 580));
    // The skin's shade at half alpha over what lies below.
    const QColor shade = m_centre->GetPixmapByID("IDRSC_GUI_ModalBg").toImage().pixelColor(0, 0);
    const QColor shaded = m_gui->grab().toImage().pixelColor(400, 300);
    // Half alpha gives the mean of both colours: 200 under a shade of 100 would become 150. The
    // tolerance of 2 allows for rounding while blending.
    EXPECT_NEAR(shaded.red(), (before.red() + shade.red()) / 2, 2);
    EXPECT_NEAR(shaded.green(), (before.green() + shade.green()) / 2, 2);
    EXPECT_NEAR(shaded.blue(), (before.blue() + shade.blue()) / 2, 2);
    kvtest::SaveShot(*m_gui, "shell_mainpanel_modal");
    Controller()->SetGUIModalMode(false);
    EXPECT_FALSE(Main()->Shade()->isVisible());
    EXPECT_FALSE(m_gui->GetGUIModalMode());
}

} // namespace
