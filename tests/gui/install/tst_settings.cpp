// The Settings tab against the real Conf behaviour: each control clicked and its setting read back,
// the reports shown without becoming requests, the retention and versions lists with values of
// their own, and the free-space warning of the main panel's checks.
#include "behavior/C_KVBehaviorUpgrade.h"
#include "gui/install/C_KVBackupConfigPanel.h"
#include "gui/install/C_KVBackupConfigPanelBehavior.h"
#include "gui/install/C_KVBackupStatusBox.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "platform/C_KVLoginItemList.h"
#include "tests/gui/install/KVSettingsTestKit.h"
#include "tests/gui/shell/KVShellHands.h"

using namespace kvsettingstest;

namespace {

// Shows the Settings tab on its own and works it from both ends: clicks and list choices are read
// back through Live(), and Conf reports are checked against the controls. SetUp() loads the
// options, builds the tab and then calls AskConf(), whose reports fill the controls. SetLive()
// followed by AskConf() plays a change made by the service. Tests often bring a box to a known
// state first, as defaults differ, and count reports to make sure that showing a value does not
// send it again.
class Settings : public SettingsRun
{
protected:
    QStringList CoreOptions() const override
    {
        // The maximum of 10 gives the versions list its ten entries, which the test of a higher
        // count relies on.
        return { R"({"name": "VERSION_MIN", "description": "", "value": 1})",
            R"({"name": "VERSION_MAX", "description": "", "value": 10})" };
    }
    void SetUp() override
    {
        SettingsRun::SetUp();
        // An ASSERT that failed in the base does not stop this method, so it is checked here
        // before a tab is built on a broken run.
        if (HasFatalFailure())
            return;
        // The tab is built from these options, so a customisation that did not load is reported
        // here and not as a wrong list later.
        ASSERT_EQ(GetGUICenter()->GetConf("VERSION_MAX"), QString("10"));
        m_tab = std::make_unique<C_KVBackupConfigPanel>();
        EXPECT_TRUE(m_tab->Init(nullptr));
        m_tab->resize(740, 474);
        m_tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tab.get()));
        // Asked after the tab is built, so that it is there to receive the reports.
        Conf()->AskConf();
    }
    void TearDown() override
    {
        // The tab follows Conf's reports, so it is destroyed before the base ends the run.
        m_tab.reset();
        SettingsRun::TearDown();
    }
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 10)); }

    std::unique_ptr<C_KVBackupConfigPanel> m_tab;
};

