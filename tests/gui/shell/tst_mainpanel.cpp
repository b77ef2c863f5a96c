// The main panel's frame on a real window: header, tab bar, central area and footer with the skin's
// images, the tab-bar buttons' look, the activity icon and its way back, the header's login and
// free-space texts, the window's image buttons and the information pop-ups.
#include "core/C_KVAppCenter.h"
#include "foundation/KVStringUtils.h"
#include "gui/shell/C_KVActivityIcon.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVBackupTabBarButton.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVPie.h"
#include "tests/gui/shell/KVShellTestKit.h"
#include "tests/gui/shell/KVShellTrayKit.h"

#include <QAction>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>

using namespace kvshell;

namespace {

// The tree the centre loads without a customisation folder copied into one, with a layer of these
// entries over it.
void WriteTestSkin(const QString& folder, const QByteArray& varEntries, const QByteArray& widgetEntries)
{
    // Without a centre, or with an empty data path, the Qt resource root is the source. The path
    // is joined directly with "All", so it must end in a slash, as ":/" does.
    QString shipped = GetAppCenter() ? GetAppCenter()->GetDataPath() : QString();
    if (shipped.isEmpty())
        shipped = ":/";
    QDirIterator files(shipped + "All", QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // Cutting off the source prefix keeps the relative path: ":/All/x.ini" loses its first two
        // characters and lands in folder + "All/x.ini", so folder needs a closing slash too.
        const QString target = folder + file.mid(shipped.size());
        // QFile::copy creates no directories, so the target's must exist first. It does not
        // overwrite either: a file already in the folder would stay as it is.
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
    // Mac/All lies outside the All tree copied above, so these two files replace no shipped one.
    kvgui::WriteText(folder + "Mac/All/var.ini", varEntries);
    kvgui::WriteText(folder + "Mac/All/widget.ini", widgetEntries);
}

// Fixture for the tests of the main panel: they open the window with the shipped skin or through
// OpenWithTestSkin, call Show where real visibility matters, read widgets through Main and change
// state through Controller.
class MainPanel : public ShellWindowTest
{
protected:
    // Asked for on each call and not cached, because a test may close the window and open another.
    C_KVBackupMainPanel* Main() const { return m_gui->GetMainPanel(); }
    C_KVBackupMainPanelBehavior* Controller() const
    {
        // The cast is unchecked: it holds only while the behaviour registered under KVGUITYPE_MAIN
        // really is a C_KVBackupMainPanelBehavior.
        return static_cast<C_KVBackupMainPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_MAIN));
    }
    void OpenWithTestSkin(const QByteArray& varEntries, const QByteArray& widgetEntries = "[]")
    {
        // The order counts: the files have to exist before the centre is pointed at them, and the
        // centre has to know the folder before the window is opened.
        WriteTestSkin(m_home.Path() + "/custom/", varEntries, widgetEntries);
        m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
        OpenWindow();
        // Guards against a test that silently runs on the shipped skin because the test skin did
        // not load.
        ASSERT_TRUE(m_centre->IsCustom()) << "the test skin loads";
    }
    void Show()
    {
        m_gui->m_started = true;
        m_gui->ShowGUI();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    }

    // Source texts read as the skin's English texts.
    C_KVInstalledTranslator m_translator;
};

// The footer widgets that the shipped skin hides, shown.
const QByteArray kShownFooter = R"([
    {"name": "IDLBL_HEADER_LOGIN", "description": "", "value": {"widget": {"visible": true}}},
    {"name": "IDLBL_ANIMATION_FOOTER", "description": "", "value": {"widget": {"visible": true}}},
    {"name": "IDLBL_ACTIVITY_FOOTER", "description": "", "value": {"widget": {"visible": true}}},
    {"name": "IDBTN_PAUSE_FOOTER", "description": "", "value": {"widget": {"visible": true}}}
])";

