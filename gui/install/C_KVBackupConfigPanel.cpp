/*
 * Builds the Settings tab from named skin entries and keeps its widgets in step with the Conf
 * behaviour in both directions. A user's change goes out through a SetConf_ call; a report comes
 * back through a ConfUpdate_ slot, which blocks the widgets' signals so that showing a value does
 * not send it again. Init builds the widgets first and connects them last, and Shut deletes them.
 * Login and backup records are kept in members, from which RefreshBackupInfos fills the login
 * label, the status box and the main tab's header.
 */
#include "gui/install/C_KVBackupConfigPanel.h"

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "behavior/C_KVBehaviorConf.h"
#include "behavior/C_KVBehaviorLogin.h"
#include "behavior/C_KVBehaviorManager.h"
#include "behavior/C_KVBehaviorUpgrade.h"
#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "foundation/KVStringUtils.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/install/C_KVBackupChangePassword.h"
#include "gui/install/C_KVBackupConfigAccountPanel.h"
#include "gui/install/C_KVBackupConfigProxyPanel.h"
#include "gui/install/C_KVBackupConfigWirelessPanel.h"
#include "gui/install/C_KVBackupStatusBox.h"
#include "gui/install/C_KVConfPanelCPUBandwidth.h"
#include "gui/install/KVInstallKit.h"
#include "gui/install/KVSettingsSkin.h"
#include "gui/shell/C_KVBackupBehaviorManager.h"
#include "gui/shell/C_KVBackupGUI.h"
#include "gui/shell/C_KVBackupMainPanelBehavior.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVRadioButton.h"

#include <QApplication>
#include <QPainter>
#include <QSignalBlocker>

namespace {

void Log(const QString& text)
{
    if (GetGUICenter())
        GetGUICenter()->ReportLog(text);
}

C_KVBehaviorManager* Behaviors()
{
    return GetKVBehaviorManager();
}

QString GuiSetting(const char* key)
{
    // Empty without a GUI centre, and VersionMin and VersionMax read an empty or non-numeric text
    // as 0.
    return GetGUICenter() ? GetGUICenter()->GetConf(QLatin1String(key)) : QString();
}

void SetGuiSetting(const char* key, const QString& value)
{
    if (GetGUICenter())
        GetGUICenter()->SetConf(QLatin1String(key), value);
}

// A core option switch: the settings tab hides the system-files box when the deployment forbids them.
bool CoreSwitch(const char* name)
{
    // Without an application centre or its options the switch counts as off, so the system-files
    // box is then not held back.
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QLatin1String(name));
}

// The controller of another tab as a Qt object that has the named slot; null otherwise.
QObject* TabWithSlot(C_KVBackupGUI* gui, E_KVBackupGUIType type, const char* signature)
{
    // Lets this tab call another one without knowing its class. The signature must be in Qt's
    // normalised form, such as "SetAutomaticSelection(bool)" with no parameter name, because
    // indexOfMethod compares the text.
    C_KVBackupBehaviorManager* manager = gui ? gui->GetBehaviorManager() : nullptr;
    auto* object = manager ? dynamic_cast<QObject*>(manager->GetBehaviorByType(type)) : nullptr;
    return object && object->metaObject()->indexOfMethod(signature) >= 0 ? object : nullptr;
}

// 0 days is the immediate removal and -1 no removal at all; ConfUpdate_Purge treats any negative
// number like -1.
constexpr int kImmediateDays = 0;
constexpr int kNoPurge = -1;

} // namespace

C_KVBackupConfigPanel::C_KVBackupConfigPanel()
{
    setObjectName(QStringLiteral("IDPANEL_CONFIG"));
}

void C_KVBackupConfigPanel::Skin(QWidget* widget, const char* name)
{
    // The name is set first because Customize is handed nothing but the widget, so the name has to
    // be on it by then.
    widget->setObjectName(QLatin1String(name));
    kvsettings::Customize(widget);
}

int C_KVBackupConfigPanel::VersionMin() const
{
    return GuiSetting("VERSION_MIN").toInt();
}

int C_KVBackupConfigPanel::VersionMax() const
{
    return GuiSetting("VERSION_MAX").toInt();
}

