// The modal sign-in box shown when the stored login is refused at start: e-mail and password.
#pragma once

#include <QDialog>

class C_KVBackupGUI;
class QLabel;
class QLineEdit;
class QPushButton;
struct s_KVLoginInfo;

class C_KVBackupLoginDlg : public QDialog
{
    Q_OBJECT
public:
    // Fills info when accepted; exec() gives 1 for accepted, 0 for refused.
    C_KVBackupLoginDlg(QWidget* parent, C_KVBackupGUI* gui, s_KVLoginInfo* info);

    QLineEdit* Email() const { return m_email; }
    QLineEdit* Password() const { return m_password; }
    QPushButton* SignIn() const { return m_signIn; }
    QPushButton* Cancel() const { return m_cancel; }

private:
    void Accept();

    s_KVLoginInfo* m_info = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_signIn = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_message = nullptr;
};