TEST_F(Settings, EachControlSendsItsSettingAndReportsSendNothingBack)
{
    EXPECT_TRUE(kvtest::SaveShot(*m_tab, "settings_tab"));
    Click(m_tab->StartupBox());
    // Compared with the box and not with a fixed value, as the state before the click depends on
    // the default.
    EXPECT_EQ(Live("auto_start"), QString(m_tab->StartupBox()->isChecked() ? "1" : "0"));
    const bool startup = m_tab->StartupBox()->isChecked();
    Click(m_tab->StartupBox());
    EXPECT_NE(m_tab->StartupBox()->isChecked(), startup);

    // Changing the index from code makes the combo box signal just as a user's choice does.
    m_tab->ReportList()->setCurrentIndex(1);
    EXPECT_EQ(Live("kvbackup_reporting"), QString("1"));
    m_tab->ReportList()->setCurrentIndex(0);
    EXPECT_EQ(Live("kvbackup_reporting"), QString("0"));

    // Hidden files on, system files allowed while the window is not active, then hidden files off.
    if (m_tab->HiddenBox()->isChecked())
        Click(m_tab->HiddenBox());
    // The box is clear by now whatever its default was, so this click surely turns it on.
    Click(m_tab->HiddenBox());
    EXPECT_EQ(Live("hidden"), QString("1"));
    EXPECT_FALSE(m_tab->SystemBox()->isHidden());
    // In an active window, ticking system files asks a question. Nothing here would answer it, so
    // the activation is taken away, and the wait lets that change arrive.
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_tab->isActiveWindow(); }));
    Click(m_tab->SystemBox());
    EXPECT_EQ(Live("system"), QString("1"));
    // System files depend on hidden ones: switching hidden off also stores 0 for system, then
    // clears and hides that box.
    Click(m_tab->HiddenBox());
    EXPECT_EQ(Live("hidden"), QString("0"));
    EXPECT_EQ(Live("system"), QString("0"));
    EXPECT_TRUE(m_tab->SystemBox()->isHidden());
    EXPECT_FALSE(m_tab->SystemBox()->isChecked());

    // Versions.
    if (!m_tab->VersionsBox()->isChecked())
        Click(m_tab->VersionsBox());
    EXPECT_EQ(Live("versioning_enable"), QString("1"));
    m_tab->VersionsList()->setCurrentIndex(2);
    // Index 2 stands for three versions, as the list starts at 1.
    EXPECT_EQ(Live("max_versioning"), QString("3"));
    // The GUI centre keeps its own copy of the setting, which must follow the stored one.
    EXPECT_EQ(GetGUICenter()->GetConf("activate_versionning"), QString("1"));

    // Deleted files: immediately, then 45 days.
    Click(m_tab->ImmediateRadio());
    // Immediate removal has no setting of its own; it is a retention of 0 days.
    EXPECT_EQ(Live("purge_min_days"), QString("0"));
    Click(m_tab->KeepRadio());
    // The fixed entries are 15, 30 and 45 days, so index 2 is 45.
    m_tab->DaysList()->setCurrentIndex(2);
    EXPECT_EQ(Live("purge_min_days"), QString("45"));
    EXPECT_EQ(GetGUICenter()->GetConf("PurgeNbdays"), QString("45"));

    // A report of every setting again changes nothing stored.
    QSignalSpy save(Conf(), &C_KVBehaviorConf::ConfUpdate_Save);
    QSignalSpy purge(Conf(), &C_KVBehaviorConf::ConfUpdate_Purge);
    Conf()->AskConf();
    EXPECT_EQ(save.count(), 1);
    EXPECT_EQ(purge.count(), 1);
    EXPECT_EQ(Live("purge_min_days"), QString("45"));
    EXPECT_EQ(m_tab->PasswordLabel()->text(), QString("Password: **********"));
}