// Returns what ConnectAll returns. A failed connection does not undo the build: the tab stays in
// place with the connections that worked, and the result alone tells of the failure.
bool C_KVBackupConfigPanel::Init(C_KVBackupGUI* gui)
{
    Log(QStringLiteral(" C_KVBackupConfigPanel::Init() > init ..."));
    m_gui = gui;
    m_horizontalBar = QPixmap(800, 2);
    m_horizontalBar.fill(Qt::gray);
    m_verticalBar = QPixmap(2, 800);
    m_verticalBar.fill(Qt::white);
    {
        // Grey dashes of 3 pixels every 5, at y 0, 5, 10 and so on up to 795, with the white fill
        // showing in the gaps of 2. The inner scope ends the painter before the pixmap is given to
        // a label.
        QPainter painter(&m_verticalBar);
        for (int y = 0; y < 800; y += 5)
            painter.fillRect(0, y, 2, 3, Qt::gray);
    }
    m_appBehavior = new C_KVLabel(this);
    Skin(m_appBehavior, "IDLBL_SETTING_APP_BEHAVIOR");
    m_underAppBehavior = new C_KVLabel(this);
    m_underAppBehavior->setPixmap(m_horizontalBar);
    Skin(m_underAppBehavior, "IDBAR_SETTING_UNDER_APP_BEHAVIOR");
    m_general = new C_KVLabel(this);
    Skin(m_general, "IDLBL_SETTING_GENERAL");
    // Switches a stored auto-start off each time the tab is built. ConfUpdate_AutoStart and
    // LaunchAtStartCheckBoxClicked hold to the same rule afterwards.
    if (kvsettings::Switch("DISABLE_AUTOSTART")) {
        if (C_KVBehaviorConf* conf = kvsettings::Conf())
            conf->SetConf_AutoStart(false);
    }
    BuildGeneral();
    m_bandwidthLabel = new C_KVLabel(this);
    Skin(m_bandwidthLabel, "IDLBL_SETTING_BANDWITH_CPU");
    m_bandwidth = new C_KVConfPanelCPUBandwidth(this);
    m_bandwidth->Init(gui, 0, 5, 5);
    Skin(m_bandwidth, "IDGROUP_SETTING_BANDWITH_CPU");
    BuildVersions();
    BuildPurge();

    m_proxyLabel = new C_KVLabel(this);
    Skin(m_proxyLabel, "IDLBL_SETTING_PROXY");
    m_proxyButton = new C_KVButton(this);
    Skin(m_proxyButton, "IDBTN_SETTING_PROXY_BUTTON");
    m_changePassword = new C_KVButton(this);
    Skin(m_changePassword, "IDBTN_SETTING_CHANGE_PASSWORD");
    m_wirelessLabel = new C_KVLabel(this);
    m_wirelessLabel->hide();
    Skin(m_wirelessLabel, "IDLBL_SETTING_WIRELESS");
    m_wirelessButton = new C_KVButton(this);
    m_wirelessButton->hide();
    Skin(m_wirelessButton, "IDBTN_SETTING_WIRELESS_BUTTON");

    m_vertical = new C_KVLabel(this);
    m_vertical->setPixmap(m_verticalBar);
    Skin(m_vertical, "IDBAR_SETTING_VERTICAL");
    m_default = new C_KVButton(this);
    Skin(m_default, "IDBTN_SETTING_TO_DEFAULT");
    BuildAccountPart();

    const QString version = GetGUICenter() ? GetGUICenter()->ShownVersion() : QString();
    m_versionLine = new C_KVLabel(
        tr("version") + QLatin1Char(' ') + version, kvsettings::Font("IDFONT_KVFONT_CONFIG_PANEL_INFOS"), this);
    m_versionLine->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_versionLine->setGeometry(width() - 20, height() - 27, 200, 15);
    m_versionLine->adjustSize();
    // Label and button wait hidden for EnableUpgradeButton; the label can also be brought up by
    // the download reports.
    m_upgradeLabel = new C_KVLabel(QStringLiteral("New Version Available"), this);
    m_upgradeLabel->setGeometry(600, 352, 120, 15);
    m_upgradeLabel->hide();
    m_upgradeButton = new C_KVButton(tr("Upgrade Now"), this);
    m_upgradeButton->setGeometry(600, 372, 120, 20);
    m_upgradeButton->hide();

    // Connected after the building: filling a combo box already changes its current index, and
    // with the slots attached that would be sent to the Conf behaviour as a choice of the user.
    const bool connected = ConnectAll();
    // From here on ValidateModification may reach the save tab.
    m_built = true;
    return connected;
}

void C_KVBackupConfigPanel::BuildGeneral()
{
    m_startup = new C_KVCheckBox(this);
    Skin(m_startup, "IDCHECK_SETTING_STARTUP");
    m_hidden = new C_KVCheckBox(this);
    Skin(m_hidden, "IDCHECK_SETTING_HIDDEN");
    m_system = new C_KVCheckBox(this);
    Skin(m_system, "IDCHECK_SETTING_SYSTEM");
    // Hidden but still created, since the Save slots read and set its check state in any case.
    if (CoreSwitch("SYSTEM_FILES_DISABLE"))
        m_system->hide();
    // With the setting masked the list is not made, which is why ConnectAll and
    // ConfUpdate_Reporting test its pointer.
    if (kvsettings::Switch("MASK_EMAIL_REPORT_SETTINGS"))
        return;
    m_reportLabel = new C_KVLabel(this);
    Skin(m_reportLabel, "IDLBL_SETTING_EMAIL_REPORT");
    m_reportLabel->adjustSize();
    m_reportList = new C_KVComboBox(this);
    Skin(m_reportList, "IDCOMBO_SETTING_EMAIL_REPORT");
    // Entries from the skin are dropped because the position carries the meaning: 0 is no report
    // and 1 the weekly one, both in ReportFrequencyChanged and in ConfUpdate_Reporting.
    m_reportList->clear();
    m_reportList->addItem(tr("None"));
    m_reportList->addItem(tr("Weekly"));
    m_reportList->setCurrentIndex(0);
    m_reportList->adjustSize();
    m_reportList->resize(m_reportList->width() + 10, m_reportList->height());
}

