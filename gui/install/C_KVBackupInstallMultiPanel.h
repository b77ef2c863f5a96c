// The main install wizard: signs in to an existing account, lists its backup sets as tiles, and ends
// with one set for this computer: a new one, one taken over from another computer, or either after
// erasing unwanted sets. It checks what the user typed before anything goes to the service.
#pragma once

#include "gui/install/C_KVBackupInstallPanel.h"

#include <QList>

// Names alone are enough here because this header uses these types through pointers; a file that
// calls into one must include its header. C_KVLabel is not in the list since the base panel's
// header already declares it.
class C_KVBackupBehaviorManager;
class C_KVBackupInstallMultiBehavior;
class C_KVButton;
class C_KVComboBox;
class C_KVConfPanelCPUBandwidth;
class C_KVLineEdit;
class C_KVLink;
class C_KVLinkLabel;
class C_KVRadioButton;
class C_KVSmallPanel;
class QScrollArea;
class QStackedWidget;

// The values are set by hand and skip 2, so they cannot serve as page indexes. There are five
// states but four page pointers below, so a state and a page are not the same thing.
enum e_KVBackupInstallMultiState : int {
    KVINSTALLMULTI_LOGIN = 1,
    KVINSTALLMULTI_LIST = 3,
    KVINSTALLMULTI_NEW = 4,
    KVINSTALLMULTI_TAKEOVER = 5,
    KVINSTALLMULTI_ERASE = 6,
};

class C_KVBackupInstallMultiPanel : public C_KVBackupInstallPanel
{
    Q_OBJECT
public:
    // The largest number of sets "remaining" stands for when the account sets no maximum.
    static constexpr int kUnlimitedSets = 999999;

    C_KVBackupInstallMultiPanel();
    ~C_KVBackupInstallMultiPanel() override;

    // The base declares Init, SetInitState, SetPanelEnabled, Popup and RetryLogin as pure virtual,
    // so a signature changed here has to change in the base and its other panels too.
    bool Init(C_KVBackupGUI* gui) override;
    bool Shut() override;
    void SetInitState(e_KVStart start) override;
    void SetPanelEnabled(bool enabled) override;
    void Popup(const QString& text, e_KVMessageBoxIcon icon) override;
    // Reached through the base's timer: for a merging or unmerging start result
    // SetInstallMessageError() starts a single shot of 30000 ms, and its end leads through
    // RetryLoginOnError() to this override.
    void RetryLogin() override;

    void SetState(e_KVBackupInstallMultiState state, bool back);
    e_KVBackupInstallMultiState State() const { return m_state; }
    void End() { }

    // The input checks: 0 when accepted, else the failed rule's code (its message shown).
    int CheckLogin();
    int CheckPassword();
    int CheckBackupName();
    QString DefaultBackupName() const;

    QString CurrentLogin() const { return m_currentLogin; }
    // Gives the stored text, not what the name field holds at that moment; the two can differ once
    // the user types on.
    QString CheckedBackupName() const { return m_checkedName; }
    // Starts at 0, so before a value has been stored the answer is the same as for an account with
    // no room left.
    int Remaining() const { return m_remaining; }
    // Both lists come back as copies, cheap because Qt shares their data until one side changes.
    // Adding to a returned list does not alter the panel, but the tile pointers still lead to the
    // panel's own widgets.
    QList<s_KVBackupInfo> BackupSets() const { return m_sets; }
    QList<C_KVSmallPanel*> Tiles() const { return m_tiles; }
    C_KVSmallPanel* EraseTile() const { return m_eraseTile; }
    QString LostPasswordAddress() const { return m_lostEmail; }
    s_computerInfo ThisComputer() const { return m_thisComputer; }

    // The getters from here on hand out the panel's own widgets. Each pointer starts as null, so a
    // caller has to be sure that the widget has been built.
    QStackedWidget* Pages() const { return m_stack; }
    QWidget* LoginPage() const { return m_loginPage; }
    QWidget* ListPage() const { return m_listPage; }
    QWidget* FormPage() const { return m_formPage; }
    QWidget* ErasePage() const { return m_erasePage; }
    C_KVLineEdit* EmailField() const { return m_email; }
    C_KVLineEdit* PasswordField() const { return m_password; }
    C_KVComboBox* DomainBox() const { return m_domains; }
    C_KVLineEdit* NameField() const { return m_name; }
    C_KVRadioButton* AutomaticButton() const { return m_automatic; }
    C_KVRadioButton* ManualButton() const { return m_manual; }
    C_KVButton* ContinueButton() const { return m_continue; }
    C_KVButton* BackButton() const { return m_back; }
    C_KVButton* AddButton() const { return m_add; }
    C_KVLink* ProxyLink() const { return m_proxy; }
    C_KVLinkLabel* ForgotLink() const { return m_forgot; }
    C_KVLabel* CountLine() const { return m_countLine; }
    C_KVLabel* FormTitle() const { return m_formTitle; }
    C_KVLabel* BandwidthLabel() const { return m_bandwidthLabel; }
    C_KVConfPanelCPUBandwidth* BandwidthPanel() const { return m_bandwidth; }

public slots:
    void ButtonContinueClicked();
    void ButtonBackClicked();
    void ButtonListAddClicked();
    void ButtonRestoreClicked(int index);
    void DelButtonClicked(int index);
    void ButtonProxyClicked();
    void ForgotLabelClicked();