TEST_F(Settings, TheRetentionListKeepsAValueOfItsOwnAndZeroHidesIt)
{
    // 15, 30 and 45 have entries at 0 to 2. The value 20 has none and is added as a fourth at
    // index 3, and 0 hides the list and leaves it at index 0. The case of 20 comes last, so its
    // entry can be checked after the loop.
    const struct {
        int reported, index;
        bool listShown;
    } cases[] = { { 0, 0, false }, { 15, 0, true }, { 30, 1, true }, { 45, 2, true }, { 20, 3, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        Conf()->SetConf_Purge(c.reported);
        EXPECT_EQ(m_tab->DaysList()->currentIndex(), c.index);
        // isHidden() asks for the list's own flag, where isVisible() would also depend on its
        // parents.
        EXPECT_EQ(!m_tab->DaysList()->isHidden(), c.listShown);
        EXPECT_EQ(m_tab->ImmediateRadio()->isChecked(), c.reported == 0);
        EXPECT_EQ(GetGUICenter()->GetConf("PurgeNbdays"), QString::number(c.reported));
        // The user's retention stays as reported: never rewritten to another number of days.
        EXPECT_EQ(Live("purge_min_days"), QString::number(c.reported));
    }
    EXPECT_EQ(m_tab->DaysList()->itemText(3), QString("20"));
    EXPECT_TRUE(kvtest::SaveShot(*m_tab, "settings_tab_retention"));
    // The added entry is selected now, so index 0 is a real change and sends 15.
    m_tab->DaysList()->setCurrentIndex(0);
    EXPECT_EQ(Live("purge_min_days"), QString("15"));
}

TEST_F(Settings, AVersionCountAboveTheMaximumIsAppended)
{
    Conf()->SetConf_Versionning(true, 3);
    EXPECT_EQ(m_tab->VersionsList()->count(), 10);
    EXPECT_EQ(m_tab->VersionsList()->currentIndex(), 2);
    // The service's copy brings a count above the list.
    SetLive("max_versioning", "12");
    Conf()->AskConf();
    // Twelve is added as a single entry after the ten, without one for 11. Its index is therefore
    // 10, and the rule of index plus one does not hold for it.
    EXPECT_EQ(m_tab->VersionsList()->count(), 11);
    EXPECT_EQ(m_tab->VersionsList()->currentText(), QString("12"));
    EXPECT_EQ(Live("max_versioning"), QString("12")) << "a report is not sent back";
}

TEST_F(Settings, TheStatusBoxWarnsOnTheMainPanelsCheckAndTheUpgradeTextsStandAsTheyAre)
{
    C_KVBackupConfigPanelBehavior controller;
    // Set by hand in place of the main panel. The controller gets a plain pointer, and the tab
    // stays owned by the fixture.
    controller.m_panel = m_tab.get();
    controller.WarningPanelConfigStatusBox(true);
    EXPECT_TRUE(m_tab->SpaceWarningShown());
    controller.WarningPanelConfigStatusBox(false);
    EXPECT_FALSE(m_tab->SpaceWarningShown());
    // The controller shows the tab for the configuration state and hides it for the backup state.
    controller.SetState(KVGUISTATE_BACKUP);
    EXPECT_FALSE(m_tab->isVisible());
    controller.SetState(KVGUISTATE_CONFIG);
    EXPECT_TRUE(m_tab->isVisible());

    EXPECT_TRUE(m_tab->UpgradeButton()->isHidden());
    // The signal is emitted from the test in place of a real upgrade check. The label does not
    // repeat the version passed with it.
    emit GetKVBehaviorManager()->GetBehaviorUpgrade()->Ret_UpgradeAvailable(true, "9.9");
    EXPECT_FALSE(m_tab->UpgradeButton()->isHidden());
    EXPECT_EQ(m_tab->UpgradeLabel()->text(), QString("New Version : available"));
    emit GetKVBehaviorManager()->GetBehaviorUpgrade()->Ret_UpgradeDownloadStart();
    EXPECT_EQ(m_tab->UpgradeLabel()->text(), QString("New version: initialising"));
}

} // namespace

namespace {

TEST_F(Settings, TheSystemFilesQuestionComesOnlyWhileTheWindowIsActiveAndNoClearsTheBox)
{
    // Brings the tab to the start that the loop needs: hidden files on, so that the system box is
    // shown, and system files off, so that the next click ticks it.
    if (!m_tab->HiddenBox()->isChecked())
        Click(m_tab->HiddenBox());
    ASSERT_FALSE(m_tab->SystemBox()->isHidden());
    if (m_tab->SystemBox()->isChecked())
        Click(m_tab->SystemBox());
    ASSERT_EQ(Live("system"), QString("0"));
    // Button 1 refuses and button 0 allows. The refusal comes first, as it leaves the box clear
    // and the second click ticks it again; after a yes the next click would untick it.
    const struct {
        int press;
        bool allowed;
        const char* shot;
    } answers[] = { { 1, false, "settings_system_files_question" }, { 0, true, nullptr } };
    // After a No the box asks again at the next check.
    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.press);
        // Has to be waiting before the click, because the question is modal and the click returns
        // after it is answered.
        kvshell::C_KVBoxAnswer box([&](QDialog* dialog) {
            if (answer.shot) {
                EXPECT_TRUE(kvtest::SaveShot(*dialog, answer.shot));
            }
            kvshell::Press(answer.press)(dialog);
        });
        // Each box takes the activation: the tab gets it back first.
        QApplication::setActiveWindow(m_tab.get());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_tab->isActiveWindow(); }));
        Click(m_tab->SystemBox());
        ASSERT_TRUE(box.Answered());
        ASSERT_FALSE(box.Texts().isEmpty());
        EXPECT_TRUE(box.Texts().first().contains("Allow the backup of system files?"));
        EXPECT_EQ(m_tab->SystemBox()->isChecked(), answer.allowed);
        EXPECT_EQ(Live("system"), QString(answer.allowed ? "1" : "0"));
        // Refusing system files leaves the hidden files setting alone.
        EXPECT_EQ(Live("hidden"), QString("1"));
    }
}