void C_KVBackupConfigPanel::BuildVersions()
{
    m_versionsLabel = new C_KVLabel(this);
    Skin(m_versionsLabel, "IDLBL_SETTING_VERSIONS");
    m_versions = new C_KVCheckBox(this);
    Skin(m_versions, "IDCHECK_SETTING_VERSIONS");
    m_maxVersions = new C_KVLabel(this);
    Skin(m_maxVersions, "IDLBL_SETTING_MAX_VERSIONS");
    // The label gets its final width before the list is placed, because the list's x is worked out
    // from it.
    m_maxVersions->adjustSize();
    m_maxVersions->resize(m_maxVersions->width(), 20);
    m_maxVersions->hide();
    m_versionsList = new C_KVComboBox(this);
    m_versionsList->setFont(kvsettings::Font("IDFONT_KVFONT_CONFIG_PANEL_INFOS"));
    m_versionsList->setGeometry(m_maxVersions->x() + m_maxVersions->width() + 5, 237, 50, 20);
    // Entry i stands for VersionMin() + i, and ConfUpdate_Versionning counts on that order to
    // select by subtraction. A maximum below the minimum leaves the list empty.
    for (int count = VersionMin(); count <= VersionMax(); ++count)
        m_versionsList->addItem(QString::number(count));
    // isHidden tells an explicit hide, whereas isVisible would also be false while the tab itself
    // is not on screen.
    m_versionsList->setVisible(!m_versions->isHidden());
}

void C_KVBackupConfigPanel::BuildPurge()
{
    m_deletedLabel = new C_KVLabel(this);
    Skin(m_deletedLabel, "IDLBL_SETTING_DELETED_FILES");
    m_deletedLabel->adjustSize();
    m_keepRadio = new C_KVRadioButton(this);
    Skin(m_keepRadio, "IDRADIO_SETTING_DELETE_DAY_AFTER");
    // Sized before the list and the day label are set, as each of them starts 5 pixels after the
    // one to its left.
    m_keepRadio->adjustSize();
    m_immediateRadio = new C_KVRadioButton(this);
    Skin(m_immediateRadio, "IDRADIO_SETTING_DELETE_IMMEDIATLY");
    m_daysList = new C_KVComboBox(this);
    Skin(m_daysList, "IDCOMBO_SETTING_DELETE_DAY_AFTER");
    m_daysList->setGeometry(m_keepRadio->x() + m_keepRadio->width() + 5, 291, 75, 20);
    // The first three entries keep copies 15, 30 and 45 days whatever their texts; a fourth one of a
    // customisation switches the removal off.
    const int fixed[] = { 15, 30, 45, kNoPurge };
    // The days travel as item data, so the second entry sends 30 whatever it reads. A fifth entry
    // gets no data here, and SendPurgeOfIndex sends nothing for an entry without data.
    for (int index = 0; index < m_daysList->count() && index < 4; ++index)
        m_daysList->setItemData(index, fixed[index]);
    m_daysLabel = new C_KVLabel(this);
    Skin(m_daysLabel, "IDLABEL_SETTING_DELETE_DAY_AFTER_2");
    m_daysLabel->setGeometry(m_daysList->x() + m_daysList->width() + 5, 291, 150, 20);
}

void C_KVBackupConfigPanel::BuildAccountPart()
{
    m_thisPc = new C_KVLabel(this);
    Skin(m_thisPc, "IDLBL_SETTING_THIS_PC");
    m_underThisPc = new C_KVLabel(this);
    m_underThisPc->setPixmap(m_horizontalBar);
    Skin(m_underThisPc, "IDBAR_SETTING_UNDER_THIS_PC");
    m_statusBox = new C_KVBackupStatusBox(m_gui, this);
    Skin(m_statusBox, "IDGROUP_SETTING_STATUS_ACCOUNT");
    m_statusBox->hide();
    m_loginLabel = new C_KVLabel(this);
    Skin(m_loginLabel, "IDLBL_SETTING_LOGIN");
    m_passwordLabel = new C_KVLabel(this);
    Skin(m_passwordLabel, "IDLBL_SETTING_PASSWORD");
    // A fixed mask added after the skin step has given the label its text; it tells nothing about
    // the real password or its length.
    m_passwordLabel->setText(m_passwordLabel->text() + QStringLiteral(" **********"));
}