    // The slots that take a result get it as their first argument, in one of two enums:
    // e_KVLoginError for the sign-in, the listing and the password request, e_KVAccountError for
    // work on one set. LoginError() and AccountError() below are split the same way.
    void LoginEntered(e_KVLoginError result, s_KVLoginInfo record);
    void UpdateLogin(const s_KVLoginInfo& record);
    // The maximum and the unlimited flag are separate arguments, so a limit of 0 can be told from
    // no limit at all.
    void AddBackupsInfo(e_KVLoginError result, QList<s_KVBackupInfo> sets, int accountMax, bool unlimited,
        ulong64 sizeMax, ulong64 sizeFree);
    void PasswordAsked(e_KVLoginError result);
    void BackupCreated(e_KVAccountError result, const s_KVBackupInfo& set);
    void BackupUpdated(e_KVAccountError result, const s_KVBackupInfo& set);
    void BackupRemoved(e_KVAccountError result, s_KVBackupInfo set);
    void EndInstall(e_KVAccountError result, const s_KVBackupInfo& set);
    void SetThisComputerInfo(s_computerInfo computer);

private:
    C_KVBackupInstallMultiBehavior* Controller() const;
    C_KVBackupBehaviorManager* Manager() const;
    int W() const { return m_width; }
    int H() const { return m_height; }
    void BuildLoginPage();
    void BuildListPage();
    void BuildFormPage();
    void BuildErasePage();
    void EnterLogin();
    void CreateBackup();
    void UpdateBackup();
    void RemoveBackup();
    void LoginError(e_KVLoginError result);
    void AccountError(e_KVAccountError result, const QString& what, const QString& other);
    void ShowAccountOnHeader(const s_KVBackupInfo& set);
    void ClearTiles();
    void PlaceTiles();
    void UpdateCount();
    QString TypedLogin() const;
    bool HasDomains() const;
    void BringForward();
    void Fail(const QString& text);

    int m_width = 740;
    int m_height = 474;
    e_KVBackupInstallMultiState m_state = KVINSTALLMULTI_LOGIN;
    e_KVBackupInstallMultiState m_firstState = KVINSTALLMULTI_LOGIN;
    QString m_currentLogin;
    QString m_passwordText;
    QString m_checkedName;
    s_computerInfo m_thisComputer;
    QString m_lostEmail;
    int m_remaining = 0;
    int m_accountMax = 0;
    QList<C_KVSmallPanel*> m_tiles;
    // Positions in a QList count from 0 and shift when an earlier entry goes: with sets A, B and
    // C, index 2 means C, but after A is removed C is at 1. An index kept across a change of the
    // list must be set anew.
    QList<s_KVBackupInfo> m_sets;
    s_KVLoginInfo m_loginInfo;
    s_KVBackupInfo m_selected;
    // The position of the set chosen with X, so that its erase removes that entry only.
    int m_selectedIndex = -1;
    C_KVSmallPanel* m_eraseTile = nullptr;

    C_KVLabel* m_backgroundLabel = nullptr;
    QStackedWidget* m_stack = nullptr;
    C_KVButton* m_continue = nullptr;
    C_KVButton* m_back = nullptr;
    C_KVLink* m_proxy = nullptr;

    QWidget* m_loginPage = nullptr;
    C_KVLabel* m_welcome = nullptr;
    C_KVLabel* m_instruction = nullptr;
    C_KVLabel* m_emailLabel = nullptr;
    C_KVLineEdit* m_email = nullptr;
    C_KVLabel* m_passwordLabel = nullptr;
    C_KVLineEdit* m_password = nullptr;
    C_KVLabel* m_at = nullptr;
    C_KVComboBox* m_domains = nullptr;
    C_KVLinkLabel* m_forgot = nullptr;

    QWidget* m_listPage = nullptr;
    C_KVLabel* m_listTitle = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_tileBox = nullptr;
    C_KVLabel* m_countLine = nullptr;
    C_KVButton* m_add = nullptr;

    QWidget* m_formPage = nullptr;
    C_KVLabel* m_formTitle = nullptr;
    C_KVLabel* m_formNote = nullptr;
    C_KVLabel* m_bandwidthLabel = nullptr;
    C_KVLineEdit* m_name = nullptr;
    C_KVRadioButton* m_automatic = nullptr;
    C_KVRadioButton* m_manual = nullptr;
    C_KVConfPanelCPUBandwidth* m_bandwidth = nullptr;

    QWidget* m_erasePage = nullptr;
};
