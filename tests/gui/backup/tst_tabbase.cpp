// The common base of the Backup and Restore tabs on real widgets over the shipped skin: the
// connection state, the login text, the pause rule through the real pause button, the Cleanup button
// and the one cleanup dialog the interface may have open.
#include "gui/backup/C_KVBackupCleanupDlg.h"
#include "gui/backup/C_KVBackupRestorePanel.h"
#include "gui/backup/C_KVBackupSavePanel.h"
#include "gui/backup/C_KVBackupSaveRestoPanelBehavior.h"
#include "gui/shell/C_KVActivityLabel.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/shell/C_KVPauseButton.h"
#include "gui/widgets/C_KVAnimatedLabel.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVLabel.h"
#include "tests/gui/backup/KVTabTestKit.h"

using namespace kvshell;
using namespace kvtabs;

namespace {

// The smallest tab on the base: the base's widgets and the state label, as each tab builds them.
class C_TestTab : public C_KVBackupSaveRestoPanel
{
public:
    // The state widgets are built even when the base's Init fails, and the base's result is what
    // comes back, so a failure shows in the caller's check and not as a tab without a state label.
    bool Init(C_KVBackupGUI* gui) override
    {
        const bool ok = C_KVBackupSaveRestoPanel::Init();
        SetGUI(gui);
        BuildStateWidgets(QRect(5, 8, 245, 30), QRect(24, 5, 245, 30), "IDFONT_KVFONT_SECURIZEDELTFONT");
        return ok;
    }
    void ShowStatusWithMaskedCategories(bool) override { }
    void UpdateStatusWithMaskedCategories(float, quint64, quint64) override { }
};

// Stands where the engine's save and restore behaviours stand: records the pause button's calls.
class C_TransferRecorder : public QObject
{
    Q_OBJECT
public:
    // The list is borrowed and must outlive the recorder. Two recorders may share one list, which
    // then holds the calls of both in the order they came.
    explicit C_TransferRecorder(QStringList* calls)
        : m_calls(calls)
    {
    }
public slots:
    void Pause() { *m_calls << "Pause"; }
    void Resume() { *m_calls << "Resume"; }

private:
    QStringList* m_calls;
};

// Puts one test tab on the main panel of the window that TabWindowTest builds. The window's own
// Backup and Restore tabs exist beside it and are reached through Tab(), for tests where the tabs
// act on each other.
class TabBase : public TabWindowTest
{
protected:
    void SetUp() override
    {
        TabWindowTest::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so without this
        // check the lines below would run on a window that may not exist.
        if (HasFatalFailure())
            return;
        m_tab = new C_TestTab;
        // The main panel becomes the owner and deletes the tab with its other children, so the
        // fixture needs no clean-up of its own.
        m_tab->setParent(m_gui->GetMainPanel());
        ASSERT_TRUE(m_tab->Init(m_gui)) << "every customisation and the connection succeed";
        m_tab->setGeometry(10, 81, 740, 474);
        m_tab->show();
        m_tab->raise();
        m_gui->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_gui));
    }
    // Gives null when the manager's behaviour for this type is missing or is not a save/restore
    // controller; callers check the result before using it.
    C_KVBackupSaveRestoPanel* Tab(E_KVBackupGUIType type) const
    {
        auto* controller = dynamic_cast<C_KVBackupSaveRestoPanelBehavior*>(Manager()->GetBehaviorByType(type));
        return controller ? controller->m_panel : nullptr;
    }
    C_KVBackupRestorePanel* Restore() const { return dynamic_cast<C_KVBackupRestorePanel*>(Tab(KVGUITYPE_RESTORE)); }

    C_TestTab* m_tab = nullptr;
};