TEST_F(MainPanel, TheFrameStandsWhereTheLayoutSaysWithTheSkinsImages)
{
    struct s_Case {
        const char* name;
        QByteArray var;
        // Stands for both switches of the second skin: it tells whether the quit image exists and
        // also whether the help link is shown.
        bool quit;
    };
    const QList<s_Case> cases = {
        { "shipped", QByteArray(), true },
        { "noquit", R"([{"name": "QUIT_BUTTON_IN_GUI", "description": "", "value": false},
            {"name": "HIDE_LINKS", "description": "", "value": true}])",
            false },
    };
    for (const s_Case& one : cases) {
        if (one.var.isEmpty())
            OpenWindow();
        else
            OpenWithTestSkin(one.var);
        C_KVBackupMainPanel* main = Main();
        // The four panels stack without a gap, each starting where the one above ends: 10 + 36 =
        // 46, 46 + 35 = 81, 81 + 474 = 555. Changing one height shifts every panel below it.
        EXPECT_EQ(main->HeaderPanel()->geometry(), QRect(10, 10, 740, 36)) << one.name;
        EXPECT_EQ(main->TabBarPanel()->geometry(), QRect(10, 46, 740, 35)) << one.name;
        EXPECT_EQ(main->CentralPanel()->geometry(), QRect(10, 81, 740, 474)) << one.name;
        EXPECT_EQ(main->FooterPanel()->geometry(), QRect(10, 555, 740, 25)) << one.name;

        // Tabs are 145 wide with 7 between them, so they start at 10, 162 and 314. Backup and
        // install share one place, which works because the install tab is hidden.
        const QList<QPair<int, QRect>> tabs
            = { { KVGUISTATE_BACKUP, QRect(10, 10, 145, 29) }, { KVGUISTATE_INSTALL, QRect(10, 10, 145, 29) },
                  { KVGUISTATE_RESTORE, QRect(162, 10, 145, 29) }, { KVGUISTATE_CONFIG, QRect(314, 10, 145, 29) } };
        for (const auto& tab : tabs) {
            C_KVBackupTabBarButton* button = main->TabButton(tab.first);
            ASSERT_NE(button, nullptr) << tab.first;
            EXPECT_EQ(button->parentWidget(), main->TabBarPanel());
            EXPECT_EQ(button->geometry(), tab.second) << tab.first;
        }
        EXPECT_EQ(main->TabButton(KVGUISTATE_BACKUP)->text(), QString("Backup"));
        EXPECT_EQ(main->TabButton(KVGUISTATE_CONFIG)->text(), QString("Settings"));
        EXPECT_TRUE(main->TabButton(KVGUISTATE_INSTALL)->isHidden());

        // The window's image buttons: the skin's own 11-pixel images.
        C_KVLabel* minimize = main->MinimizeButton();
        ASSERT_NE(minimize, nullptr);
        // Beside the quit image the minimise image stands 15 pixels to its left; without one it
        // takes over the quit image's place at 726.
        EXPECT_EQ(minimize->geometry(), QRect(one.quit ? 711 : 726, 0, 11, 11)) << one.name;
        ASSERT_FALSE(minimize->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_EQ(minimize->pixmap(Qt::ReturnByValue).size(), QSize(11, 11));
        if (one.quit) {
            ASSERT_NE(main->QuitButton(), nullptr);
            EXPECT_EQ(main->QuitButton()->geometry(), QRect(726, 0, 11, 11));
            EXPECT_EQ(qobject_cast<QLabel*>(main->QuitButton())->pixmap(Qt::ReturnByValue).size(), QSize(11, 11));
        } else {
            // The quit image is not made at all in this case, unlike the help link, which is made
            // and then hidden.
            EXPECT_EQ(main->QuitButton(), nullptr);
        }
        // HELP at the tab bar's right end, the pie over header and tab bar.
        C_KVLink* help = main->HelpLink();
        EXPECT_EQ(help->text(), QString("Help"));
        EXPECT_EQ(help->isHidden(), !one.quit) << "made, and hidden where the skin hides links";
        // QRect::right() is left + width - 1, so 1 is added to compare the true edge with the tab
        // bar's width of 740.
        EXPECT_EQ(help->geometry().right() + 1, 740);
        EXPECT_EQ(help->y(), 16);
        // Measured in the main panel: from y = 15 to 65 it crosses the border between header and
        // tab bar at 46.
        EXPECT_EQ(main->Pie()->geometry(), QRect(670, 15, 50, 50));
        // Clear of the window's corner images.
        for (QWidget* corner : QList<QWidget*>({ main->MinimizeButton(), main->QuitButton() })) {
            if (!corner)
                continue;
            EXPECT_FALSE(main->Pie()->geometry().intersects(QRect(corner->mapTo(main, QPoint(0, 0)), corner->size())));
        }
        // The background's opaque pixels give the window its rounded shape.
        EXPECT_FALSE(m_gui->mask().isEmpty()) << one.name;
        // The corner must be cut away while a point near the middle stays in, so neither a full
        // rectangle nor a stray mask passes.
        EXPECT_FALSE(m_gui->mask().contains(QPoint(0, 0)));
        EXPECT_TRUE(m_gui->mask().contains(QPoint(380, 290)));
        // Each round closes its window before its centre goes and ends with a new centre, so one
        // case's customisation does not reach the next.
        CloseWindow();
        // The old centre goes first: its end clears the process-wide centre.
        m_centre.reset();
        // Assigning this without the reset would build the new centre before destroying the old
        // one, whose end would then clear the process-wide centre just set.
        m_centre = std::make_unique<C_KVGUICenter>();
    }
}

