// The account-creation and reinstall wizard's controller: creates the account or signs in again,
// then runs the account options, starts a backup pass, commits the account's set to the engine, and
// hands the window to the Backup tab, or to the Restore tab when a reinstalled account holds files.
#pragma once

#include "gui/install/C_KVBackupInstallPanelBehavior.h"

class C_KVBackupInstallTovelPanel;

class C_KVBackupInstallTovelPanelBehavior : public C_KVBackupInstallPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupInstallTovelPanelBehavior();

    bool Init() override;
    void SetState(E_KVBackupGUIState state) override;

    void CreateAccount(const QString& login, const QString& password, const QString& email);
    // False, with nothing sent, when a required field of the reinstall page is empty.
    bool RestoreAccount();
    void ReinstallEnded();
    bool Reinstall() const { return m_reinstall; }

    C_KVBackupInstallTovelPanel* Panel() const;

public slots:
    void Ret_AddUser(e_KVLoginError error, s_KVLoginInfo login);
    void Ret_SetCurrentUser(e_KVLoginError error, const s_KVLoginInfo& login);
    void Update_BackupInfo(const s_KVBackupInfo& info);

private:
    bool m_reinstall = false;
    bool m_connected = false;
};
