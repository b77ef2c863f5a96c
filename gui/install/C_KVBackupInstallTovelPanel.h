// The account-creation and reinstall wizard: a computer without an account either creates one on the
// service (login, password twice, e-mail) or signs in again to an existing one; both roads end in the
// account options and the account's backup set made current.
#pragma once

#include "gui/install/C_KVBackupInstallPanel.h"

#include <QPixmap>

class C_KVBackupInstallTovelPanelBehavior;
class C_KVButton;
class C_KVComboBox;
class C_KVLink;
class QLineEdit;

enum e_KVBackupGUIInstallTovelState : int {
    KVINSTALLTOVEL_CHOICE = 0,
    KVINSTALLTOVEL_CREATE = 1,
    KVINSTALLTOVEL_REINSTALL = 3,
};

class C_KVBackupInstallTovelPanel : public C_KVBackupInstallPanel
{
    Q_OBJECT
public:
    C_KVBackupInstallTovelPanel();
    ~C_KVBackupInstallTovelPanel() override;

    bool Shut() override;
    bool Init(C_KVBackupGUI* gui) override;
    void LoadPanelConfig() override { }
    void SetInitState(e_KVStart start) override;
    void SetPanelEnabled(bool enabled) override;
    void Popup(const QString& text, e_KVMessageBoxIcon icon) override;
    void RetryLogin() override;
    virtual void SetCurrentInstallPanel(e_KVBackupGUIInstallTovelState page);

    // 0 valid, 1 bad length, 2 forbidden character, 3 bad shape, 5 empty.
    static int CheckAnEmail(const QString& text);
    void LoginError(e_KVLoginError error);

    e_KVBackupGUIInstallTovelState Page() const { return m_page; }
    C_KVButton* CreateButton() const { return m_createButton; }
    C_KVButton* ReinstallButton() const { return m_reinstallButton; }
    QLineEdit* NewLoginField() const { return m_newLogin; }
    QLineEdit* NewPasswordField() const { return m_newPassword; }
    QLineEdit* ConfirmField() const { return m_confirm; }
    QLineEdit* EmailField() const { return m_email; }
    C_KVComboBox* DomainList() const { return m_domains; }
    C_KVButton* CreateSubmit() const { return m_createSubmit; }
    C_KVButton* CreateBack() const { return m_createBack; }
    QLineEdit* LoginField() const { return m_login; }
    QLineEdit* PasswordField() const { return m_password; }
    QLineEdit* DomainField() const { return m_domain; }
    C_KVLink* ForgotLink() const { return m_forgot; }
    C_KVButton* ReinstallSubmit() const { return m_reinstallSubmit; }
    C_KVButton* ReinstallBack() const { return m_reinstallBack; }
    C_KVButton* ProxyButton() const { return m_proxy; }
    // The address page 1 sends: the field, with "@" and the chosen domain when domains are offered.
    QString TypedEmail() const;

public slots:
    void CreateAccountButtonClicked();
    void ReinstallAccountButtonClicked();
    void CreateAccountBackButtonClicked();
    void ReinstallOnlyLoginBackClicked();
    void CreateAccountValidButtonClicked();
    void ValidButtonClicked();
    void ProxyButtonClicked();
    void Update_CurrentUser(const s_KVLoginInfo& login);

private:
    C_KVBackupInstallTovelPanelBehavior* Controller() const;
    // The rules a sign-in applies to a login and a password; the message of the first broken one.
    QString SignInRules(const QString& login, const QString& password) const;
    QList<QWidget*> PageWidgets() const;

    e_KVBackupGUIInstallTovelState m_page = KVINSTALLTOVEL_CHOICE;
    QPixmap m_backgroundPixmap;
    int m_width = 740;
    int m_height = 474;

    C_KVLabel* m_background = nullptr;
    C_KVLabel* m_welcome = nullptr;
    C_KVButton* m_proxy = nullptr;

    C_KVLabel* m_question = nullptr;
    C_KVButton* m_createButton = nullptr;
    C_KVButton* m_reinstallButton = nullptr;
    C_KVLabel* m_reinstallDescription = nullptr;

    C_KVLabel* m_createTitle = nullptr;
    C_KVLabel* m_loginHint = nullptr;
    C_KVLabel* m_newLoginCaption = nullptr;
    QLineEdit* m_newLogin = nullptr;
    C_KVLabel* m_loginExamples = nullptr;
    C_KVLabel* m_passwordHint = nullptr;
    C_KVLabel* m_newPasswordCaption = nullptr;
    QLineEdit* m_newPassword = nullptr;
    C_KVLabel* m_confirmCaption = nullptr;
    QLineEdit* m_confirm = nullptr;
    C_KVLabel* m_emailCaption = nullptr;
    QLineEdit* m_email = nullptr;
    C_KVLabel* m_at = nullptr;
    C_KVComboBox* m_domains = nullptr;
    C_KVButton* m_createBack = nullptr;
    C_KVButton* m_createSubmit = nullptr;

    C_KVLabel* m_reinstallTitle = nullptr;
    C_KVLabel* m_loginCaption = nullptr;
    QLineEdit* m_login = nullptr;
    C_KVLabel* m_passwordCaption = nullptr;
    QLineEdit* m_password = nullptr;
    C_KVLabel* m_domainCaption = nullptr;
    QLineEdit* m_domain = nullptr;
    C_KVLink* m_forgot = nullptr;
    C_KVButton* m_reinstallBack = nullptr;
    C_KVButton* m_reinstallSubmit = nullptr;
};