bool C_KVBackupConfigPanel::ConnectAll()
{
    bool ok = true;
    // Gathers the results without stopping, so one failed connection turns the answer to false
    // while the remaining ones are still made.
    auto check = [&ok](const QMetaObject::Connection& connection) { ok &= bool(connection); };
    check(connect(m_hidden, &QCheckBox::stateChanged, this, &C_KVBackupConfigPanel::ShowHiddenFilesCheckBoxClicked));
    check(connect(m_system, &QCheckBox::stateChanged, this, &C_KVBackupConfigPanel::ShowSystemFilesCheckBoxClicked));
    check(connect(m_startup, &QCheckBox::stateChanged, this, &C_KVBackupConfigPanel::LaunchAtStartCheckBoxClicked));
    check(connect(m_versions, &QCheckBox::stateChanged, this, &C_KVBackupConfigPanel::ActivateVersionning));
    check(connect(m_versionsList, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &C_KVBackupConfigPanel::ChangeNbVersion));
    check(connect(m_daysList, qOverload<int>(&QComboBox::currentIndexChanged), this,
        &C_KVBackupConfigPanel::PurgeRemainComboChanged));
    if (m_reportList)
        check(connect(m_reportList, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &C_KVBackupConfigPanel::ReportFrequencyChanged));
    check(connect(m_default, &QPushButton::clicked, this, &C_KVBackupConfigPanel::DefaultConfigButtonClicked));
    // The radios use clicked, which setChecked does not emit, while the check boxes use
    // stateChanged, which it does. That is why code that sets a check box has to block its
    // signals.
    check(connect(m_immediateRadio, &QRadioButton::clicked, this, &C_KVBackupConfigPanel::PurgeDontKeepRadioClicked));
    check(connect(m_keepRadio, &QRadioButton::clicked, this, &C_KVBackupConfigPanel::PurgeRemainRadioClicked));
    check(connect(m_proxyButton, &QPushButton::clicked, this, &C_KVBackupConfigPanel::ProxySettingsButtonClicked));
    check(
        connect(m_wirelessButton, &QPushButton::clicked, this, &C_KVBackupConfigPanel::WirelessSettingsButtonClicked));
    check(connect(m_upgradeButton, &QPushButton::clicked, this, &C_KVBackupConfigPanel::UpgradeStart));
    check(connect(m_changePassword, &QPushButton::clicked, this, &C_KVBackupConfigPanel::ChangePasswordButtonClicked));

    C_KVBehaviorManager* behaviors = Behaviors();
    // The tab's own widgets are connected by now, but without the behaviours no report can arrive,
    // so this counts as a failure.
    if (!behaviors)
        return false;
    C_KVBehaviorConf* conf = behaviors->GetBehaviorConf();
    check(connect(conf, &C_KVBehaviorConf::ConfUpdate_AutoStart, this, &C_KVBackupConfigPanel::ConfUpdate_AutoStart));
    check(connect(conf, &C_KVBehaviorConf::ConfUpdate_Purge, this, &C_KVBackupConfigPanel::ConfUpdate_Purge));
    check(
        connect(conf, &C_KVBehaviorConf::ConfUpdate_Versionning, this, &C_KVBackupConfigPanel::ConfUpdate_Versionning));
    check(connect(conf, &C_KVBehaviorConf::ConfUpdate_Save, this, &C_KVBackupConfigPanel::ConfUpdate_Save));
    check(connect(conf, &C_KVBehaviorConf::ConfUpdate_Reporting, this, &C_KVBackupConfigPanel::ConfUpdate_Reporting));
    C_KVBehaviorLogin* login = behaviors->GetBehaviorLogin();
    // Queued, like the next one: both slots run from the event loop after the Login behaviour has
    // finished emitting. The arguments are copied for that, so their types must be known to Qt's
    // meta-type system.
    check(connect(login, &C_KVBehaviorLogin::Update_CurrentUser, this, &C_KVBackupConfigPanel::Update_CurrentUser,
        Qt::QueuedConnection));
    check(connect(login, &C_KVBehaviorLogin::Ret_SetCurrentUser, this, &C_KVBackupConfigPanel::Ret_SetCurrentUser,
        Qt::QueuedConnection));
    C_KVBehaviorAccountInfo* account = behaviors->GetBehaviorAccountInfo();
    check(
        connect(account, &C_KVBehaviorAccountInfo::Update_BackupInfo, this, &C_KVBackupConfigPanel::Update_BackupInfo));
    check(connect(
        account, &C_KVBehaviorAccountInfo::Ret_SetCurrentAccount, this, &C_KVBackupConfigPanel::Ret_SetCurrentAccount));
    C_KVBehaviorUpgrade* upgrade = behaviors->GetBehaviorUpgrade();
    check(connect(
        upgrade, &C_KVBehaviorUpgrade::Ret_UpgradeDownloadStart, this, &C_KVBackupConfigPanel::UpgradeDownloadStart));
    check(connect(upgrade, &C_KVBehaviorUpgrade::Ret_UpgradeDownloadProgress, this,
        &C_KVBackupConfigPanel::UpgradeDownloadProgress));
    check(connect(
        upgrade, &C_KVBehaviorUpgrade::Ret_UpgradeAvailable, this, &C_KVBackupConfigPanel::EnableUpgradeButton));
    return ok;
}

bool C_KVBackupConfigPanel::Shut()
{
    Log(QStringLiteral("C_KVBackupConfigPanel::Shut() ."));
    m_built = false;
    // Direct children only: deleting a widget deletes its descendants too, and a list that held
    // both would delete the inner ones twice.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    // With the pointer null, WarningStatusBox does nothing and SpaceWarningShown answers false.
    m_statusBox = nullptr;
    m_bandwidth = nullptr;
    return true;
}

void C_KVBackupConfigPanel::WarningStatusBox(bool warning)
{
    if (m_statusBox)
        m_statusBox->Warning(warning);
}

bool C_KVBackupConfigPanel::SpaceWarningShown() const
{
    // Asks for the strip's own hidden state, so the answer does not depend on which tab is in
    // front.
    return m_statusBox && !m_statusBox->WarningStrip()->isHidden();
}

// Reports.

void C_KVBackupConfigPanel::ConfUpdate_AutoStart(bool on)
{
    if (!m_startup)
        return;
    {
        const QSignalBlocker blocker(m_startup);
        m_startup->setChecked(on);
    }
    // Just a report of "on" is answered. A report of "off" sends nothing, so the correction cannot
    // go round in circles.
    if (on && kvsettings::Switch("DISABLE_AUTOSTART")) {
        if (C_KVBehaviorConf* conf = kvsettings::Conf())
            conf->SetConf_AutoStart(false);
    }
}

