// The standard install wizard as one sign-in page: e-mail, password and a button; the controller
// does the rest and the page shows its refusals in one line.
#pragma once

#include "gui/shell/C_KVBackupInstallPanel.h"

class C_KVBackupInstallMultiBehavior;
class QLabel;
class QLineEdit;
class QPushButton;

class C_KVBackupInstallMultiPanel : public C_KVBackupInstallPanel
{
    Q_OBJECT
public:
    C_KVBackupInstallMultiPanel();

    bool Init(C_KVBackupGUI* gui) override;
    void SetInitState(e_KVStart start) override;
    void SetInstallMessageError(e_KVStart start) override;

    // The message line; an empty text clears it.
    void SetMessage(const QString& text);
    QString Message() const;
    // While the controller works the page takes no second request.
    void SetBusy(bool busy);

    QLineEdit* Email() const { return m_email; }
    QLineEdit* Password() const { return m_password; }
    QPushButton* SignIn() const { return m_signIn; }

    C_KVBackupInstallMultiBehavior* m_behavior = nullptr;

private:
    void Submit();

    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_signIn = nullptr;
    QLabel* m_message = nullptr;
};
