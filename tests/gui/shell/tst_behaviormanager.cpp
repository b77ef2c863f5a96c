// The interface-side behaviour manager inside a real window: the engine's start results, the
// connection status, the notifications, update notices and share answers as the user sees them.
#include "gui/backup/C_KVBackupSaveRestoPanel.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/install/C_KVBackupInstallMultiBehavior.h"
#include "gui/install/C_KVBackupInstallMultiPanel.h"
#include "gui/install/C_KVBackupLoginDlg.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/widgets/C_KVRaiseBox.h"
#include "tests/gui/shell/KVShellTestKit.h"

#include <QLineEdit>

using namespace kvshell;

namespace {

// Each test calls the window's manager directly, then reads the outcome back from the manager, the
// main panel, the tabs or the wizard. The base fixture has opened the window over the shipped skin
// by then. A box opened by such a call runs its own event loop before the call returns, so the
// hand that answers it must be created first.
class BehaviorManager : public ShellOpenWindowTest
{
protected:
    // The cast is unchecked, so it holds only while the controller of the install type is the
    // multi-page wizard's. For a manager without one, the result is null.
    C_KVBackupInstallMultiBehavior* Install() const
    {
        return static_cast<C_KVBackupInstallMultiBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_INSTALL));
    }
    // Fits the save and restore types: for a controller of another class the cast gives null, and
    // m_panel is read straight from it.
    C_KVBackupSaveRestoPanel* Tab(E_KVBackupGUIType type) const
    {
        return dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(type))->m_panel;
    }
};

// One start result: the state and reinstall flag it meets, then the state and the window's m_ready
// flag it must leave behind.
struct s_StartCase {
    E_KVBackupGUIState before;
    bool reinstall;
    e_KVStart start;
    E_KVBackupGUIState after;
    bool ready;
};

TEST_F(BehaviorManager, StartResultsChooseTheTab)
{
    // A good start moves help to the backup tab but leaves restore alone, and with a reinstall
    // pending the configuration state stays too. Offline counts as ready and leaves the wizard for
    // the backup tab; the two failing results open the wizard with m_ready false.
    const QList<s_StartCase> cases = {
        { KVGUISTATE_HELP, false, KVSTART_OK, KVGUISTATE_BACKUP, true },
        { KVGUISTATE_RESTORE, false, KVSTART_OK, KVGUISTATE_RESTORE, true },
        { KVGUISTATE_CONFIG, true, KVSTART_OK, KVGUISTATE_CONFIG, true },
        { KVGUISTATE_INSTALL, false, KVSTART_OFFLINE, KVGUISTATE_BACKUP, true },
        { KVGUISTATE_BACKUP, false, KVSTART_INSTALL_NO_LOGIN, KVGUISTATE_INSTALL, false },
        { KVGUISTATE_BACKUP, false, KVSTART_UNKNOWN_ERROR, KVGUISTATE_INSTALL, false },
    };
    // All rows run on the same window, so each sets its own state and flag before Start() instead
    // of relying on what the row before left.
    for (const s_StartCase& one : cases) {
        Manager()->SetState(one.before);
        Manager()->m_reinstallPending = one.reinstall;
        Manager()->Start(one.start);
        EXPECT_EQ(Manager()->GetState(), one.after) << int(one.before) << " " << int(one.start);
        EXPECT_TRUE(m_gui->m_started);
        EXPECT_EQ(m_gui->m_ready, one.ready) << int(one.start);
    }
    Manager()->m_reinstallPending = false;
}