TEST_F(TabBase, TheCommonWidgetsStandWhereTheSkinPutsThem)
{
    EXPECT_EQ(m_tab->TileOrder(),
        QList<e_KVBackupCategory>(
            { KVCATEGORY_FILES, KVCATEGORY_DOCUMENTS, KVCATEGORY_PICTURES, KVCATEGORY_MUSIC, KVCATEGORY_MAIL }));
    EXPECT_EQ(m_tab->CleanupButton()->geometry(), QRect(10, 85, 110, 20));
    // isHidden() reads the button's own flag, whereas isVisible() would also be false because of a
    // hidden ancestor. The check therefore proves that the button itself was hidden.
    EXPECT_TRUE(m_tab->CleanupButton()->isHidden());
    EXPECT_EQ(m_tab->CleanupButton()->text(), QString("Remove")) << "the shipped text of Cleanup";
    EXPECT_EQ(m_tab->PauseButton()->geometry(), QRect(5, 280, 75, 20));
    EXPECT_EQ(m_tab->ActivityIcon()->geometry(), QRect(5, 260, 16, 16));
    EXPECT_EQ(m_tab->ActivityLabel()->geometry(), QRect(25, 260, 300, 40));
    EXPECT_EQ(m_tab->LoginLabel()->geometry(), QRect(5, 435, 250, 35));
    EXPECT_GT(m_tab->StateAnimation()->FrameCount(), 7) << "eight frames cut from the online strip";
    // Nothing in this test sets a state, so "Online" is what the tab shows straight after SetUp.
    EXPECT_EQ(m_tab->StateLabel()->text(), QString("Online"));
    kvtest::SaveShot(*m_tab, "tabbase_online");
}

TEST_F(TabBase, TheConnectionStateShowsItsTextColourAndAnimation)
{
    struct s_Case {
        e_KVNetworkStatus status;
        QString text;
        QColor colour;
        int animation;
    };
    // Three different statuses end in the same "Offline" look, and "Maintenance" differs from them
    // in text and colour but shares animation 1.
    const QList<s_Case> cases = {
        { KVNETSTATUS_ONLINE, "Online", QColor(0, 128, 0), 0 },
        { KVNETSTATUS_UNUSABLE, "Maintenance", QColor(255, 128, 0), 1 },
        { KVNETSTATUS_NO_ANSWER, "Offline", QColor(255, 0, 0), 1 },
        { KVNETSTATUS_OFFLINE, "Offline", QColor(255, 0, 0), 1 },
        { KVNETSTATUS_VERSION_REFUSED, "Offline", QColor(255, 0, 0), 1 },
    };
    for (const s_Case& one : cases) {
        m_tab->SetStateLabel(one.status);
        EXPECT_EQ(m_tab->StateLabel()->text(), one.text) << int(one.status);
        EXPECT_EQ(m_tab->StateLabel()->palette().color(QPalette::WindowText), one.colour) << int(one.status);
        EXPECT_EQ(m_tab->StateAnimation()->getState(), one.animation) << int(one.status);
        kvtest::SaveShot(*m_tab, QString("tabbase_state_%1").arg(int(one.status)));
    }
    // A tab whose own Init has not run yet has no state label: nothing happens.
    C_TestTab unbuilt;
    unbuilt.SetStateLabel(KVNETSTATUS_OFFLINE);
    EXPECT_EQ(unbuilt.StateLabel(), nullptr);
}

TEST_F(TabBase, EachLoginLineTooWideIsCutAloneAndTheTooltipThenHoldsItAll)
{
    const QString fits = "me@example.org";
    const QString wide = "A backup set with a name far too long to stand on one line of this label";
    struct s_Case {
        QString text;
        bool cut;
    };
    // The last case splits into three lines, an empty one, the wide one and another empty one, so
    // empty lines must survive the cut in their places.
    const QList<s_Case> cases
        = { { fits, false }, { fits + "\nMy Mac", false }, { fits + "\n" + wide, true }, { "\n" + wide + "\n", true } };
    for (const s_Case& one : cases) {
        m_tab->SetLoginText(one.text);
        const QStringList given = one.text.split('\n');
        const QStringList shown = m_tab->LoginLabel()->text().split('\n');
        ASSERT_EQ(shown.size(), given.size()) << one.text.toStdString();
        for (int line = 0; line < given.size(); ++line) {
            // A line that fits must come back unchanged even when its neighbour is cut: in the
            // third case the address stays whole above the shortened name.
            if (given[line] != wide) {
                EXPECT_EQ(shown[line], given[line]);
                continue;
            }
            EXPECT_TRUE(shown[line].endsWith("...")) << shown[line].toStdString();
            // Takes the three dots off again, leaving the part of the original that was kept.
            const QString kept = shown[line].chopped(3);
            EXPECT_TRUE(wide.startsWith(kept));
            EXPECT_LE(
                QFontMetrics(m_tab->LoginLabel()->font()).horizontalAdvance(shown[line]), m_tab->LoginLabel()->width());
            // Together with the check above, this pins the cut to one length. If 30 characters
            // were kept, those 30 and the dots must fit, while 31 and the dots must be wider than
            // the label. An exact fit counts as fitting.
            EXPECT_GT(QFontMetrics(m_tab->LoginLabel()->font()).horizontalAdvance(wide.left(kept.size() + 1) + "..."),
                m_tab->LoginLabel()->width())
                << "cut no more than needed";
        }
        // The tooltip carries the whole text with its line breaks, not just the line that was cut,
        // and stays empty when nothing was cut.
        EXPECT_EQ(m_tab->LoginLabel()->toolTip(), one.cut ? one.text : QString()) << one.text.toStdString();
    }
    kvtest::SaveShot(*m_tab, "tabbase_login_cut");
    // Not even "..." fits: the line becomes "..." alone.
    m_tab->LoginLabel()->resize(4, 35);
    m_tab->SetLoginText("abc");
    EXPECT_EQ(m_tab->LoginLabel()->text(), QString("..."));
}