void C_KVBackupConfigPanel::ConfUpdate_Save(bool hidden, bool system)
{
    if (!m_hidden)
        return;
    // Without the blockers, ticking the hidden-files box would run ShowHiddenFilesCheckBoxClicked
    // and send the system box's old state back before the reported one is shown.
    const QSignalBlocker hiddenBlocker(m_hidden);
    const QSignalBlocker systemBlocker(m_system);
    m_hidden->setChecked(hidden);
    if (hidden) {
        // The system-files choice is offered just while hidden files are saved, and not at all
        // when the core option forbids it.
        if (!CoreSwitch("SYSTEM_FILES_DISABLE"))
            m_system->show();
        Log(QStringLiteral("Options - Hidden Files is enabled"));
    } else {
        m_system->hide();
        m_system->setChecked(false);
        Log(QStringLiteral("Options - Hidden Files is disabled"));
    }
    m_system->setChecked(system);
    Log(system ? QStringLiteral("Options - System Files is enabled")
               : QStringLiteral("Options - System Files is disabled"));
}

void C_KVBackupConfigPanel::ConfUpdate_Reporting(bool on)
{
    if (!m_reportList || kvsettings::Switch("MASK_EMAIL_REPORT_SETTINGS"))
        return;
    const QSignalBlocker blocker(m_reportList);
    m_reportList->setCurrentIndex(on ? 1 : 0);
}

void C_KVBackupConfigPanel::ConfUpdate_Purge(int days)
{
    if (!m_daysList)
        return;
    SetGuiSetting("PurgeNbdays", QString::number(days));
    const QSignalBlocker keep(m_keepRadio);
    const QSignalBlocker immediate(m_immediateRadio);
    const QSignalBlocker list(m_daysList);
    // Qt refuses to uncheck the checked button of an auto-exclusive group, so the exclusiveness is
    // lifted for the moment in which both radios are cleared.
    for (C_KVRadioButton* radio : { m_keepRadio, m_immediateRadio }) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    if (days == kImmediateDays) {
        m_immediateRadio->setChecked(true);
        // Back to the first entry, out of sight. If the user later clicks the keep radio, that
        // entry's 15 days are what PurgeRemainRadioClicked sends.
        m_daysList->setCurrentIndex(0);
        m_daysList->setEnabled(false);
        m_daysList->hide();
        m_daysLabel->hide();
        return;
    }
    m_keepRadio->setChecked(true);
    m_daysList->setEnabled(true);
    m_daysList->show();
    m_daysLabel->show();
    // A negative number means that copies are not removed. A list with just its three fixed
    // entries has nothing to show for that and is left without a selection.
    if (days < 0) {
        m_daysList->setCurrentIndex(m_daysList->count() > 3 ? 3 : -1);
        return;
    }
    // Searches the item data and not the texts: 30 finds the second entry even if a customisation
    // words it as a month.
    int index = m_daysList->findData(days);
    // A retention the list has no entry for is the user's (or the service's) own: it is shown as an
    // entry of its own and kept, never rewritten to another number of days.
    if (index < 0) {
        // The number is stored as text and as data, so the same retention is found by findData the
        // next time and not added twice, and choosing the entry sends it back unchanged.
        m_daysList->addItem(QString::number(days), days);
        index = m_daysList->count() - 1;
    }
    m_daysList->setCurrentIndex(index);
}

void C_KVBackupConfigPanel::ConfUpdate_Versionning(e_KVVersionningError, bool on, int count)
{
    if (!m_versions)
        return;
    SetGuiSetting("activate_versionning", on ? QStringLiteral("1") : QStringLiteral("0"));
    // Both are blocked because their slots send SetConf_Versionning, and ChangeNbVersion would
    // switch versioning on even while a report of "off" is being shown.
    const QSignalBlocker box(m_versions);
    const QSignalBlocker list(m_versionsList);
    // In this mode the count is shown and cannot be changed: box and list go away and the label
    // takes their place. Its "%d" is replaced by hand because QString::arg knows only markers such
    // as %1.
    if (kvsettings::Switch("VERSIONNING_BY_BACK")) {
        m_versions->setEnabled(false);
        m_versions->hide();
        m_versionsList->setEnabled(false);
        m_versionsList->hide();
        m_maxVersions->setGeometry(402, 204, 400, 45);
        m_maxVersions->setText(
            tr("Versioning activated with %d versions").replace(QLatin1String("%d"), QString::number(count)));
        m_maxVersions->show();
        return;
    }
    // A box hidden by the customisation means the user has no way to switch versioning off, so a
    // report of "on" is answered with "off". The report of "off" needs no answer, which ends the
    // exchange.
    if (m_versions->isHidden()) {
        if (on) {
            if (C_KVBehaviorConf* conf = kvsettings::Conf())
                conf->SetConf_Versionning(false, 0);
        }
        return;
    }
    m_versions->setChecked(on);
    m_versionsList->setVisible(on);
    m_maxVersions->setVisible(on);
    // With a minimum of 2 and a maximum of 10, a count of 5 selects index 3. A count below the
    // minimum gives a negative index, which clears the selection.
    if (count <= VersionMax()) {
        m_versionsList->setCurrentIndex(count - VersionMin());
        return;
    }
    // A count above the maximum lies outside the regular order, so it is looked up by its text and
    // appended the first time: 20 gets one entry, however often it is reported.
    int index = m_versionsList->findText(QString::number(count), Qt::MatchExactly);
    if (index < 0) {
        m_versionsList->addItem(QString::number(count));
        index = m_versionsList->count() - 1;
    }
    m_versionsList->setCurrentIndex(index);
}