TEST_F(MainPanel, EachStateShowsItsTabsAndTheTabBarButtonsLookActivatedOrHovered)
{
    OpenWindow();
    Show();
    const QList<QPair<int, QString>> states = { { KVGUISTATE_BACKUP, "backup" }, { KVGUISTATE_RESTORE, "restore" },
        { KVGUISTATE_CONFIG, "settings" }, { KVGUISTATE_INSTALL, "install" } };
    for (const auto& state : states) {
        Controller()->SetAppliState(E_KVBackupGUIState(state.first));
        // The install state is left out of this list on purpose: while it is set, none of the
        // three tabs may be activated and all of them must be hidden.
        for (const int tab : { KVGUISTATE_BACKUP, KVGUISTATE_RESTORE, KVGUISTATE_CONFIG }) {
            EXPECT_EQ(Main()->TabButton(tab)->IsTabActivated(), tab == state.first) << state.second.toStdString();
            EXPECT_EQ(Main()->TabButton(tab)->isHidden(), state.first == KVGUISTATE_INSTALL);
        }
        // The quit image in the wizard only; Help > Quit stays in the header in every state.
        EXPECT_EQ(Main()->QuitButton()->isHidden(), state.first != KVGUISTATE_INSTALL) << state.second.toStdString();
        ASSERT_NE(m_gui->GetMenuBar(), nullptr);
        EXPECT_TRUE(m_gui->GetMenuBar()->isVisible()) << state.second.toStdString();
        // value(0) gives null for an empty menu bar where an index would assert, so a lost menu
        // fails the check and does not crash the run.
        EXPECT_TRUE(m_gui->GetMenuBar()->actions().value(0) && m_gui->GetMenuBar()->actions().value(0)->menu()
            && m_gui->GetMenuBar()->actions().value(0)->menu()->actions().contains(m_gui->GetQuitAction()))
            << state.second.toStdString();
        kvtest::SaveShot(*m_gui, "shell_mainpanel_state_" + state.second);
    }

    // Activated looks the same as hovered; a click alone changes nothing, and a disabled tab takes no hover.
    Controller()->SetAppliState(KVGUISTATE_BACKUP);
    C_KVBackupTabBarButton* save = Main()->TabButton(KVGUISTATE_BACKUP);
    C_KVBackupTabBarButton* restore = Main()->TabButton(KVGUISTATE_RESTORE);
    C_KVBackupTabBarButton* config = Main()->TabButton(KVGUISTATE_CONFIG);
    // Taken while the backup state is set, so the settings tab is neither activated nor hovered:
    // the baseline for the comparisons below.
    const QImage idle = config->grab().toImage();
    // Sent straight to the button, so the result does not depend on where the real pointer is. The
    // same event objects are sent again further down.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(config, &enter);
    EXPECT_TRUE(config->IsHovered());
    const QImage hovered = config->grab().toImage();
    // If the two looks did not differ, the equality checks that follow would prove nothing.
    EXPECT_NE(hovered, idle);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(config, &leave);
    EXPECT_FALSE(config->IsHovered());
    EXPECT_EQ(config->grab().toImage(), idle);
    // Set on the button itself and without a change of state, so that the look alone is compared.
    config->SetTabActivated(true);
    EXPECT_EQ(config->grab().toImage(), hovered) << "activated is sunken and on, as hovered";
    config->SetTabActivated(false);
    config->setEnabled(false);
    // A disabled tab may look different from an idle one, so the hover is checked against a
    // picture of the disabled look.
    const QImage disabled = config->grab().toImage();
    QApplication::sendEvent(config, &enter);
    EXPECT_FALSE(config->IsHovered());
    EXPECT_EQ(config->grab().toImage(), disabled);
    config->setEnabled(true);
    // Two tabs that differ only in their text: the activated one draws like the hovered idle one.
    QApplication::sendEvent(save, &leave);
    // A leave event takes away only the hover; the activation has to survive it.
    EXPECT_TRUE(save->IsTabActivated());
    EXPECT_FALSE(restore->IsTabActivated());
    EXPECT_FALSE(restore->isChecked()) << "the look never follows Qt's checked state";
}