// The engine reports its start result once when it is known and once more when the interface
// attaches; the wizard on show for it keeps its page, and only a new start opens it afresh.
TEST_F(BehaviorManager, TheSameStartResultAgainLeavesTheWizardWhereTheUserIs)
{
    s_KVBackupInfo set;
    set.name = QStringLiteral("Office");
    set.nbFiles = 3;
    const struct {
        e_KVStart again;
        E_KVBackupGUIState between;
        // The list page survives only the same result with the wizard still on show, as in the
        // first row. Another result, or the same one after a move to the backup tab, brings back
        // the log-in page.
        e_KVBackupInstallMultiState page;
    } cases[] = {
        { KVSTART_INSTALL_NO_BACKUP, KVGUISTATE_INSTALL, KVINSTALLMULTI_LIST },
        { KVSTART_INSTALL_NO_LOGIN, KVGUISTATE_INSTALL, KVINSTALLMULTI_LOGIN },
        { KVSTART_INSTALL_NO_BACKUP, KVGUISTATE_BACKUP, KVINSTALLMULTI_LOGIN },
    };
    for (const auto& one : cases) {
        // Leaving the wizard first makes the next Start() open it afresh, whatever page the
        // previous row ended on.
        Manager()->SetState(KVGUISTATE_BACKUP);
        Manager()->Start(KVSTART_INSTALL_NO_BACKUP);
        ASSERT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
        auto* wizard = static_cast<C_KVBackupInstallMultiPanel*>(Install()->Panel());
        // A successful answer with one set moves the wizard to its list. That page differs from
        // the log-in page of a fresh opening, so the check below can tell a kept wizard from a
        // reopened one.
        wizard->AddBackupsInfo(KVLOGIN_OK, { set }, 0, false, 0, 0);
        ASSERT_EQ(wizard->State(), KVINSTALLMULTI_LIST);
        Manager()->SetState(one.between);
        Manager()->Start(one.again);
        EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
        EXPECT_EQ(wizard->State(), one.page) << int(one.again) << " " << int(one.between);
    }
}

TEST_F(BehaviorManager, ANormalStartShowsOrMinimisesTheWindowAsItWasLeft)
{
    // The stored "hided" value and whether the window must come up unminimised: empty and "0" both
    // count as not hidden.
    const QList<QPair<QString, bool>> cases = { { "", true }, { "0", true }, { "1", false } };
    for (const auto& one : cases) {
        m_gui->hide();
        m_centre->SetConf("hided", one.first);
        Manager()->Start(KVSTART_OK);
        // Qt counts a minimised window as visible, so this holds in every row and the minimised
        // state needs the check of its own below.
        EXPECT_TRUE(m_gui->isVisible()) << one.first.toStdString();
        EXPECT_EQ(m_gui->isMinimized(), !one.second) << one.first.toStdString();
    }
    // Left hidden but visible now: nothing changes.
    m_gui->showNormal();
    // "hided" is still "1" from the last row, so it is the window being visible already that keeps
    // it from being minimised.
    Manager()->Start(KVSTART_OK);
    EXPECT_FALSE(m_gui->isMinimized());
}

TEST_F(BehaviorManager, AnOfflineStartShowsOfflineEverywhere)
{
    Main()->SetFooterLabelText("Backing up");
    Manager()->Start(KVSTART_OFFLINE);
    EXPECT_EQ(Manager()->GetConnexionStatus(), KVNETSTATUS_OFFLINE);
    EXPECT_EQ(Main()->FooterText(), QString("Offline"));
    EXPECT_EQ(Main()->AnimState(), 1);
    EXPECT_EQ(Tab(KVGUITYPE_SAVE)->StateLabel()->text(), QString("Offline"));
}

TEST_F(BehaviorManager, MaintenanceIsLeftOnlyForOnline)
{
    // This animation state and the text below are what the return to online must bring back.
    Main()->SetAnimState(3);
    Main()->SetFooterLabelText("Backing up");
    // Each row gives the status sent, the status kept, the footer text and the animation state.
    // The order matters: no answer during maintenance changes nothing, online then restores
    // "Backing up" and 3, and a refused version shows as "Offline". The second return to online
    // proves that the offline text did not replace the remembered one.
    const QList<std::tuple<e_KVNetworkStatus, e_KVNetworkStatus, QString, int>> steps = {
        { KVNETSTATUS_UNUSABLE, KVNETSTATUS_UNUSABLE, "Maintenance", 1 },
        { KVNETSTATUS_NO_ANSWER, KVNETSTATUS_UNUSABLE, "Maintenance", 1 },
        { KVNETSTATUS_ONLINE, KVNETSTATUS_ONLINE, "Backing up", 3 },
        { KVNETSTATUS_VERSION_REFUSED, KVNETSTATUS_VERSION_REFUSED, "Offline", 1 },
        { KVNETSTATUS_ONLINE, KVNETSTATUS_ONLINE, "Backing up", 3 },
    };
    for (const auto& step : steps) {
        Manager()->NetworkStatusChanged(std::get<0>(step));
        EXPECT_EQ(Manager()->GetConnexionStatus(), std::get<1>(step)) << int(std::get<0>(step));
        EXPECT_EQ(Main()->FooterText(), std::get<2>(step)) << int(std::get<0>(step));
        EXPECT_EQ(Main()->AnimState(), std::get<3>(step)) << int(std::get<0>(step));
    }
    EXPECT_EQ(Tab(KVGUITYPE_RESTORE)->StateLabel()->text(), QString("Online"));
    Manager()->NetworkStatusChanged(KVNETSTATUS_UNUSABLE);
    EXPECT_EQ(Tab(KVGUITYPE_RESTORE)->StateLabel()->text(), QString("Maintenance"));
}

