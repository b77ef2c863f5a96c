// The main window and its panel manager on real widgets: size and place with and without the skin,
// the tab panels' rectangle, fonts by role, the Help menu, the diagnostic shortcut, quitting,
// showing and hiding, dragging, online help and the preferences.
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupWarningDlg.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/shell/C_KVBackupHeaderHelpPanel.h"
#include "gui/shell/C_KVBackupHelpPanel.h"
#include "gui/shell/C_KVBackupMainPanel.h"
#include "gui/shell/C_KVBackupPanelManager.h"
#include "gui/shell/C_KVBackupTabBarButton.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVReportDialog.h"
#include "tests/gui/shell/KVRecordingOpener.h"
#include "tests/gui/shell/KVShellTestKit.h"

#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

using namespace kvshell;

namespace {

// Fixture for the main window tests. Each test opens the window itself, so that it can first
// choose the skin or write settings that are read at start; the helpers here send a shortcut and
// pick out the tab panels.
class MainWindow : public ShellWindowTest
{
protected:
    // Ctrl+Shift and the key on the active window; the box it opens answered with that button.
    std::unique_ptr<C_KVBoxAnswer> Shortcut(Qt::Key key, int button)
    {
        m_gui->show();
        m_gui->activateWindow();
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        // The window must be active for the key to reach it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_gui));
        // Created before the key press, since the box runs modally inside keyClick. It is handed
        // back so that the caller can read the texts it collected.
        auto answer = std::make_unique<C_KVBoxAnswer>(Press(button));
        QTest::keyClick(m_gui, key, Qt::ControlModifier | Qt::ShiftModifier);
        return answer;
    }
    // The tab panels are the main panel's panel children besides its header, tab bar, central area and footer.
    QList<C_KVPanel*> TabPanels() const
    {
        C_KVBackupMainPanel* main = m_gui->GetMainPanel();
        // The tab panels are found by exclusion, so another panel placed directly in the main
        // panel would be counted as a tab and change the expected number.
        const QList<C_KVPanel*> areas
            = { main->HeaderPanel(), main->TabBarPanel(), main->CentralPanel(), main->FooterPanel() };
        QList<C_KVPanel*> panels;
        // Only direct children are looked at; panels nested inside a tab are not counted.
        for (QObject* child : main->children())
            if (auto* panel = qobject_cast<C_KVPanel*>(child); panel && !areas.contains(panel))
                panels << panel;
        return panels;
    }
};

TEST_F(MainWindow, TheSkinSetsTheSizeAndEveryTabPanelSharesOneRectangle)
{
    for (const bool skin : { true, false }) {
        OpenWindow(skin);
        // The skin brings its own height of 580; without one the window falls back to 600. The
        // width is 760 either way.
        const int height = skin ? 580 : 600;
        EXPECT_EQ(m_gui->size(), QSize(760, height)) << skin;
        EXPECT_TRUE(m_gui->windowFlags() & Qt::FramelessWindowHint);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Centred on the whole screen, not on the area left free by a task bar. On a 1920 by 1080
        // screen the skinned window would stand at 580, 250.
        EXPECT_EQ(m_gui->pos(), QPoint((screen.width() - 760) / 2, (screen.height() - height) / 2));
        const QList<C_KVPanel*> panels = TabPanels();
        ASSERT_EQ(panels.size(), 4) << "config, install, restore and save";
        for (C_KVPanel* panel : panels)
            EXPECT_EQ(panel->geometry(), QRect(10, 81, 740, 474)) << panel->objectName().toStdString();
        // The window goes first, because it works with the centre that is replaced next.
        CloseWindow();
        // The old centre is destroyed before the new one is built. With the assignment alone, both
        // would exist for a moment.
        m_centre.reset();
        m_centre = std::make_unique<C_KVGUICenter>();
    }
}

TEST_F(MainWindow, ThePanelManagerLeavesOnlyTheConfigPanelVisibleAndKeepsTheFirstOfAKind)
{
    OpenWindow();
    // A manager of the test's own, apart from the one the window already uses, so the recorded
    // panels start out empty.
    C_KVBackupPanelManager manager;
    manager.SetMainWindow(m_gui);
    // Becomes the parent of the three panels, as the last check confirms, and so deletes them when
    // the test ends.
    C_KVPanel parent;
    auto* config = new C_KVBackupConfigPanel;
    auto* save = new C_KVBackupSavePanel;
    auto* second = new C_KVBackupSavePanel;
    manager.InitPanel(config, KVGUITYPE_CONFIG, &parent);
    manager.InitPanel(save, KVGUITYPE_SAVE, &parent);
    manager.InitPanel(second, KVGUITYPE_SAVE, &parent);
    // A child of a hidden widget is never visible, so without this even the config panel would be
    // reported as hidden.
    parent.show();
    EXPECT_TRUE(config->isVisible());
    EXPECT_FALSE(save->isVisible());
    EXPECT_FALSE(second->isVisible());
    // The second panel of a kind does not replace the first in the record, though it is still
    // given its place and parent.
    EXPECT_EQ(manager.Recorded(KVGUITYPE_SAVE), save);
    EXPECT_EQ(second->geometry(), QRect(10, 81, 740, 474)) << "the second is placed all the same";
    EXPECT_EQ(second->parent(), &parent);
}

TEST_F(MainWindow, FontRolesWithoutAKeyGiveTheNormalFont)
{
    OpenWindow();
    const C_KVFont normal = m_gui->GetFont(0);
    ASSERT_TRUE(normal.isValid());
    // Roles without a font of their own, and a negative one outside the range, fall back to role 0
    // in both font and colour.
    for (const int role : { 51, 52, 75, -1 }) {
        const C_KVFont font = m_gui->GetFont(role);
        EXPECT_EQ(font.textFont(), normal.textFont()) << role;
        EXPECT_EQ(font.textColor(), normal.textColor()) << role;
    }
    const s_KVSkinFont bold = m_centre->GetFont("IDFONT_KVFONT_BOLD");
    // Makes sure the skin really has this font, so that the next line does not just compare two
    // defaults.
    ASSERT_TRUE(bold.IsValid());
    EXPECT_EQ(m_gui->GetFont(1).textFont(), bold.font);
}

TEST_F(MainWindow, TheHelpMenuHoldsItsFourEntriesAndTheDockMenuOne)
{
    OpenWindow();
    ASSERT_NE(m_gui->GetMenuBar(), nullptr);
    // This desktop has no global menu bar: the bar is one of the window's header, shown in it.
    EXPECT_FALSE(m_gui->GetMenuBar()->isNativeMenuBar());
    EXPECT_EQ(m_gui->GetMenuBar()->parent(), m_gui->GetMainPanel()->HeaderPanel());
    EXPECT_FALSE(m_gui->GetMenuBar()->isHidden());
    const QRect bar = m_gui->GetMenuBar()->geometry();
    EXPECT_TRUE(m_gui->GetMainPanel()->HeaderPanel()->rect().contains(bar)) << bar.x() << "," << bar.y();
    // The bar shares the header with the window's buttons, so it must neither leave the header nor
    // cover the minimize button.
    EXPECT_FALSE(bar.intersects(m_gui->GetMainPanel()->MinimizeButton()->geometry()));
    const QList<QAction*> menus = m_gui->GetMenuBar()->actions();
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first()->text(), QString("Help"));
    QStringList entries;
    for (QAction* action : menus.first()->menu()->actions())
        entries << action->text();
    // The order matters as well as the names: another test takes Online Help by its index, 3.
    EXPECT_EQ(entries, QStringList({ "About", "Preferences", "Quit", "Online Help" }));
    ASSERT_NE(m_gui->GetDockMenu(), nullptr);
    EXPECT_EQ(m_gui->GetDockMenu()->actions().size(), 1);
}