TEST_F(MainPanel, TheActivityIconShowsFourFramesPerStateAndGoesBackToTheLastLastingState)
{
    OpenWindow();
    C_KVActivityIcon* icon = Main()->ActivityIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->parentWidget(), Main()->FooterPanel());
    EXPECT_EQ(icon->objectName(), QString("IDLBL_ANIMATION_FOOTER"));
    // 256 / 16 gives 16 square frames, four for each of the states 0 to 3.
    EXPECT_EQ(icon->FrameCount(), 16) << "the skin's strip of 256 x 16";
    EXPECT_EQ(icon->Frames().first().size(), QSize(16, 16));
    EXPECT_EQ(icon->getState(), 0);
    EXPECT_EQ(icon->Interval(), 200);

    struct s_Case {
        QList<int> states;
        // The state expected after SetPrevState. State 1 is a passing one and is not remembered:
        // after 3, 1, 1 the way back is still 3; after 2, 3, 1 it is the later 3; after 0, 1, 2
        // the lasting 2 is current and stays.
        int back;
    };
    const QList<s_Case> cases = {
        { {}, 0 },
        { { 3, 1 }, 3 },
        { { 3, 1, 1 }, 3 },
        { { 2, 3, 1 }, 3 },
        { { 0, 1, 2 }, 2 },
    };
    for (const s_Case& one : cases) {
        // State 0 is a lasting one, so setting it first wipes what the previous case left to go
        // back to; the case without states then ends at 0.
        Main()->SetAnimState(0);
        for (const int state : one.states) {
            Main()->SetAnimState(state);
            EXPECT_EQ(Main()->AnimState(), state);
            // The frame on show is one of the state's four from the state's first step on.
            const auto ofState = [&] {
                // Both sides are brought to one format, since images in different formats need not
                // compare equal even when they look the same.
                const QImage shown = icon->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
                // State 3, for example, owns the frames 12 to 15.
                for (int frame = 4 * state; frame < 4 * state + 4; ++frame)
                    if (icon->Frames()[frame].toImage().convertToFormat(QImage::Format_ARGB32) == shown)
                        return true;
                return false;
            };
            // AnimState changes at once, but the picture may follow only with the icon's next
            // step, so it is waited for.
            EXPECT_TRUE(kvtest::WaitUntil(ofState)) << state;
        }
        Main()->SetPrevState();
        EXPECT_EQ(Main()->AnimState(), one.back);
    }
    // The frames move on by themselves while a state lasts.
    Main()->SetAnimState(3);
    const QImage first = icon->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_TRUE(kvtest::WaitUntil([&] { return icon->pixmap(Qt::ReturnByValue).toImage() != first; }));
}

