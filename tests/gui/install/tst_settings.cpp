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
#include "tests/gui/install/KVSettingsTestKit.h"

using namespace kvsettingstest;

namespace {

class Settings : public SettingsRun
{
protected:
    QStringList CoreOptions() const override
    {
        return { R"({"name": "VERSION_MIN", "description": "", "value": 1})",
            R"({"name": "VERSION_MAX", "description": "", "value": 10})" };
    }
    void SetUp() override
    {
        SettingsRun::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(GetGUICenter()->GetConf("VERSION_MAX"), QString("10"));
        m_tab = std::make_unique<C_KVBackupConfigPanel>();
        EXPECT_TRUE(m_tab->Init(nullptr));
        m_tab->resize(740, 474);
        m_tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_tab.get()));
        Conf()->AskConf();
    }
    void TearDown() override
    {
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
    EXPECT_EQ(Live("auto_start"), QString(m_tab->StartupBox()->isChecked() ? "1" : "0"));
    const bool startup = m_tab->StartupBox()->isChecked();
    Click(m_tab->StartupBox());
    EXPECT_NE(m_tab->StartupBox()->isChecked(), startup);

    m_tab->ReportList()->setCurrentIndex(1);
    EXPECT_EQ(Live("kvbackup_reporting"), QString("1"));
    m_tab->ReportList()->setCurrentIndex(0);
    EXPECT_EQ(Live("kvbackup_reporting"), QString("0"));

    // Hidden files on, system files allowed while the window is not active, then hidden files off.
    if (m_tab->HiddenBox()->isChecked())
        Click(m_tab->HiddenBox());
    Click(m_tab->HiddenBox());
    EXPECT_EQ(Live("hidden"), QString("1"));
    EXPECT_FALSE(m_tab->SystemBox()->isHidden());
    Click(m_tab->SystemBox());
    EXPECT_EQ(Live("system"), QString("1"));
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
    EXPECT_EQ(Live("max_versioning"), QString("3"));
    EXPECT_EQ(GetGUICenter()->GetConf("activate_versionning"), QString("1"));

    // Deleted files: immediately, then 45 days.
    Click(m_tab->ImmediateRadio());
    EXPECT_EQ(Live("purge_min_days"), QString("0"));
    Click(m_tab->KeepRadio());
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
    const struct {
        int reported, index;
        bool listShown;
    } cases[] = { { 0, 0, false }, { 15, 0, true }, { 30, 1, true }, { 45, 2, true }, { 20, 3, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        Conf()->SetConf_Purge(c.reported);
        EXPECT_EQ(m_tab->DaysList()->currentIndex(), c.index);
        EXPECT_EQ(!m_tab->DaysList()->isHidden(), c.listShown);
        EXPECT_EQ(m_tab->ImmediateRadio()->isChecked(), c.reported == 0);
        EXPECT_EQ(GetGUICenter()->GetConf("PurgeNbdays"), QString::number(c.reported));
        // The user's retention stays as reported: never rewritten to another number of days.
        EXPECT_EQ(Live("purge_min_days"), QString::number(c.reported));
    }
    EXPECT_EQ(m_tab->DaysList()->itemText(3), QString("20"));
    EXPECT_TRUE(kvtest::SaveShot(*m_tab, "settings_tab_retention"));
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
    EXPECT_EQ(m_tab->VersionsList()->count(), 11);
    EXPECT_EQ(m_tab->VersionsList()->currentText(), QString("12"));
    EXPECT_EQ(Live("max_versioning"), QString("12")) << "a report is not sent back";
}

TEST_F(Settings, TheStatusBoxWarnsOnTheMainPanelsCheckAndTheUpgradeTextsStandAsTheyAre)
{
    C_KVBackupConfigPanelBehavior controller;
    controller.m_panel = m_tab.get();
    controller.WarningPanelConfigStatusBox(true);
    EXPECT_TRUE(m_tab->SpaceWarningShown());
    controller.WarningPanelConfigStatusBox(false);
    EXPECT_FALSE(m_tab->SpaceWarningShown());
    controller.SetState(KVGUISTATE_BACKUP);
    EXPECT_FALSE(m_tab->isVisible());
    controller.SetState(KVGUISTATE_CONFIG);
    EXPECT_TRUE(m_tab->isVisible());

    EXPECT_TRUE(m_tab->UpgradeButton()->isHidden());
    emit GetKVBehaviorManager()->GetBehaviorUpgrade()->Ret_UpgradeAvailable(true, "9.9");
    EXPECT_FALSE(m_tab->UpgradeButton()->isHidden());
    EXPECT_EQ(m_tab->UpgradeLabel()->text(), QString("New Version : available"));
    emit GetKVBehaviorManager()->GetBehaviorUpgrade()->Ret_UpgradeDownloadStart();
    EXPECT_EQ(m_tab->UpgradeLabel()->text(), QString("New version: initialising"));
}

} // namespace