TEST_F(Settings, TheStartUpBoxAddsAndRemovesTheAutostartEntry)
{
    // Reads the entries from disk again at each call, so the checks compare files and not what the
    // tab remembers.
    const auto items = [] {
        QList<C_KVLoginItemList::s_Item> list;
        C_KVLoginItemList::Read(list);
        return list;
    };
    // A fresh account had no autostart folder: the default start at log-in made it, and the box shows
    // the entry.
    EXPECT_EQ(C_KVLoginItemList::Folder(), m_home.Sub(".config/autostart"));
    EXPECT_TRUE(m_tab->StartupBox()->isChecked());
    EXPECT_EQ(items().size(), 1);
    Click(m_tab->StartupBox());
    EXPECT_TRUE(items().isEmpty());
    Click(m_tab->StartupBox());
    ASSERT_EQ(items().size(), 1);
    // The entry has to name something to start; its presence alone would not be enough.
    EXPECT_FALSE(items().first().path.isEmpty());
    EXPECT_EQ(Live("auto_start"), QString("1"));
    // Once only, however often it is asked.
    Conf()->SetConf_AutoStart(true);
    EXPECT_EQ(items().size(), 1);
    Click(m_tab->StartupBox());
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(Live("auto_start"), QString("0"));
}

TEST_F(Settings, TheStartUpBoxIsTickedOnlyWhenTheEntryIsWritten)
{
    // XDG_CONFIG_HOME names the folder; a file where its autostart folder should be takes no entry.
    const QString config = m_home.Sub("xdg-config");
    // Set for the whole process, so the login entries are looked for in this folder until the
    // variable is removed at the end of the test.
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    ASSERT_TRUE(QDir().mkpath(config));
    // A plain file under the folder's name makes creating the folder fail whatever rights the user
    // has.
    QFile blocker(config + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Start at log-in is on by default, but the report finds no place for its entry, so the box
    // stays clear.
    Conf()->AskConf();
    EXPECT_FALSE(m_tab->StartupBox()->isChecked());
    Click(m_tab->StartupBox());
    EXPECT_FALSE(m_tab->StartupBox()->isChecked()) << "the entry could not be written";
    // The wish is kept although the box is clear. That is why the later report can write the entry
    // without another click.
    EXPECT_EQ(Live("auto_start"), QString("1"));

    // Once the folder can be made, the next report shows the entry written there.
    ASSERT_TRUE(QFile::remove(config + "/autostart"));
    Conf()->AskConf();
    EXPECT_TRUE(m_tab->StartupBox()->isChecked());
    QList<C_KVLoginItemList::s_Item> items;
    ASSERT_TRUE(C_KVLoginItemList::Read(items));
    ASSERT_EQ(items.size(), 1);
    // The path shows that the entry went to the folder named by the variable and not to the one
    // under the home folder.
    EXPECT_TRUE(items.first().file.startsWith(config + "/autostart/")) << items.first().file.toStdString();
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(Settings, ResetGivesEverySettingItsDefaultThroughTheReports)
{
    Conf()->SetConf_Purge(45);
    // The default is remembered instead of written into the test; the click then moves the setting
    // away from it.
    const QString hidden = Live("hidden");
    Click(m_tab->HiddenBox());
    ASSERT_NE(Live("hidden"), hidden);
    Click(m_tab->DefaultButton());
    // 45 was set above as a value other than the default, so that the reset has something to
    // change.
    EXPECT_NE(Live("purge_min_days"), QString("45"));
    EXPECT_EQ(Live("hidden"), hidden) << "the click is undone";
    // The tab shows what the reports of the reset said.
    EXPECT_EQ(m_tab->HiddenBox()->isChecked(), Live("hidden") == "1");
    // The default retention may be 0, which ticks the immediate choice and hides the list. The
    // list's text is compared only when there are days to show.
    const bool immediate = Live("purge_min_days") == "0";
    EXPECT_EQ(m_tab->ImmediateRadio()->isChecked(), immediate);
    if (!immediate) {
        EXPECT_EQ(m_tab->DaysList()->currentText(), Live("purge_min_days"));
    }
    EXPECT_EQ(GetGUICenter()->GetConf("PurgeNbdays"), Live("purge_min_days"));
}

// A customisation that hides the start-up and e-mail report choices and leaves versions to the service.
class SettingsSwitched : public Settings
{
protected:
    // Replaces the customisation for this fixture alone; the base still builds its own tab from it
    // in SetUp().
    QByteArray Customisation() const override
    {
        return R"([{"name": "DISABLE_AUTOSTART", "description": "", "value": true},
{"name": "MASK_EMAIL_REPORT_SETTINGS", "description": "", "value": true},
{"name": "VERSIONNING_BY_BACK", "description": "", "value": true}])";
    }
};

