// The modal "Proxy settings" dialog: shows the proxy the Conf behaviour reports, sends the user's values
// in one request and either closes or says why they were refused. The check through the proxy runs off
// the interface's thread, so the dialog shows it is busy and stays responsive until the answer.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "gui/install/KVSettingsSkin.h"

#include <QDialog>

class C_KVBackupGUI;
class C_KVButton;
class C_KVLabel;
class C_KVLink;
class QCheckBox;
class QLineEdit;

class C_KVBackupConfigProxyPanel : public QDialog
{
    Q_OBJECT
public:
    C_KVBackupConfigProxyPanel(QWidget* parent, C_KVBackupGUI* gui);
    ~C_KVBackupConfigProxyPanel() override;

    // The message of a refusal; empty for the codes that close the dialog.
    static QString MessageOf(e_KVProxyError error);
    bool IsWaiting() const { return m_waiting; }

    QCheckBox* UseProxy() const { return m_useProxy; }
    QLineEdit* Address() const { return m_address; }
    QLineEdit* Port() const { return m_port; }
    QLineEdit* Login() const { return m_login; }
    QLineEdit* Password() const { return m_password; }
    C_KVButton* OkButton() const { return m_ok; }
    C_KVButton* CancelButton() const { return m_cancel; }
    C_KVLabel* BusyLabel() const { return m_busy; }
    C_KVLink* HelpLink() const { return m_help; }

public slots:
    void EnableProxyCheckBoxClicked(int state);
    void OkButtonClicked();
    void CancelButtonClicked();
    void ConfUpdate_Proxy(e_KVProxyError error, bool enabled, const QString& address, const QString& port,
        const QString& login, QString password);

private:
    void SetBusy(bool busy);

    C_KVBackupGUI* m_gui = nullptr;
    bool m_waiting = false;
    // The stored password comes with each report but is never shown: an empty field with the login
    // unchanged sends it back, so that it is kept.
    QString m_reportedLogin;
    QString m_reportedPassword;
    kvsettings::s_PopupFrame m_frame;
    C_KVLabel* m_title = nullptr;
    QCheckBox* m_useProxy = nullptr;
    QList<C_KVLabel*> m_labels;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    C_KVLink* m_help = nullptr;
    C_KVLabel* m_busy = nullptr;
    C_KVButton* m_ok = nullptr;
    C_KVButton* m_cancel = nullptr;
};