// User changes.

void C_KVBackupConfigPanel::LaunchAtStartCheckBoxClicked(int state)
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf)
        return;
    // Under DISABLE_AUTOSTART even a tick is sent as "off".
    conf->SetConf_AutoStart(kvsettings::Switch("DISABLE_AUTOSTART") ? false : state == Qt::Checked);
}

void C_KVBackupConfigPanel::ShowHiddenFilesCheckBoxClicked(int state)
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf)
        return;
    if (state == Qt::Checked) {
        Log(QStringLiteral(
            " C_KVBackupConfigPanel::ShowHiddenFilesCheckBoxClicked() > user check show hidden files in config panel"));
        // One call carries both flags, so the system box's present state goes along unchanged.
        conf->SetConf_Save(true, m_system->isChecked());
        if (!CoreSwitch("SYSTEM_FILES_DISABLE"))
            m_system->show();
    } else {
        Log(QStringLiteral(" C_KVBackupConfigPanel::ShowHiddenFilesCheckBoxClicked() > user uncheck show hidden files "
                           "in config panel"));
        // Giving up hidden files gives up system files as well.
        conf->SetConf_Save(false, false);
        // Unticked silently: ShowSystemFilesCheckBoxClicked would send SetConf_Save(true, false)
        // and so switch hidden files on again.
        const QSignalBlocker blocker(m_system);
        m_system->setChecked(false);
        m_system->hide();
    }
    // Reached after a tick and after an untick alike, since either one changes what the save tab's
    // automatic selection was based on.
    ValidateModification();
}

void C_KVBackupConfigPanel::ShowSystemFilesCheckBoxClicked(int state)
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    if (!conf)
        return;
    if (state != Qt::Checked) {
        Log(QStringLiteral(" C_KVBackupConfigPanel::ShowSystemFilesCheckBoxClicked() > user uncheck allow system files "
                           "in config panel"));
        // The first flag is true because the user reaches this box while hidden files are on; a
        // false here would switch them off along with the system files.
        conf->SetConf_Save(true, false);
        return;
    }
    // The main window holds the tab; a tab shown on its own is its own window.
    const bool active = m_gui ? m_gui->isActiveWindow() : window()->isActiveWindow();
    // In a window that is not active the change is sent without the question.
    if (!active) {
        conf->SetConf_Save(true, true);
        return;
    }
    const int answer
        = Ask(tr("<b><font size='3'>Allow the backup of system files?</b></font><br><br>System files are used "
                 "by your operating system to launch applications and store temporary data. Most system "
                 "files cannot be restored correctly, and they are recreated when an application is "
                 "reinstalled or when you log in.<br><br>It is recommended to leave this setting disabled"));
    // Answer 0 is the first button, Yes. Any other answer counts as a refusal, so system files are
    // not switched on by it.
    if (answer == 0) {
        Log(QStringLiteral(" C_KVBackupConfigPanel::ShowSystemFilesCheckBoxClicked() > user check allow system files "
                           "in config panel"));
        conf->SetConf_Save(true, true);
    } else {
        conf->SetConf_Save(true, false);
        const QSignalBlocker blocker(m_system);
        // The check state, not only the flag: the box then notices the next click as a change again.
        m_system->setCheckState(Qt::Unchecked);
    }
    // Pending events run here, the queued login slots among them, so a step added after this line
    // could find the tab's state changed.
    QApplication::processEvents();
}

void C_KVBackupConfigPanel::ReportFrequencyChanged(int index)
{
    if (kvsettings::Switch("MASK_EMAIL_REPORT_SETTINGS"))
        return;
    // Index 0, and -1 for no selection, mean no report.
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_Reporting(index > 0);
}

void C_KVBackupConfigPanel::ActivateVersionning(int state)
{
    C_KVBehaviorConf* conf = kvsettings::Conf();
    // A hidden box is no choice of the user; ConfUpdate_Versionning deals with that case.
    if (!conf || m_versions->isHidden())
        return;
    const bool on = state == Qt::Checked;
    // Read before the branches because both pass it on; a list without a selection gives 0.
    const int count = m_versionsList->currentText().toInt();
    if (on) {
        m_versionsList->show();
        m_maxVersions->show();
        Log(QStringLiteral(" C_KVBackupConfigPanel::ActivateVersionning() > user activates versioning"));
        conf->SetConf_Versionning(true, count);
        return;
    }
    // Without a restore tab that has this slot there is no selection to lose, and versioning is
    // switched off without a question.
    if (QObject* restore = TabWithSlot(m_gui, KVGUITYPE_RESTORE, "CheckSelectionHasSubversion()")) {
        bool hasVersions = false;
        // The flag starts as false, so a call that fails leads to no question. The return value
        // needs a direct call, which means that both tabs live in the same thread.
        QMetaObject::invokeMethod(restore, "CheckSelectionHasSubversion", Q_RETURN_ARG(bool, hasVersions));
        if (hasVersions) {
            const int answer = Ask(tr("Your restoration selection contains some versionned files.\nDisabling "
                                      "versionning will empty your selection.\nDo you want to continue ?"));
            // Answer 1 is No: the tick comes back with its signal blocked and nothing is sent, so
            // versioning simply stays on.
            if (answer == 1) {
                const QSignalBlocker blocker(m_versions);
                m_versions->setChecked(true);
                return;
            }
            // The selection is emptied before versioning goes off, so it does not keep versions
            // that are no longer offered. The slot is looked up first because a restore tab may
            // lack it.
            if (restore->metaObject()->indexOfMethod("EmptyAllSelections()") >= 0)
                QMetaObject::invokeMethod(restore, "EmptyAllSelections");
        }
    }
    Log(QStringLiteral(" C_KVBackupConfigPanel::ActivateVersionning() > user deactivates versioning"));
    conf->SetConf_Versionning(false, count);
    m_versionsList->hide();
    m_maxVersions->hide();
}