TEST_F(MainWindow, CtrlShiftF5ShowsTheVersionBuildReleaseAndServer)
{
    OpenWindow();
    // Set after the window has opened: the box reads its values when the key is pressed, not at
    // start.
    m_centre->SetConf("RELEASE", "77");
    m_centre->SetConf("SERVER_TRANSFERT_URL", "http://127.0.0.1:9/gate/");
    const std::unique_ptr<C_KVBoxAnswer> answer = Shortcut(Qt::Key_F5, 0);
    ASSERT_TRUE(answer->Answered());
    ASSERT_EQ(answer->Texts().size(), 1);
    const QStringList lines = answer->Texts().first().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QString("Version   : 4.5.6"));
    // Only the label is compared, since the build value is not fixed by the test.
    EXPECT_TRUE(lines[1].startsWith("Build     : ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString("ReleaseID : 77"));
    EXPECT_EQ(lines[3], QString("Server : http://127.0.0.1:9/gate/"));

    // With a display version the box shows it, as the Settings tab does: one version, one format.
    m_centre->SetDefinedOption(KVGUIOPTION_DISPLAY_VERSION);
    // The test sets both the option and its value before asking for the box again; the display
    // version then replaces 4.5.6 in the first line.
    m_centre->SetConf("DISPLAY_VERSION", "4.5.1");
    const std::unique_ptr<C_KVBoxAnswer> again = Shortcut(Qt::Key_F5, 0);
    ASSERT_TRUE(again->Answered());
    ASSERT_EQ(again->Texts().size(), 1);
    // value(0) gives an empty string for a missing line, where an index out of range would stop
    // the test program.
    EXPECT_EQ(again->Texts().first().split('\n').value(0), QString("Version   : 4.5.1"));
}

// The About box: a line a label, none broken, as wide as its widest line needs.
TEST_F(MainWindow, TheAboutBoxShowsEachLineWhole)
{
    OpenWindow();
    m_centre->SetConf("RELEASE", "77");
    m_centre->SetConf("SERVER_TRANSFERT_URL", "https://backup.example.org/a/rather/long/gate/path/");
    QStringList lines;
    QStringList broken;
    // The labels exist only while the box is open, so their texts and widths are taken here and
    // judged after About has returned.
    C_KVBoxAnswer answer([&](QDialog* dialog) {
        auto* box = dynamic_cast<C_KVMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        for (C_KVLabel* label : box->Texts()) {
            lines << label->text();
            // A label counts as broken when it may wrap or is narrower than its text drawn in its
            // own font. The long server address above is there to force this case.
            if (label->wordWrap() || label->width() < QFontMetrics(label->font()).horizontalAdvance(label->text()))
                broken << label->text();
        }
        EXPECT_TRUE(kvtest::SaveShot(*box, "shell_about"));
        // Press gives back a step, which is run here on the same dialog to press its button and
        // let About return.
        Press(0)(dialog);
    });
    m_gui->About();
    ASSERT_TRUE(answer.Answered());
    ASSERT_EQ(lines.size(), 6) << lines.join("|").toStdString();
    EXPECT_TRUE(lines[0].startsWith("About ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("Version   : ")) << lines[1].toStdString();
    EXPECT_EQ(lines[3], QString("ReleaseID : 77"));
    EXPECT_EQ(lines[4], QString("Server : https://backup.example.org/a/rather/long/gate/path/"));
    EXPECT_TRUE(broken.isEmpty()) << broken.join("|").toStdString();
}

// Runs Quit inside an event loop: 0 when it ended the loop, 7 when the loop ran on after it.
int QuitLoop(C_KVBackupGUI* gui)
{
    QEventLoop loop;
    // Quit has to run while the loop is already turning, so it is put off to the first pass of
    // exec.
    QTimer::singleShot(0, gui, [gui, &loop] {
        gui->Quit();
        // Queued after Quit has returned. If the application was told to end, the loop leaves with
        // 0; otherwise this call ends it with 7. The loop is also the timer's context, so a call
        // still pending is dropped with it.
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    });
    return loop.exec();
}

TEST_F(MainWindow, QuitAsksAndOnlyNoKeepsTheApplicationRunning)
{
    OpenWindow();
    {
        C_KVBoxAnswer no(Press(1));
        // The second button is No: the loop ran on and had to be ended by the helper.
        EXPECT_EQ(QuitLoop(m_gui), 7);
        ASSERT_TRUE(no.Answered());
        EXPECT_EQ(no.Texts(), QStringList({ "Are you sure you want to exit the application ?" }));
    }
    {
        // While a panel shows a modal popup, Quit asks nothing and does nothing.
        m_gui->SetGUIModalMode(true);
        C_KVBoxAnswer none(Press(0));
        EXPECT_EQ(QuitLoop(m_gui), 7);
        EXPECT_FALSE(none.Answered());
        m_gui->SetGUIModalMode(false);
    }
    // Last: once the application is told to quit, no event loop of this process runs again.
    C_KVBoxAnswer yes(Press(0));
    EXPECT_EQ(QuitLoop(m_gui), 0);
    EXPECT_TRUE(yes.Answered());
}

TEST_F(MainWindow, HidingAndShowingFollowTheVisibilityTheForceAndTheStartedFlag)
{
    OpenWindow();
    EXPECT_EQ(m_centre->GetConf("hided"), QString("0")) << "the tray writes the first value";
    m_gui->HideGUI(false);
    EXPECT_EQ(m_centre->GetConf("hided"), QString("0")) << "a window that is not shown is left alone";
    // The force makes the difference: the window is still not shown, yet it is minimized and
    // recorded as hidden.
    m_gui->HideGUI(true);
    EXPECT_TRUE(m_gui->isMinimized());
    EXPECT_EQ(m_centre->GetConf("hided"), QString("1"));
    // Hidden for real, so that the next call starts from an invisible window.
    m_gui->hide();

    m_gui->ShowGUI();
    EXPECT_FALSE(m_gui->isVisible()) << "before the start result the window is only activated";
    m_gui->m_started = true;
    m_gui->ShowGUI();
    EXPECT_TRUE(m_gui->isVisible());
    EXPECT_FALSE(m_gui->isMinimized());
    EXPECT_EQ(m_centre->GetConf("hided"), QString("0"));
    // A value the window does not write itself, so any new record would overwrite it and show up.
    m_centre->SetConf("hided", "marker");
    m_gui->ShowGUI();
    EXPECT_EQ(m_centre->GetConf("hided"), QString("marker")) << "a shown window is not recorded again";
    // The same call without force that did nothing at the start works now, because the window is
    // shown.
    m_gui->HideGUI(false);
    EXPECT_EQ(m_centre->GetConf("hided"), QString("1"));
}

// A move with the buttons held, at a point of the widget given in its own coordinates.
void Move(QWidget* widget, const QPoint& local, Qt::MouseButtons buttons)
{
    // Built by hand because QTest::mouseMove takes no held buttons, and the drag depends on them.
    // The position is given in widget, window and screen coordinates, all for the same point.
    QMouseEvent move(QEvent::MouseMove, local, widget->window()->mapFromGlobal(widget->mapToGlobal(local)),
        widget->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST_F(MainWindow, TheLeftButtonDragsTheWindowAndOtherButtonsDoNot)
{
    OpenWindow();
    m_gui->m_started = true;
    m_gui->ShowGUI();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    const QPoint start = m_gui->pos();
    QWidget* background = m_gui->GetMainPanel();
    const QPoint grip(700, 300);
    QTest::mousePress(background, Qt::RightButton, Qt::NoModifier, grip);
    // The same press, move and release as below, with only the button changed.
    Move(background, grip + QPoint(30, 20), Qt::RightButton);
    QTest::mouseRelease(background, Qt::RightButton, Qt::NoModifier, grip + QPoint(30, 20));
    EXPECT_EQ(m_gui->pos(), start);

    QTest::mousePress(background, Qt::LeftButton, Qt::NoModifier, grip);
    Move(background, grip + QPoint(30, 20), Qt::LeftButton);
    // The window moves by as much as the pointer did, 30 to the right and 20 down.
    EXPECT_EQ(m_gui->pos(), start + QPoint(30, 20));
    QTest::mouseRelease(background, Qt::LeftButton, Qt::NoModifier, grip + QPoint(30, 20));
    // Read only after the release, so that the check below measures the later move alone.
    const QPoint dropped = m_gui->pos();
    // The event still claims that the left button is held, so only the release seen before can
    // keep the window in place.
    Move(background, grip + QPoint(90, 90), Qt::LeftButton);
    EXPECT_EQ(m_gui->pos(), dropped) << "the release ended the drag";
}

TEST_F(MainWindow, OnlineHelpOpensTheSettingOrElseTheSkinsLinkAndOnlyOnTheWeb)
{
    kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini",
        R"([{"name": "HELP_LINK", "description": "", "value": "https://help.example/skin"}])");
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    // The skin's values have to be loaded before the window is created and initialised, which is
    // why this test builds the window itself instead of using OpenWindow.
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    m_gui = new C_KVBackupGUI(qApp);
    ASSERT_TRUE(m_gui->Init());
    // Collects the addresses that would be opened, so that no browser starts during the test.
    C_KVRecordingOpener opener;
    m_gui->Help();
    // A link in the settings now takes the place of the skin's link, which stays loaded.
    m_centre->SetConf("HELP_LINK", "https://help.example/setting");
    m_gui->Help();
    // A link that is not a web address is not opened; the list of opened pages stays at two.
    m_centre->SetConf("HELP_LINK", "file:///etc/passwd");
    m_gui->Help();
    EXPECT_EQ(opener.opened, QStringList({ "https://help.example/skin", "https://help.example/setting" }));
}

TEST_F(MainWindow, PreferencesWaitForANormalStartAndThenOpenTheSettingsTab)
{
    OpenWindow();
    ASSERT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
    m_gui->Preferences();
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
    // The window now counts as ready, but the modal mode set next holds Preferences back on its
    // own. Both conditions have to be met before the state changes.
    m_gui->m_ready = true;
    m_gui->SetGUIModalMode(true);
    m_gui->Preferences();
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_BACKUP);
    m_gui->SetGUIModalMode(false);
    m_gui->Preferences();
    EXPECT_EQ(Manager()->GetState(), KVGUISTATE_CONFIG);
    // The window had not been shown by this test, so Preferences also brings it up.
    EXPECT_TRUE(m_gui->isVisible());
    EXPECT_TRUE(m_gui->GetMainPanel()->findChild<C_KVBackupConfigPanel*>()->isVisible());
}

TEST_F(MainWindow, ATabClickSwitchesTheStateAndTheVisiblePanel)
{
    OpenWindow();
    m_gui->m_started = true;
    m_gui->ShowGUI();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    C_KVBackupMainPanel* main = m_gui->GetMainPanel();
    // Backup comes last because the window starts in that state; this way each click is a real
    // change.
    const QList<QPair<int, QString>> tabs = { { KVGUISTATE_RESTORE, "IDPANEL_RESTORE" },
        { KVGUISTATE_CONFIG, "IDPANEL_CONFIG" }, { KVGUISTATE_BACKUP, "IDPANEL_SAVE" } };
    for (const auto& tab : tabs) {
        QTest::mouseClick(main->TabButton(tab.first), Qt::LeftButton);
        EXPECT_EQ(Manager()->GetState(), tab.first);
        QStringList visible;
        for (C_KVPanel* panel : TabPanels())
            if (panel->isVisible())
                visible << panel->objectName();
        // The list must hold exactly one name, so a panel left visible from the previous tab fails
        // here as well.
        EXPECT_EQ(visible, QStringList({ tab.second }));
        EXPECT_TRUE(main->TabButton(tab.first)->IsTabActivated());
        // Cuts off the 8 characters of "IDPANEL_", so "IDPANEL_SAVE" names its picture "save".
        kvtest::SaveShot(*m_gui, "shell_window_tab_" + tab.second.mid(8).toLower());
    }
    // The skin's entry of the restore tab's start button: its place and the big button font.
    auto* restore = m_gui->findChild<C_KVButton*>("IDBTN_RESTORE");
    ASSERT_NE(restore, nullptr);
    // Place, text and font are checked together, because the font is given to the button apart
    // from its geometry.
    EXPECT_EQ(restore->geometry(), QRect(128, 100, 225, 30));
    EXPECT_EQ(restore->text(), QString("Restore now"));
    EXPECT_EQ(restore->m_font.textFont(), m_centre->GetFont("IDFONT_KVFONT_BIGBUTTON").font);
    // A second shut finds nothing left to delete.
    EXPECT_TRUE(m_gui->Shut());
    // Shut may be called again on a window already taken down, and it still reports success.
    EXPECT_TRUE(m_gui->Shut());
}

TEST_F(MainWindow, CtrlShiftF8OffersTheLogUploadWithTheCompanysName)
{
    OpenWindow();
    m_centre->SetConf("COMPANY_NAME", "KVCompany");
    m_gui->show();
    m_gui->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_gui));
    QString message;
    QString note;
    QString send;
    // The texts are copied out while the dialog is open, as the checks come after it has closed.
    C_KVBoxAnswer close([&](QDialog* dialog) {
        auto* report = dynamic_cast<C_KVReportDialog*>(dialog);
        ASSERT_NE(report, nullptr);
        message = report->MessageLabel()->text();
        note = report->NoteLabel()->text();
        send = report->SendButton()->text();
        kvtest::SaveShot(*report, "shell_window_report_dialog");
        ASSERT_NE(report->CloseButton(), nullptr);
        ASSERT_TRUE(report->CloseButton()->isVisible());
        // The click ends the dialog. Until then keyClick below does not return, since the dialog
        // runs inside it.
        QTest::mouseClick(report->CloseButton(), Qt::LeftButton);
    });
    QTest::keyClick(m_gui, Qt::Key_F8, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(close.Answered());
    // The company name from the settings stands in the middle of the message, so the text on both
    // sides of it is compared too.
    EXPECT_TRUE(message.contains("developpers team of  KVCompany.\nThese informations will be exclusively"))
        << message.toStdString();
    EXPECT_EQ(send, QString("Send log"));
    EXPECT_EQ(note, QString("send the activity log."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the close button ends the dialog";
}

TEST_F(MainWindow, TheSpaceWarningAnswersOneToFive)
{
    OpenWindow();
    for (int answer = 1; answer <= 5; ++answer) {
        // A new dialog for each answer, as each run ends with its own result.
        C_KVBackupWarningDlg dialog(m_gui, m_gui, 1000, 900, 100, 400, 3);
        // Changes the figures before the dialog is run; the 4 files given here must replace the 3
        // from the constructor.
        dialog.Update(500, 4, 950, 50);
        EXPECT_TRUE(dialog.Figures().contains(", 4 files")) << dialog.Figures().toStdString();
        // A zero timer fires only once exec turns the event loop, so the click meets a running
        // dialog.
        QTimer::singleShot(0, &dialog, [&dialog, answer] {
            if (answer == 1)
                QTest::mouseClick(dialog.GetMoreButton(), Qt::LeftButton);
            else if (answer == 2)
                QTest::mouseClick(dialog.CleanupButton(), Qt::LeftButton);
            else
                dialog.RemindMenu()->actions().at(answer - 3)->trigger();
        });
        // The result of exec is the answer itself: 1 and 2 for the buttons, and 3 to 5 for the
        // reminder entries at index 0 to 2.
        EXPECT_EQ(dialog.exec(), answer);
    }
}

TEST_F(MainWindow, TheHelpLinkShowsTheHelpWindowInPlaceOfTheMainWindowWithoutAPage)
{
    OpenWindow();
    m_gui->m_started = true;
    m_gui->ShowGUI();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    C_KVBackupMainPanel* main = m_gui->GetMainPanel();
    C_KVBackupHelpPanel* help = main->HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->objectName(), QString("HELP_WINDOWS"));
    EXPECT_FALSE(help->isVisible());
    // The skin's panel entry gives the window its size and image, and the image its outline.
    EXPECT_EQ(help->size(), QSize(600, 420));
    const QRegion outline = help->mask();
    EXPECT_FALSE(outline.isEmpty());
    EXPECT_TRUE(outline.contains(QPoint(300, 210)));
    // The window's outline is exactly the mask of its image. The next check makes sure that this
    // is not just the full rectangle.
    EXPECT_EQ(outline, QRegion(help->GetMask()));
    EXPECT_NE(outline, QRegion(help->rect())) << "the rounded corners are cut away";
    // The help window takes the place of the main window: one is hidden as the other is shown, and
    // closing the help brings the main window back.
    QTest::mouseClick(main->HelpLink(), Qt::LeftButton);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(m_gui->isVisible());
    kvtest::SaveShot(*help, "shell_help_window");
    QTest::mouseClick(help->Header()->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(m_gui->isVisible());

    // The menu's Online Help, with no page set or skinned, opens the same window.
    C_KVRecordingOpener opener;
    // value(3) gives null when the entry is missing, so the assertion can report it; the text
    // check then guards against a changed order.
    QAction* online = m_gui->GetMenuBar()->actions().first()->menu()->actions().value(3);
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(online->text(), QString("Online Help"));
    online->trigger();
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(m_gui->isVisible());
    // Without a page in the settings or the skin nothing is sent to the browser, and the built-in
    // window is used instead.
    EXPECT_TRUE(opener.opened.isEmpty());
    QTest::mouseClick(help->Header()->CloseButton(), Qt::LeftButton);
    EXPECT_TRUE(m_gui->isVisible());
}

TEST_F(MainWindow, TheHelpLinkOpensTheSkinsHelpPage)
{
    // Here the link comes from the skin alone; no setting is written.
    kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini",
        R"([{"name": "HELP_LINK", "description": "", "value": "https://help.example/skin"}])");
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    m_gui = new C_KVBackupGUI(qApp);
    ASSERT_TRUE(m_gui->Init());
    C_KVRecordingOpener opener;
    // Called directly rather than through a click, as the window is not shown in this test.
    m_gui->GetMainPanel()->OpenHelp();
    EXPECT_EQ(opener.opened, QStringList({ "https://help.example/skin" }));
    // With a page to open, the help window stays closed: it is one or the other.
    EXPECT_FALSE(m_gui->GetMainPanel()->HelpWindow()->isVisible());
}

} // namespace
