// The Settings tab: the account this computer backs up to (login, status box, password change) and the
// client's settings. It stores nothing itself: each change goes to the Conf behaviour as a request, and
// the controls show what the behaviours report, set with their change notices blocked.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/shell/I_KVShellPanel.h"
#include "gui/widgets/C_KVMessageBox.h"
#include "gui/widgets/C_KVPanel.h"

class C_KVBackupGUI;
class C_KVBackupStatusBox;
class C_KVButton;
class C_KVCheckBox;
class C_KVComboBox;
class C_KVConfPanelCPUBandwidth;
class C_KVLabel;
class C_KVRadioButton;

// C_KVPanel has to stay first in the base list: moc requires the QObject-derived base to come
// before a plain interface such as I_KVShellPanel.
class C_KVBackupConfigPanel : public C_KVPanel, public I_KVShellPanel
{
    Q_OBJECT
public:
    // Takes no main window: m_gui starts null and the window is only handed over through Init.
    C_KVBackupConfigPanel();

    bool Init(C_KVBackupGUI* gui) override;
    bool Shut() override;
    void LoadPanelConfig() override { }
    // Not an override, unlike LoadPanelConfig, but C_KVBackupConfigPanelBehavior::SavePanelConfig
    // calls it by name, so the empty body has to remain. There is nothing to save because each
    // change is sent on as it is made.
    void SavePanelConfig() { }
    void WarningStatusBox(bool warning);
    // Whether the status box shows its low-space warning.
    bool SpaceWarningShown() const;
    void ValidateModification();
    void RefreshBackupInfos();
    void TakeBackupInfo(const s_KVBackupInfo& backup);
    void SetMaxVersioning(int versions);
    void LinkPopup(const QString& text, const QString& linkText, const QString& link, e_KVMessageBoxIcon icon);

    // Both return references to the panel's own records, not copies. A caller that needs the
    // values to survive a later report, or the panel itself, has to copy them.
    const s_KVBackupInfo& CurrentBackup() const { return m_backup; }
    const s_KVLoginInfo& CurrentLogin() const { return m_login; }

    // The controls, for the tests and the customisation.
    C_KVCheckBox* StartupBox() const { return m_startup; }
    // These hand out the raw member pointers, which are null until the controls have been created.
    C_KVCheckBox* HiddenBox() const { return m_hidden; }
    C_KVCheckBox* SystemBox() const { return m_system; }
    C_KVComboBox* ReportList() const { return m_reportList; }
    C_KVLabel* ReportLabel() const { return m_reportLabel; }
    C_KVConfPanelCPUBandwidth* Bandwidth() const { return m_bandwidth; }
    C_KVCheckBox* VersionsBox() const { return m_versions; }
    C_KVComboBox* VersionsList() const { return m_versionsList; }
    C_KVLabel* MaxVersionsLabel() const { return m_maxVersions; }
    C_KVRadioButton* KeepRadio() const { return m_keepRadio; }
    C_KVRadioButton* ImmediateRadio() const { return m_immediateRadio; }
    C_KVComboBox* DaysList() const { return m_daysList; }
    C_KVLabel* DaysLabel() const { return m_daysLabel; }
    C_KVButton* ProxyButton() const { return m_proxyButton; }
    C_KVButton* WirelessButton() const { return m_wirelessButton; }
    C_KVButton* ChangePasswordButton() const { return m_changePassword; }
    C_KVButton* DefaultButton() const { return m_default; }
    C_KVBackupStatusBox* StatusBox() const { return m_statusBox; }
    C_KVLabel* LoginLabel() const { return m_loginLabel; }
    C_KVLabel* PasswordLabel() const { return m_passwordLabel; }
    C_KVLabel* VersionLine() const { return m_versionLine; }
    C_KVLabel* UpgradeLabel() const { return m_upgradeLabel; }
    C_KVButton* UpgradeButton() const { return m_upgradeButton; }

public slots:
    void ConfUpdate_AutoStart(bool on);
    void ConfUpdate_Purge(int days);
    // The one ConfUpdate slot here that carries an error code, so the flag and the count have to
    // be read together with it.
    void ConfUpdate_Versionning(e_KVVersionningError error, bool on, int count);
    // Two adjacent bools: swapping them in a call still compiles and would exchange the hidden and
    // system settings unnoticed.
    void ConfUpdate_Save(bool hidden, bool system);
    void ConfUpdate_Reporting(bool on);

private slots:
    void Update_CurrentUser(const s_KVLoginInfo& login);
    // The Ret_ slots carry an error beside the record, while the Update_ slots for the same record
    // types carry the record alone.
    void Ret_SetCurrentUser(e_KVLoginError error, const s_KVLoginInfo& login);
    void Update_BackupInfo(const s_KVBackupInfo& backup);
    void Ret_SetCurrentAccount(e_KVAccountError error, const s_KVBackupInfo& backup);
    void ReportFrequencyChanged(int index);
    void DefaultConfigButtonClicked();
    // Qt passes a check state as an int in which unchecked is 0 and checked is 2, so a ticked box
    // is to be compared with Qt::Checked and not with 1.
    void ShowHiddenFilesCheckBoxClicked(int state);
    void ShowSystemFilesCheckBoxClicked(int state);
    void LaunchAtStartCheckBoxClicked(int state);
    void ActivateVersionning(int state);
    void ChangeNbVersion(int index);
    void PurgeDontKeepRadioClicked();
    void PurgeRemainRadioClicked();
    void PurgeRemainComboChanged(int index);
    void ProxySettingsButtonClicked();
    void WirelessSettingsButtonClicked();
    void ChangePasswordButtonClicked();
    void AccountSettingsButtonClicked();
    void EnableUpgradeButton(bool available, const QString& version);
    void UpgradeStart();
    void UpgradeDownloadStart();
    // Both counts are 64-bit, so they have to be scaled down before they go to anything that takes
    // an int: a value above 2147483647 would not fit.
    void UpgradeDownloadProgress(ulong64 current, ulong64 total);

private:
    void BuildAccountPart();
    void BuildGeneral();
    void BuildVersions();
    void BuildPurge();
    bool ConnectAll();
    // Customises a control by its object name.
    void Skin(QWidget* widget, const char* name);
    int VersionMin() const;
    int VersionMax() const;
    // Takes a position in a list, whereas ConfUpdate_Purge receives a number of days. The two must
    // not be mixed.
    void SendPurgeOfIndex(int index);
    // Runs one of the tab's dialogs modally with the main window's modal mode on.
    void RunDialog(QDialog* dialog);
    int Ask(const QString& text);