TEST_F(TabBase, TheConnectionStateHoldsThePauseButtonAndResumingGivesThePreviousTextBack)
{
    QStringList calls;
    C_TransferRecorder save(&calls), restore(&calls);
    m_tab->PauseButton()->SetTransferTargets(&restore, &save);

    m_tab->SetActivityLabelText("Backing up");
    EXPECT_TRUE(m_tab->PauseButton()->isEnabled());
    {
        // The hand has to be ready before the click, because an open menu can hold mouseClick
        // until an entry is chosen.
        C_KVMenuHand hand("Pause for 1 hour");
        QTest::mouseClick(m_tab->PauseButton(), Qt::LeftButton);
        ASSERT_TRUE(hand.Clicked());
    }
    EXPECT_EQ(calls, QStringList({ "Pause", "Pause" })) << "the real button pauses restore and backup";
    // The engine's answer, as the main panel forwards it.
    m_tab->SetGUItoPause(true);
    EXPECT_EQ(m_tab->ActivityLabel()->text(), QString("Paused"));
    kvtest::SaveShot(*m_tab, "tabbase_paused");
    m_tab->SetGUItoPause(false);
    EXPECT_EQ(m_tab->ActivityLabel()->text(), QString("Backing up"));

    // Under these two texts the pause answer changes neither the label nor the button, so the
    // connection state outranks the pause.
    for (const QString& state : { QString("Offline"), QString("Maintenance") }) {
        m_tab->SetActivityLabelText(state);
        EXPECT_FALSE(m_tab->PauseButton()->isEnabled()) << state.toStdString();
        m_tab->SetGUItoPause(true);
        EXPECT_EQ(m_tab->ActivityLabel()->text(), state) << "the connection state keeps the text";
        EXPECT_FALSE(m_tab->PauseButton()->isEnabled());
        // Ends the pause before the new text is set, so the next round starts unpaused from
        // "Backing up".
        m_tab->SetGUItoPause(false);
        m_tab->SetActivityLabelText("Backing up");
        EXPECT_TRUE(m_tab->PauseButton()->isEnabled()) << "any other text enables it again";
    }
    m_tab->SetActivityLabelText("Offline");
    // The last loop round left "Backing up", then "Offline" replaced it, so one step back gives
    // "Backing up".
    m_tab->SetActivityPrevText();
    EXPECT_EQ(m_tab->ActivityLabel()->text(), QString("Backing up"));
    EXPECT_TRUE(m_tab->PauseButton()->isEnabled()) << "the previous text also applies the rule";
}

TEST_F(TabBase, TheActivityIconComesBackToItsStateBeforeOffline)
{
    m_tab->SetActivityAnimState(2);
    m_tab->SetActivityAnimState(1);
    EXPECT_EQ(m_tab->ActivityIcon()->getState(), 1);
    m_tab->SetActivityPrevState();
    // The stored state and the icon are checked separately, since both have to return from 1 to 2.
    EXPECT_EQ(m_tab->ActivityAnimState(), 2);
    EXPECT_EQ(m_tab->ActivityIcon()->getState(), 2);
}

TEST_F(TabBase, TheShippedSkinKeepsCleanupHiddenWhateverTheGreyFlag)
{
    for (const bool grey : { false, true }) {
        m_tab->GreyCleanUp(grey);
        EXPECT_TRUE(m_tab->CleanupButton()->isHidden()) << grey;
    }
}