TEST_F(BehaviorManager, ARefusedLoginAsksAgainAndACancelOpensTheWizard)
{
    // In the wizard already: no dialog.
    Manager()->SetState(KVGUISTATE_INSTALL);
    {
        // Should a dialog open after all, this hand closes it, so the test fails on Answered()
        // instead of hanging in the dialog's loop. The braces end each hand before the next is
        // made, so that two never wait for the same dialog.
        C_KVBoxAnswer none([](QDialog* dialog) { dialog->done(0); });
        Manager()->Start(KVSTART_LOGIN_REFUSED);
        EXPECT_FALSE(none.Answered());
    }
    // From the backup tab: the log-in dialog; signing in keeps the tab while the engine answers.
    Manager()->SetState(KVGUISTATE_BACKUP);
    {
        C_KVBoxAnswer signIn([](QDialog* dialog) {
            auto* login = dynamic_cast<C_KVBackupLoginDlg*>(dialog);
            ASSERT_NE(login, nullptr);
            QTest::keyClicks(login->LoginField(), "anne@example.org");
            QTest::keyClicks(login->PasswordField(), "secret");
            QTest::mouseClick(login->OkButton(), Qt::LeftButton);
        });
        Manager()->Start(KVSTART_LOGIN_REFUSED);
        ASSERT_TRUE(signIn.Answered());
        EXPECT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
        EXPECT_TRUE(Install()->m_relogin) << "the answer to come is the dialog's, not the wizard's";
    }
    {
        C_KVBoxAnswer cancel([](QDialog* dialog) {
            auto* login = dynamic_cast<C_KVBackupLoginDlg*>(dialog);
            ASSERT_NE(login, nullptr);
            QTest::mouseClick(login->CancelButton(), Qt::LeftButton);
        });
        Manager()->Start(KVSTART_LOGIN_REFUSED);
        ASSERT_TRUE(cancel.Answered());
        EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
        EXPECT_FALSE(Install()->m_relogin);
        EXPECT_TRUE(Install()->Panel()->isVisible());
    }
    kvtest::SaveShot(*m_gui, "shell_manager_wizard_after_refused_login");

    // With a service centre the wizard opens at once, with its message.
    Manager()->SetState(KVGUISTATE_BACKUP);
    // Set with the window already open: the manager must heed the option at the time of the start
    // result.
    m_access.SetCoreOption("WORKS_WITH_SERVICE_CENTER", "true");
    C_KVBoxAnswer none([](QDialog* dialog) { dialog->done(0); });
    Manager()->Start(KVSTART_LOGIN_REFUSED);
    EXPECT_FALSE(none.Answered());
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
    EXPECT_EQ(Install()->Panel()->MessageLine()->text(), QString("Service_Center_Password_Changed"));
}

TEST_F(BehaviorManager, AnAccountOfAnotherTypeOpensTheWizardWithAWarning)
{
    C_KVBoxAnswer ok(Press(0));
    Manager()->Start(KVSTART_BAD_ACCOUNT_TYPE);
    ASSERT_TRUE(ok.Answered());
    EXPECT_EQ(ok.Texts(), QStringList({ "Invalid account type" }));
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
    EXPECT_TRUE(m_gui->isVisible()) << "the wizard shows the window";
}