    C_KVBackupGUI* m_gui = nullptr;
    s_KVLoginInfo m_login;
    s_KVBackupInfo m_backup;
    // Tells a default-constructed m_backup from one that a behaviour has really reported;
    // CurrentBackup returns the record in either case.
    bool m_backupReceived = false;
    // Starts false together with the null control pointers below, which must not be dereferenced
    // before the controls are built.
    bool m_built = false;
    QPixmap m_horizontalBar;
    QPixmap m_verticalBar;

    // The controls are plain pointers and the class declares no destructor, so their release rests
    // on each having a Qt parent.
    C_KVLabel* m_thisPc = nullptr;
    C_KVLabel* m_underThisPc = nullptr;
    C_KVLabel* m_loginLabel = nullptr;
    QString m_shownLogin;
    // Needed beside m_shownLogin because a new QString is empty too: the text alone cannot tell
    // "nothing shown yet" from "an empty login is shown".
    bool m_loginShown = false;
    C_KVLabel* m_passwordLabel = nullptr;
    C_KVButton* m_changePassword = nullptr;
    C_KVBackupStatusBox* m_statusBox = nullptr;
    C_KVLabel* m_appBehavior = nullptr;
    C_KVLabel* m_underAppBehavior = nullptr;
    C_KVLabel* m_vertical = nullptr;
    C_KVLabel* m_general = nullptr;
    C_KVCheckBox* m_startup = nullptr;
    C_KVCheckBox* m_hidden = nullptr;
    C_KVCheckBox* m_system = nullptr;
    C_KVLabel* m_reportLabel = nullptr;
    C_KVComboBox* m_reportList = nullptr;
    C_KVLabel* m_bandwidthLabel = nullptr;
    C_KVConfPanelCPUBandwidth* m_bandwidth = nullptr;
    C_KVLabel* m_versionsLabel = nullptr;
    C_KVCheckBox* m_versions = nullptr;
    C_KVLabel* m_maxVersions = nullptr;
    C_KVComboBox* m_versionsList = nullptr;
    C_KVLabel* m_deletedLabel = nullptr;
    C_KVRadioButton* m_keepRadio = nullptr;
    C_KVComboBox* m_daysList = nullptr;
    C_KVLabel* m_daysLabel = nullptr;
    C_KVRadioButton* m_immediateRadio = nullptr;
    C_KVLabel* m_proxyLabel = nullptr;
    C_KVButton* m_proxyButton = nullptr;
    C_KVLabel* m_wirelessLabel = nullptr;
    C_KVButton* m_wirelessButton = nullptr;
    C_KVButton* m_default = nullptr;
    C_KVLabel* m_versionLine = nullptr;
    C_KVLabel* m_upgradeLabel = nullptr;
    C_KVButton* m_upgradeButton = nullptr;
};
