// The account dialog of the Settings tab: the account's e-mail address, the masked password and, after
// "Change", the rows of a password change. It sends nothing; the password change of the client is the
// change-password dialog.
#pragma once

#include "gui/install/KVSettingsSkin.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class C_KVLink;
class QLineEdit;

class C_KVBackupConfigAccountPanel : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupConfigAccountPanel(QWidget* parent, C_KVBackupGUI* gui);

    bool IsChangingPassword() const { return m_changing; }
    QLineEdit* Email() const { return m_email; }
    QLineEdit* Password() const { return m_password; }
    QLineEdit* NewPassword() const { return m_new; }
    QLineEdit* ConfirmPassword() const { return m_confirm; }
    C_KVButton* ChangeButton() const { return m_change; }
    C_KVButton* SubmitButton() const { return m_submit; }
    C_KVButton* CancelButton() const { return m_cancel; }
    C_KVLabel* PasswordCaption() const { return m_passwordCaption; }
    C_KVLink* ForgottenLink() const { return m_forgotten; }

public slots:
    void ChangePasswordButtonClicked();
    void SubmitButtonClicked();
    void CancelButtonClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    bool m_changing = false;
    kvsettings::s_PopupFrame m_frame;
    C_KVLabel* m_title = nullptr;
    QLineEdit* m_email = nullptr;
    C_KVLabel* m_passwordCaption = nullptr;
    QLineEdit* m_password = nullptr;
    C_KVButton* m_change = nullptr;
    C_KVLink* m_forgotten = nullptr;
    C_KVLabel* m_newCaption = nullptr;
    QLineEdit* m_new = nullptr;
    C_KVLabel* m_confirmCaption = nullptr;
    QLineEdit* m_confirm = nullptr;
    C_KVButton* m_submit = nullptr;
    C_KVButton* m_cancel = nullptr;
};