void C_KVBackupConfigPanel::ChangeNbVersion(int)
{
    // Takes the number from the text and not from the index, so an entry that
    // ConfUpdate_Versionning appended above the maximum sends its own count.
    SetMaxVersioning(m_versionsList->currentText().toInt());
}

void C_KVBackupConfigPanel::SetMaxVersioning(int versions)
{
    // Setting a count also switches versioning on, as the Conf behaviour takes both in one call.
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_Versionning(true, versions);
}

void C_KVBackupConfigPanel::SendPurgeOfIndex(int index)
{
    // An index of -1 arrives when the list loses its selection, which is no choice of a retention.
    if (index < 0 || index >= m_daysList->count())
        return;
    const QVariant days = m_daysList->itemData(index);
    if (!days.isValid())
        return;
    // Index 2 sends 45, and the fourth entry of a customisation sends -1, which stands for no
    // removal.
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_Purge(days.toInt());
}

void C_KVBackupConfigPanel::PurgeDontKeepRadioClicked()
{
    {
        const QSignalBlocker keep(m_keepRadio);
        const QSignalBlocker immediate(m_immediateRadio);
        const QSignalBlocker list(m_daysList);
        // The list is just disabled here; ConfUpdate_Purge hides it, with its day label, once 0
        // days is reported.
        m_daysList->setEnabled(false);
        m_immediateRadio->setChecked(true);
    }
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_Purge(kImmediateDays);
}

void C_KVBackupConfigPanel::PurgeRemainRadioClicked()
{
    {
        const QSignalBlocker keep(m_keepRadio);
        const QSignalBlocker immediate(m_immediateRadio);
        const QSignalBlocker list(m_daysList);
        m_daysList->setEnabled(true);
        m_keepRadio->setChecked(true);
    }
    // Sends the days of the entry that is already selected, since a click on the radio does not
    // change the list and so fires no signal of it.
    SendPurgeOfIndex(m_daysList->currentIndex());
}

void C_KVBackupConfigPanel::PurgeRemainComboChanged(int index)
{
    SendPurgeOfIndex(index);
}

void C_KVBackupConfigPanel::DefaultConfigButtonClicked()
{
    // Touches no widget: the defaults reach the tab through the ConfUpdate_ slots, as any other
    // report does.
    if (C_KVBehaviorConf* conf = kvsettings::Conf())
        conf->SetConf_ToDefault();
}

void C_KVBackupConfigPanel::ValidateModification()
{
    // Before Init has finished and after Shut a change of state is not the user's, and the save
    // tab must not lose its automatic selection over it.
    if (!m_built)
        return;
    if (QObject* save = TabWithSlot(m_gui, KVGUITYPE_SAVE, "SetAutomaticSelection(bool)"))
        QMetaObject::invokeMethod(save, "SetAutomaticSelection", Q_ARG(bool, false));
}

// Account part.

void C_KVBackupConfigPanel::Update_CurrentUser(const s_KVLoginInfo& login)
{
    // An update that comes unasked is handled as a successful answer, so both ways store the login
    // and refresh in the same manner.
    Ret_SetCurrentUser(KVLOGIN_OK, login);
}

void C_KVBackupConfigPanel::Ret_SetCurrentUser(e_KVLoginError error, const s_KVLoginInfo& login)
{
    // On a failure the last known login stays stored and shown.
    if (error != KVLOGIN_OK)
        return;
    m_login = login;
    RefreshBackupInfos();
}

void C_KVBackupConfigPanel::Ret_SetCurrentAccount(e_KVAccountError error, const s_KVBackupInfo& backup)
{
    if (int(error) != 0)
        return;
    // The account-creation wizard commits an empty record: its figures are the service's to give,
    // not a quota of 0 that would tell the user the account is full.
    if (backup.name.isEmpty() && backup.quota == 0 && backup.free == 0 && backup.used == 0 && backup.nbFiles == 0)
        return;
    TakeBackupInfo(backup);
}

void C_KVBackupConfigPanel::TakeBackupInfo(const s_KVBackupInfo& backup)
{
    m_backup = backup;
    // Tells a received record from the member's initial one, so that RefreshBackupInfos does not
    // show figures nobody has sent.
    m_backupReceived = true;
    RefreshBackupInfos();
}

