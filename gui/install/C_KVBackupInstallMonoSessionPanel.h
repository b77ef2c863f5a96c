// The single-session install wizard: signs in with an address-shaped login, lists the account's sets
// with this computer's first, and takes one over through "Account options" or creates a new one.
#pragma once

#include "gui/install/C_KVBackupInstallPanel.h"

#include <QList>

class C_KVBackupInstallMonoSessionBehavior;
class C_KVButton;
class C_KVComboBox;
class C_KVLink;
class C_KVLinkLabel;
class C_KVRadioButton;
class C_KVSmallPanel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

// The values are fixed by hand and not consecutive, so they can't serve as page indexes in the
// stack; ShowPage maps them to widgets.
enum e_KVBackupInstallState : int {
    KVINSTALLMONO_LOGIN = 2,
    KVINSTALLMONO_NEW = 3,
    KVINSTALLMONO_LIST = 5,
};

class C_KVBackupInstallMonoSessionPanel : public C_KVBackupInstallPanel
{
    Q_OBJECT
public:
    C_KVBackupInstallMonoSessionPanel();
    ~C_KVBackupInstallMonoSessionPanel() override;

    bool Shut() override;
    bool Init(C_KVBackupGUI* gui) override;
    void SetInitState(e_KVStart start) override;
    // Ignored on purpose of the interface: the panel locks and unlocks its own controls around
    // each request.
    void SetPanelEnabled(bool) override { }
    void Popup(const QString& text, e_KVMessageBoxIcon icon) override;
    void RetryLogin() override;

    void NextState(e_KVBackupInstallState state);
    void Error(e_KVLoginError login, e_KVAccountError account);
    // Only stores the set; no tile appears until NextState calls UpdateLayout.
    void NewAccount(const s_KVBackupInfo& set) { m_sets << set; }
    void ClearAccounts() { m_sets.clear(); }
    // The three checks return 0 when the input is usable and then store it in m_loginText,
    // m_passwordText or m_backupName; any other value selects a message.
    int CheckLogin();
    int CheckPassword();
    int CheckNewAccount();
    void UpdateLayout();

    e_KVBackupInstallState Page() const { return m_page; }
    bool Busy() const { return m_busy; }
    QString Login() const { return m_loginText; }
    QString BackupName() const { return m_backupName; }
    // Returns a copy in display order, this computer's set first once the list has been laid out.
    QList<s_KVBackupInfo> BackupSets() const { return m_sets; }
    QList<C_KVSmallPanel*> Tiles() const { return m_tiles; }
    QLineEdit* EmailField() const { return m_email; }
    QLineEdit* PasswordField() const { return m_password; }
    QLineEdit* NameField() const { return m_name; }
    C_KVButton* ContinueButton() const { return m_continue; }
    C_KVButton* BackButton() const { return m_back; }
    C_KVButton* AddButton() const { return m_add; }
    C_KVLink* ProxyLink() const { return m_proxy; }

public slots:
    void Ret_AskThisComputerInfo(const s_computerInfo& computer);
    void ButtonContinueClicked();
    void ButtonBackClicked();
    void ButtonProxyClicked();
    void ForgotLabelClicked();
    void ButtonListAddClicked();
    void ButtonRestoreClicked(int index);

private:
    C_KVBackupInstallMonoSessionBehavior* Controller() const;
    QString TypedLogin() const;
    void ShowPage(e_KVBackupInstallState page);

    // The size used when Init gets no GUI to measure.
    int m_width = 740;
    int m_height = 474;
    e_KVBackupInstallState m_page = KVINSTALLMONO_LOGIN;
    // True from the sending of a sign-in until NextState, Error or SetInitState; creations and
    // take-overs don't set it.
    bool m_busy = false;
    // Empty unless the last check accepted the login; also used in the list page's greeting.
    QString m_loginText;
    QString m_passwordText;
    QString m_backupName;
    QString m_lostEmail;
    QList<s_KVBackupInfo> m_sets;
    // Tile i belongs to m_sets[i] after UpdateLayout; that method and Shut delete the tiles.
    QList<C_KVSmallPanel*> m_tiles;
    s_computerInfo m_thisComputer;
    QPixmap m_backgroundPixmap;

    QStackedWidget* m_stack = nullptr;
    // Shared by the pages: called "Start" on the new backup page and hidden on the list.
    C_KVButton* m_continue = nullptr;
    C_KVButton* m_back = nullptr;
    C_KVLink* m_proxy = nullptr;
    QWidget* m_loginPage = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_newPage = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    // Null when no e-mail domains are configured.
    C_KVComboBox* m_domains = nullptr;
    C_KVLinkLabel* m_forgot = nullptr;
    C_KVLabel* m_listTitle = nullptr;
    QWidget* m_listArea = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    C_KVButton* m_add = nullptr;
    QLineEdit* m_name = nullptr;
    // Its state alone is passed on as the selection mode, so m_manual is never read.
    C_KVRadioButton* m_automatic = nullptr;
    C_KVRadioButton* m_manual = nullptr;
};