TEST_F(BehaviorManager, NotificationsShowHideAndNotify)
{
    // This test calls no Start(), so the flag Start() leaves set is set by hand.
    m_gui->m_started = true;
    Manager()->GUINotify(e_KVGUINotify(3));
    EXPECT_TRUE(m_gui->isVisible());
    // Besides minimising the window, this stores the "hided" value that makes a later normal start
    // minimise it again.
    Manager()->GUINotify(e_KVGUINotify(4));
    EXPECT_TRUE(m_gui->isMinimized());
    EXPECT_EQ(m_centre->GetConf("hided"), QString("1"));

    Manager()->GUINotify(e_KVGUINotify(5));
    Manager()->GUINotify(e_KVGUINotify(7));
    {
        C_KVBoxAnswer none(Press(0));
        Manager()->GUINotify(e_KVGUINotify(9));
        Manager()->GUINotify(e_KVGUINotify(6));
        EXPECT_FALSE(none.Answered()) << "the daily-quota notice is off in the shipped skin";
    }
    // Four notifications were sent since the window was minimised, but two balloons are expected;
    // the password one comes from kind 5.
    EXPECT_EQ(Main()->Balloons(), QStringList({ "KVBackup: Password_Changed", "KVBackup: NotEnoughLocalSpace" }));

    // With a service centre a changed password is told in a box and asks for the log-in again.
    m_access.SetCoreOption("WORKS_WITH_SERVICE_CENTER", "1");
    C_KVBoxAnswer ok(Press(0));
    Manager()->GUINotify(e_KVGUINotify(5));
    ASSERT_TRUE(ok.Answered());
    EXPECT_EQ(ok.Texts(), QStringList({ "Password_Changed" }));
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_INSTALL);
}

TEST_F(BehaviorManager, UpdatesAreAnnouncedInTheNoticeBox)
{
    Manager()->UpdateStart();
    Manager()->UpdateEnd(true);
    Manager()->UpdateEnd(false);
    // In the order of the calls above: the start, the successful end, the failed end.
    const QStringList posted { "Mise a jour de KVBackup", "Fin de la mise a jour de KVBackup",
        "Erreur durant la mise a jour" };
    EXPECT_EQ(m_gui->Notices(), posted);
    // Each rises in a slot of its own, one box height above the one before, over the skin's notice image.
    ASSERT_TRUE(C_KVRaiseBox::IsStarted());
    ASSERT_EQ(C_KVRaiseBox::SlotCount(), 5);
    // With a box height of 99 the three notices sit at offsets 0, 99 and 198, which leaves slots 3
    // and 4 of the five unused.
    for (int slot = 0; slot < posted.size(); ++slot) {
        C_KVRaiseBox* box = C_KVRaiseBox::Slot(slot);
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->State(), C_KVRaiseBox::Hidden) << slot;
        EXPECT_EQ(box->SlotOffset(), slot * 99);
        EXPECT_TRUE(box->TextLabel()->text().contains(posted[slot])) << box->TextLabel()->text().toStdString();
    }
    EXPECT_EQ(C_KVRaiseBox::Slot(3)->State(), C_KVRaiseBox::Hidden);
    // The box grows over time; waiting for its full height keeps the screenshot from catching it
    // half risen.
    ASSERT_TRUE(kvtest::WaitUntil([] { return C_KVRaiseBox::Slot(0)->CurrentSize().height() >= 99; }));
    kvtest::SaveShot(*C_KVRaiseBox::Slot(0), "shell_window_notice");
}