void C_KVBackupConfigPanel::Update_BackupInfo(const s_KVBackupInfo& backup)
{
    // Takes any record, an empty one too, unlike Ret_SetCurrentAccount, because these figures come
    // from the service itself.
    TakeBackupInfo(backup);
    if (!m_statusBox)
        return;
    // An account marked as not limited, or given the largest 64-bit number as its quota, has no
    // limit to reach, so a space warning is taken down.
    if (!backup.limited || backup.quota == std::numeric_limits<quint64>::max())
        m_statusBox->Warning(false);
    m_statusBox->Update(backup);
}

void C_KVBackupConfigPanel::RefreshBackupInfos()
{
    if (!m_loginLabel)
        return;
    // The account's figures come with every upload; the skin's label changes only with the login.
    if (!m_loginShown || m_shownLogin != m_login.login) {
        // The skin's text is restored before the login is appended. Otherwise a change of user
        // would add the second login after the first one instead of replacing it.
        kvsettings::Customize(m_loginLabel);
        m_loginLabel->setText(m_loginLabel->text() + QLatin1Char(' ') + m_login.login);
        m_shownLogin = m_login.login;
        // Needed beside the comparison: an empty login equals an m_shownLogin that is still empty,
        // and the label would then miss its first pass.
        m_loginShown = true;
    }
    if (m_backupReceived && m_statusBox)
        m_statusBox->Update(m_backup);
    C_KVBackupBehaviorManager* manager = m_gui ? m_gui->GetBehaviorManager() : nullptr;
    auto* main
        = manager ? dynamic_cast<C_KVBackupMainPanelBehavior*>(manager->GetBehaviorByType(KVGUITYPE_MAIN)) : nullptr;
    // The steps below concern the main tab's header; the label and the status box above are done
    // without it.
    if (!main)
        return;
    if (m_backupReceived)
        main->SetAccountInfo(m_backup);
    // In mode 0 the login stands alone in the header. In the other modes login and backup name
    // must both be known, and until then the header keeps its text.
    if (C_KVBackupBehaviorManager::InstallMode() == 0)
        main->SetHeaderLoginText(m_login.login, QString());
    else if (!m_login.login.isEmpty() && !m_backup.name.isEmpty())
        main->SetHeaderLoginText(m_login.login, m_gui->FormatBackupNameWithoutTimestamp(m_backup.name));
}

// Dialogs.

void C_KVBackupConfigPanel::RunDialog(QDialog* dialog)
{
    // Takes the dialog over: it must come from new, and the caller must not use it after this
    // call, which returns when the dialog has been closed and deleted.
    kvinstall::RunModal(*dialog, m_gui);
    delete dialog;
}

int C_KVBackupConfigPanel::Ask(const QString& text)
{
    // The answer is the button's position, 0 for Yes and 1 for No. The callers compare with these
    // numbers, so the order of the buttons must not change.
    return kvsettings::ShowMessage(this, text, KVMSGBOX_WARNING, { tr("Yes"), tr("No") }, 40);
}

void C_KVBackupConfigPanel::ProxySettingsButtonClicked()
{
    RunDialog(new C_KVBackupConfigProxyPanel(this, m_gui));
}

void C_KVBackupConfigPanel::WirelessSettingsButtonClicked()
{
    RunDialog(new C_KVBackupConfigWirelessPanel(this, m_gui));
}

void C_KVBackupConfigPanel::ChangePasswordButtonClicked()
{
    RunDialog(new C_KVBackupChangePassword(this, m_gui));
}

void C_KVBackupConfigPanel::AccountSettingsButtonClicked()
{
    RunDialog(new C_KVBackupConfigAccountPanel(this, m_gui));
}

void C_KVBackupConfigPanel::LinkPopup(
    const QString& text, const QString& linkText, const QString& link, e_KVMessageBoxIcon icon)
{
    // On the stack although the tab becomes its parent: its destructor takes it out of the tab's
    // children at the end of the method, so the tab does not delete it again.
    C_KVMessageBox box(200, 20);
    box.setParent(this);
    box.SetSkin(kvsettings::Pixmap("IDRSC_GUI_MessageBox"), C_KVPanelBorder(5, 5, 5, 5));
    box.SetText(text, icon);
    box.AddLink(linkText, link);
    box.AddButton(tr("Ok"), 40);
    box.ShowPopup();
}

// Upgrade notice: these texts are shown as they stand.

void C_KVBackupConfigPanel::EnableUpgradeButton(bool available, const QString&)
{
    // The text is set in both cases and the flag decides whether it is seen; the version passed
    // along is not shown.
    m_upgradeLabel->setText(QStringLiteral("New Version : available"));
    m_upgradeLabel->setVisible(available);
    m_upgradeButton->setVisible(available);
}

void C_KVBackupConfigPanel::UpgradeStart()
{
    if (C_KVBehaviorManager* behaviors = Behaviors())
        behaviors->GetBehaviorUpgrade()->StartManualUpgrade();
}

void C_KVBackupConfigPanel::UpgradeDownloadStart()
{
    m_upgradeLabel->setText(QStringLiteral("New version: initialising"));
    // Shown here as well, so that a download is visible even if no available version was announced
    // to this tab before.
    m_upgradeLabel->show();
}

void C_KVBackupConfigPanel::UpgradeDownloadProgress(ulong64 current, ulong64)
{
    // Shows the amount received so far; the total is not used, so no share or remaining size is
    // given.
    m_upgradeLabel->setText(QStringLiteral("New version : ") + SizeToString(current, KVSIZE_DIGIT_3));
    m_upgradeLabel->show();
}