TEST_F(MainPanel, ATestSkinShowsTheFooterAndTheHeadersLoginAndFreeSpace)
{
    // Two switches are needed: the variable brings the free-space label into being, the widget
    // entries show footer and login parts that exist but are hidden.
    OpenWithTestSkin(R"([{"name": "SHOW_HEADERSPACEINFO", "description": "", "value": true}])", kShownFooter);
    Show();
    Controller()->SetAppliState(KVGUISTATE_BACKUP);
    EXPECT_TRUE(Main()->ActivityIcon()->isVisible());
    EXPECT_TRUE(Main()->PauseButton()->isVisible());
    EXPECT_EQ(Main()->PauseButton()->geometry(), QRect(332, 0, 75, 20));
    // The texts are set before the geometry checks, so that the labels are measured with real
    // content.
    Main()->SetFooterLabelText("Backup in progress");
    Main()->SetAnimState(3);
    Main()->SetFooterSpeedLabelText("120 KB/s");
    EXPECT_LE(Main()->SpeedLabel()->geometry().bottom(), Main()->FooterPanel()->height()) << "inside the footer";
    EXPECT_FALSE(Main()->SpeedLabel()->geometry().intersects(
        Main()->findChild<C_KVActivityLabel*>("IDLBL_ACTIVITY_FOOTER")->geometry()));
    Controller()->SetHeaderLoginText("gregory@example.org", "My Laptop");
    QLabel* login = qobject_cast<QLabel*>(Main()->LoginLabel());
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->parentWidget(), Main()->HeaderPanel());
    EXPECT_EQ(login->text(), QString("gregory@example.org\nMy Laptop")) << "the skin's two lines";
    // Plain text keeps a login or computer name with angle brackets from being read as markup.
    EXPECT_EQ(login->textFormat(), Qt::PlainText);
    EXPECT_EQ(login->geometry().topLeft(), QPoint(760 - 20 - 400, 0));
    EXPECT_EQ(login->width(), 250);
    // Both lines whole, descenders included, and still inside the header.
    EXPECT_GE(login->height(), 2 * login->fontMetrics().lineSpacing());
    EXPECT_LE(login->geometry().bottom(), Main()->HeaderPanel()->height());

    // The free-space text follows the figures; a lack of space stays until the next check clears it.
    C_KVLabel* space = Main()->HeaderSpaceLabel();
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->parentWidget(), Main()->HeaderPanel());
    const quint64 gb = 1000000000ull;
    s_KVBackupInfo info;
    info.limited = true;
    info.quota = 10 * gb;
    info.used = 4 * gb;
    // Deliberately not quota minus used, which would be 6 GB: the expected "5 GB" text proves that
    // the label shows the reported free figure and does not work it out.
    info.free = 5 * gb;
    Main()->UpdateStatus(info);
    // Built with SizeToString and not typed out, so the check keeps to that function's number
    // format.
    const QString freeText = SizeToString(5 * gb, 3) + " free of " + SizeToString(10 * gb, 3);
    EXPECT_EQ(space->text(), freeText);
    EXPECT_TRUE(space->isVisible());
    EXPECT_EQ(space->geometry().right() + 1, 640 + 8);
    EXPECT_EQ(space->y(), 20);
    EXPECT_LT(login->geometry().right(), space->x()) << "the login's second line stays clear of the free space";
    kvtest::SaveShot(*m_gui, "shell_mainpanel_testskin_footer");

    // A fixed time makes the space check independent of when the test runs.
    Main()->SetClock([] { return QDateTime(QDate(2026, 3, 4), QTime(10, 0)); });
    // Has to exist before the call that opens the box: it rejects the dialog from inside, and
    // without it the call would wait for a user.
    C_KVBoxAnswer closed([](QDialog* dialog) { dialog->reject(); });
    // The third figure, the free space, is 0 here, which makes the check report a lack; the later
    // call differs only in passing 5 GB there.
    EXPECT_TRUE(Main()->CheckStatusInsufficientSpace(10 * gb, 4 * gb, 0, 100, 1));
    EXPECT_TRUE(closed.Answered());
    EXPECT_EQ(space->text(), QString("Not enough space!"));
    EXPECT_EQ(space->palette().color(space->foregroundRole()), QColor(255, 0, 0));
    Main()->UpdateStatus(info);
    EXPECT_EQ(space->text(), QString("Not enough space!"));
    kvtest::SaveShot(*m_gui, "shell_mainpanel_testskin_nospace");
    // No answer is prepared for this call, as with enough space no box should open.
    EXPECT_FALSE(Main()->CheckStatusInsufficientSpace(10 * gb, 4 * gb, 5 * gb, 100, 1));
    EXPECT_EQ(space->text(), freeText);
    EXPECT_EQ(space->palette().color(space->foregroundRole()), QColor(0, 0, 0));
    // Only the limit is lifted and the figures stay, so the label can disappear for no other
    // reason.
    info.limited = false;
    Main()->UpdateStatus(info);
    EXPECT_FALSE(space->isVisible()) << "no quota, no free-space text";

    // The wizard hides the footer activity; the next tab shows it again.
    Controller()->SetAppliState(KVGUISTATE_INSTALL);
    EXPECT_FALSE(Main()->ActivityIcon()->isVisible());
    EXPECT_FALSE(Main()->PauseButton()->isVisible());
    Controller()->SetAppliState(KVGUISTATE_RESTORE);
    EXPECT_TRUE(Main()->ActivityIcon()->isVisible());
}

TEST_F(MainPanel, TheShippedSkinKeepsTheFooterActivityHiddenAndHasNoFreeSpaceText)
{
    OpenWindow();
    Show();
    Controller()->SetAppliState(KVGUISTATE_BACKUP);
    // Null and not just hidden: without SHOW_HEADERSPACEINFO the label is never made, while the
    // footer widgets below exist and are hidden.
    EXPECT_EQ(Main()->HeaderSpaceLabel(), nullptr);
    // isHidden is true only for a widget hidden itself, so a hidden parent cannot make this pass.
    // The casts give the list one common element type.
    for (QWidget* hidden : { static_cast<QWidget*>(Main()->ActivityIcon()),
             static_cast<QWidget*>(Main()->PauseButton()), Main()->LoginLabel() })
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_TRUE(Main()->findChild<C_KVActivityLabel*>("IDLBL_ACTIVITY_FOOTER")->isHidden());
}