TEST_F(BehaviorManager, AShareAnswerListsTwentyFiveItemsAsTextAndTheLink)
{
    QStringList items;
    for (int i = 0; i < 30; ++i)
        items << QString("file %1.txt").arg(i);
    // A file name that Qt would take for markup if its label were left to guess the format.
    items[3] = "<img src=x onerror=alert(1)>.txt";
    bool modalWhileOpen = false;
    // The modal mode has to be read in here, while the box is open, since it is off again once
    // ShareCreated() returns.
    C_KVBoxAnswer ok([&](QDialog* dialog) {
        modalWhileOpen = m_gui->GetGUIModalMode();
        Press(0)(dialog);
    });
    Manager()->ShareCreated(true, "https://share.example/s?a=1&b=\"2\"", items);
    ASSERT_TRUE(ok.Answered());
    EXPECT_TRUE(modalWhileOpen);
    EXPECT_FALSE(m_gui->GetGUIModalMode());
    const QStringList texts = ok.Texts();
    // Two lines above the names, 25 of the 30 names, the "..." line, then the link and the
    // clipboard note: 30 lines. Name i is at index 2 + i, so item 3 is texts[5] and the last one
    // shown, item 24, is texts[26].
    ASSERT_EQ(texts.size(), 2 + 25 + 1 + 2);
    EXPECT_EQ(texts[0], QString("<b>Your share link is created:</b>"));
    EXPECT_EQ(texts[2], QString("file 0.txt"));
    EXPECT_EQ(texts[5], QString("<img src=x onerror=alert(1)>.txt"));
    EXPECT_EQ(texts[26], QString("file 24.txt"));
    EXPECT_EQ(texts[27], QString("..."));
    EXPECT_EQ(texts[28], QString("https://share.example/s?a=1&b=\"2\""));
    EXPECT_EQ(ok.Targets(), QStringList({ "https://share.example/s?a=1&b=\"2\"" }));
    EXPECT_EQ(texts[29], QString("(Link is copied in clipboard)"));
    EXPECT_EQ(ok.Markup(), QStringList({ "<b>Your share link is created:</b>" })) << "names and link stay text";

    // The first hand stopped its timer once it had answered, so this box goes to the new one.
    C_KVBoxAnswer failed(Press(0));
    Manager()->ShareCreated(false, QString(), {});
    ASSERT_TRUE(failed.Answered());
    EXPECT_EQ(failed.Texts(), QStringList({ "Cannot create your share link" }));
}

TEST_F(BehaviorManager, PairsAreMadeOnlyForKnownKindsAndTheStandardInstallMode)
{
    const int before = Manager()->ControllerCount();
    C_KVPanel* panel = nullptr;
    C_KVBackupPanelBehavior* behavior = nullptr;
    // An unknown kind, then a missing place for the panel, then one for the behaviour: each call
    // must add no controller and leave the pointers it was given null.
    Manager()->CreatePanelAndBehavior(E_KVBackupGUIType(5), &panel, &behavior);
    Manager()->CreatePanelAndBehavior(KVGUITYPE_SAVE, nullptr, &behavior);
    Manager()->CreatePanelAndBehavior(KVGUITYPE_SAVE, &panel, nullptr);
    EXPECT_EQ(Manager()->ControllerCount(), before);
    EXPECT_EQ(panel, nullptr);
    EXPECT_EQ(behavior, nullptr);

    EXPECT_EQ(C_KVBackupBehaviorManager::InstallMode(), 2);
    m_access.SetCoreOption("INSTALL_MODE", "7");
    // A fresh manager, because the window's own was set up before the install mode changed.
    C_KVBackupBehaviorManager other;
    other.CreatePanelAndBehavior(KVGUITYPE_INSTALL, &panel, &behavior);
    EXPECT_EQ(other.ControllerCount(), 1) << "a null controller stands for the missing wizard";
    EXPECT_EQ(other.GetBehaviorByType(KVGUITYPE_INSTALL), nullptr);
    EXPECT_EQ(panel, nullptr);
}

TEST_F(BehaviorManager, TheSameStateAgainReachesNoController)
{
    ASSERT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
    C_KVBackupSaveRestoPanel* save = Tab(KVGUITYPE_SAVE);
    // Hidden behind the manager's back as a probe: a repeated state that reached the controllers
    // could show the panel again, as the real change back to the backup state does at the end.
    save->hide();
    Manager()->SetState(KVGUISTATE_BACKUP);
    EXPECT_TRUE(save->isHidden());
    Manager()->SetState(KVGUISTATE_INSTALL);
    EXPECT_TRUE(Main()->TabButton(KVGUISTATE_BACKUP)->isHidden());
    EXPECT_FALSE(Main()->QuitButton()->isHidden()) << "the shipped skin offers quitting in the wizard";
    Manager()->SetState(KVGUISTATE_BACKUP);
    EXPECT_FALSE(save->isHidden());
    EXPECT_TRUE(Main()->QuitButton()->isHidden()) << "on the tabs Help > Quit is the way out";
}

} // namespace