TEST_F(SettingsSwitched, TheSwitchesKeepStartUpOffHideReportsAndShowTheServicesVersions)
{
    // Building the tab turns the start at log-in off; a click and a report of it on do too.
    SetLive("auto_start", "1");
    // A second tab beside the fixture's: the setting was put to 1 after that one was built, so the
    // 0 read below comes from building this one.
    C_KVBackupConfigPanel tab;
    EXPECT_TRUE(tab.Init(nullptr));
    EXPECT_EQ(Live("auto_start"), QString("0"));
    tab.resize(740, 474);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    Conf()->AskConf();
    EXPECT_FALSE(tab.StartupBox()->isChecked());
    Click(tab.StartupBox());
    EXPECT_TRUE(tab.StartupBox()->isChecked()) << "until the next report";
    // The tick is on the screen alone: the click does not store a start at log-in.
    EXPECT_EQ(Live("auto_start"), QString("0"));
    SetLive("auto_start", "1");
    // The report brings 1 and the tab answers it with 0. In this case a report does lead to a
    // request, as the switch outranks the setting.
    Conf()->AskConf();
    EXPECT_EQ(Live("auto_start"), QString("0"));

    // The report list and its label are not hidden but never made, so code using them has to
    // expect null.
    EXPECT_EQ(tab.ReportList(), nullptr);
    EXPECT_EQ(tab.ReportLabel(), nullptr);
    // The report still comes although there is no list to show it; the tab has to take it without
    // one.
    Conf()->SetConf_Reporting(true);

    Conf()->SetConf_Versionning(true, 4);
    // The user's box and list give way to a label that states the service's count, here 4.
    EXPECT_TRUE(tab.VersionsBox()->isHidden());
    EXPECT_TRUE(tab.VersionsList()->isHidden());
    EXPECT_FALSE(tab.MaxVersionsLabel()->isHidden());
    EXPECT_EQ(tab.MaxVersionsLabel()->text(), QString("Versioning activated with 4 versions"));
    EXPECT_EQ(tab.MaxVersionsLabel()->geometry(), QRect(402, 204, 400, 45));
    EXPECT_TRUE(kvtest::SaveShot(tab, "settings_tab_switched"));
}

} // namespace
