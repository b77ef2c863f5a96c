// The single-session wizard's controller: sends the panel's sign-in, list, creation and take-over
// requests to the core, hands the answers back, and ends the wizard on the Backup tab or, after a
// set with files was taken over, on the Restore tab.
#pragma once

#include "gui/install/C_KVBackupInstallPanelBehavior.h"

class C_KVBackupInstallMonoSessionPanel;

class C_KVBackupInstallMonoSessionBehavior : public C_KVBackupInstallPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupInstallMonoSessionBehavior();

    // Only shows or hides the panel.
    void SetState(E_KVBackupGUIState state) override;
    bool Init() override { return true; }

    void CheckLogin(const QString& login, const QString& password);
    void AskPassword(const QString& email);
    void CreateAccount(const s_KVBackupInfo& info, bool automatic);
    void RestoreAccount(const s_KVBackupInfo& info);
    bool NewSet() const { return m_newSet; }

    C_KVBackupInstallMonoSessionPanel* Panel() const;

public slots:
    void Ret_SetCurrentUser(e_KVLoginError error, const s_KVLoginInfo& login);
    void Ret_AskPassword(e_KVLoginError error);
    void Ret_AskAccountList(e_KVLoginError error, const QList<s_KVBackupInfo>& sets, int accountMax, bool unlimited,
        ulong64 sizeMax, ulong64 sizeFree);
    void Ret_SetCurrentAccount(e_KVAccountError error, const s_KVBackupInfo& set);
    void Ret_AddAccount(e_KVAccountError error, s_KVBackupInfo set);
    void Ret_UpdateAccount(e_KVAccountError error, s_KVBackupInfo set);

private:
    QString m_lostEmail;
    bool m_newSet = true;
    bool m_automatic = true;
    // A creation or take-over of this wizard is under way: only then does a current set end it.
    bool m_ending = false;
};