TEST_F(MainPanel, TheMinimiseImageHidesTheWindowAndTheQuitImageAsks)
{
    OpenWindow();
    Show();
    Main()->ActivateSystray();
    QTest::mouseClick(Main()->MinimizeButton(), Qt::LeftButton);
    // Hidden and minimised both count, so the test does not hang on which of the two the platform
    // ends up with.
    EXPECT_TRUE(kvtest::WaitUntil([this] { return !m_gui->isVisible() || m_gui->isMinimized(); }));

    // The window was just put away, so it is shown again; the install state then follows because
    // the quit image is visible only there.
    Show();
    Controller()->SetAppliState(KVGUISTATE_INSTALL);
    ASSERT_TRUE(Main()->QuitButton()->isVisible());
    // Press(1) chooses the second button, which is No. It is set up before the click because the
    // question is answered while the click is still being handled.
    C_KVBoxAnswer no(Press(1));
    QTest::mouseClick(Main()->QuitButton(), Qt::LeftButton);
    ASSERT_TRUE(no.Answered());
    // Translated with the same context and source text as the question, so the comparison holds
    // with a translator installed.
    EXPECT_EQ(no.Texts(),
        QStringList(
            { QCoreApplication::translate("C_KVBackupGUI", "Are you sure you want to exit the application ?") }));
    EXPECT_TRUE(m_gui->isVisible()) << "No keeps the application running";
}

TEST_F(MainPanel, PopupsShowTheirTextIconAndLinkWithOneOkButton)
{
    OpenWindow();
    Show();
    struct s_Case {
        const char* name;
        std::function<void()> open;
        QStringList texts;
        QStringList targets;
    };
    // The flag picks the refused or the stopped wording, and the time is in milliseconds: 90 * 60
    // * 1000 reads 01:30:00. The last case passes 26 hours and 61 seconds, giving 26:01:01, so
    // hours run past 24 and do not turn into days.
    const QList<s_Case> cases = {
        { "popup", [this] { Main()->Popup("Backup of <b>notes</b> done", KVMSGBOX_WARNING); },
            { "Backup of <b>notes</b> done" }, {} },
        { "link",
            [this] {
                Main()->LinkPopup(
                    "Your storage is full.", "Get more", "https://www.example.org/more", KVMSGBOX_INFORMATION);
            },
            { "Your storage is full.", "Get more" }, { "https://www.example.org/more" } },
        { "peak_refused", [this] { Main()->ShowPeakHoursPopup(true, 90 * 60 * 1000ul); },
            { "Initial backup cannot be performed during peak hours, the backup will restart automatically in "
              "01:30:00" },
            {} },
        { "peak_stopped", [this] { Main()->ShowPeakHoursPopup(false, 26 * 3600000ul + 61000ul); },
            { "Initial backup has been stopped as we are entering peak hours, the backup will restart "
              "automatically in 26:01:01" },
            {} },
    };
    for (const s_Case& one : cases) {
        QStringList buttons;
        // Runs inside one.open() while the box is up, which is why the button texts are copied to
        // a list outside: the box may be gone once open() returns.
        C_KVBoxAnswer ok([&](QDialog* dialog) {
            auto* box = dynamic_cast<C_KVMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            for (C_KVButton* button : box->Buttons())
                buttons << button->text();
            kvtest::SaveShot(*box, QString("shell_mainpanel_popup_") + one.name);
            // This click closes the box and lets one.open() return, so the texts and the picture
            // have to be taken before it.
            QTest::mouseClick(box->Buttons().first(), Qt::LeftButton);
        });
        one.open();
        // Stops the test if no box came up, as the texts and targets read next would then mean
        // nothing.
        ASSERT_TRUE(ok.Answered()) << one.name;
        EXPECT_EQ(ok.Texts(), one.texts) << one.name;
        EXPECT_EQ(ok.Targets(), one.targets) << one.name;
        // The first case carries tags in its text; they must arrive among the plain texts
        // unchanged and not be rendered as bold.
        EXPECT_TRUE(ok.Markup().isEmpty()) << "texts are shown as they stand";
        EXPECT_EQ(buttons, QStringList({ "OK" })) << one.name;
    }
}

} // namespace