TEST_F(TabBase, ASkinThatShowsCleanupGreysItByTheFlag)
{
    // The fixture's window was built with the shipped skin and is closed before the skin changes;
    // from here on the test uses a tab of its own.
    CloseWindow();
    kvgui::WriteText(m_home.Path() + "/custom/All/All/var.ini",
        R"([{"name": "HIDE_REMOVE_BUTTON", "description": "", "value": false}])");
    // The file must be written before LoadCusto, and the tab built after it, for the changed value
    // to reach the button.
    m_centre->SetCustomizable(true, m_home.Path() + "/custom/");
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    C_TestTab tab;
    tab.Init(nullptr);
    tab.resize(740, 474);
    // The tab has no parent, so it must be shown itself before isVisible() can be true for its
    // button.
    tab.show();
    // The second false proves that a greyed button can be enabled again.
    for (const bool grey : { false, true, false }) {
        tab.GreyCleanUp(grey);
        EXPECT_TRUE(tab.CleanupButton()->isVisible()) << grey;
        EXPECT_EQ(tab.CleanupButton()->isEnabled(), !grey);
    }
}

TEST_F(TabBase, CleanupRunsOneDialogAndGivesTheRestoreButtonsBackOnlyIfTheyWereEnabled)
{
    C_KVBackupSaveRestoPanel* save = Tab(KVGUITYPE_SAVE);
    C_KVBackupRestorePanel* restore = Restore();
    ASSERT_NE(save, nullptr);
    ASSERT_NE(restore, nullptr);
    // The shipped skin hides this button, so the test shows it before clicking.
    save->CleanupButton()->show();
    auto* main = static_cast<C_KVBackupMainPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_MAIN));
    // The false round catches code that simply enables both buttons once the dialog closes.
    for (const bool enabled : { true, false }) {
        restore->SetRestoreButtonEnabled(enabled);
        restore->SetRestoreAllButtonEnabled(enabled);
        EXPECT_FALSE(C_KVBackupSaveRestoPanel::IsCleaningUp());
        int dialogs = 0;
        // Starts as true so that the check after the click fails if the dialog's handler never
        // runs.
        bool during = true;
        // Set up before the click, which does not return until the dialog is closed. The handler
        // writes to locals by reference, so they are declared ahead of it.
        C_KVBoxAnswer answer([&](QDialog* dialog) {
            dialogs += dynamic_cast<C_KVBackupCleanupDlg*>(dialog) ? 1 : 0;
            EXPECT_TRUE(C_KVBackupSaveRestoPanel::IsCleaningUp());
            EXPECT_FALSE(save->CleanupButton()->isEnabled());
            // Becomes false only if both buttons are off, so one button left enabled is enough to
            // fail the test.
            during = restore->IsRestoreButtonEnabled() || restore->IsRestoreAllButtonEnabled();
            // Entered again while the dialog runs: from the other tab and from the main controller.
            restore->CleanupClicked();
            main->LaunchCleanup();
            EXPECT_EQ(QApplication::activeModalWidget(), dialog) << "no second dialog";
            kvtest::SaveShot(*dialog, "tabbase_cleanup_dialog");
            // Escape rejects the dialog, which lets the click that opened it return.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::mouseClick(save->CleanupButton(), Qt::LeftButton);
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(dialogs, 1);
        EXPECT_FALSE(during) << "both restore buttons are off while the dialog runs";
        // The flag is static and shared by the tabs, so it must be down again before the next
        // round begins.
        EXPECT_FALSE(C_KVBackupSaveRestoPanel::IsCleaningUp());
        EXPECT_TRUE(save->CleanupButton()->isEnabled());
        EXPECT_EQ(restore->IsRestoreButtonEnabled(), enabled);
        EXPECT_EQ(restore->IsRestoreAllButtonEnabled(), enabled);
    }
}

TEST_F(TabBase, TheMainControllerLaunchesTheBackupTabsCleanup)
{
    auto* main = static_cast<C_KVBackupMainPanelBehavior*>(Manager()->GetBehaviorByType(KVGUITYPE_MAIN));
    C_KVBoxAnswer answer([](QDialog* dialog) {
        EXPECT_NE(dynamic_cast<C_KVBackupCleanupDlg*>(dialog), nullptr);
        // A window of its own: the view it is opened from is not its parent.
        EXPECT_EQ(dialog->parent(), nullptr);
        dialog->reject();
    });
    // Called without showing the Cleanup button first: this way in does not go through a click.
    main->LaunchCleanup();
    EXPECT_TRUE(answer.Answered());
}

} // namespace

#include "tst_tabbase.moc"
