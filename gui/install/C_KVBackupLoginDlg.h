// The sign-in asked again when the service refused the stored login at start: login and password.
// OK fills the caller's record only when both fields hold text; the record's other fields stay as the
// caller built them.
#pragma once

#include "gui/install/KVSettingsSkin.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class QLineEdit;
struct s_KVLoginInfo;

class C_KVBackupLoginDlg : public QDialog
{
    Q_OBJECT
public:
    // exec() gives 1 after OK with both fields filled, 0 after Cancel (or Escape).
    C_KVBackupLoginDlg(QWidget* parent, C_KVBackupGUI* gui, s_KVLoginInfo* record);
    ~C_KVBackupLoginDlg() override;

    C_KVLabel* Title() const { return m_title; }
    C_KVLabel* LoginCaption() const { return m_loginCaption; }
    C_KVLabel* PasswordCaption() const { return m_passwordCaption; }
    QLineEdit* LoginField() const { return m_login; }
    QLineEdit* PasswordField() const { return m_password; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }

public slots:
    void ButtonOkClicked();
    void ButtonCancelClicked();

private:
    C_KVBackupGUI* m_gui = nullptr;
    s_KVLoginInfo* m_record = nullptr;
    kvsettings::s_PopupFrame m_frame;
    C_KVLabel* m_title = nullptr;
    C_KVLabel* m_loginCaption = nullptr;
    QLineEdit* m_login = nullptr;
    C_KVLabel* m_passwordCaption = nullptr;
    QLineEdit* m_password = nullptr;
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
