// The main install wizard's controller: ends the wizard once a set is this computer's, applying the
// selection mode chosen on the form and switching to the Backup tab, or to the Restore tab when the
// set taken over holds files already.
#pragma once

#include "gui/install/C_KVBackupInstallPanelBehavior.h"

#include <functional>

class C_KVBackupInstallMultiPanel;

class C_KVBackupInstallMultiBehavior : public C_KVBackupInstallPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupInstallMultiBehavior();

    bool Init() override { return true; }
    // Shows or hides the panel; its enabled state is the panel's own while a request is out.
    void SetState(E_KVBackupGUIState state) override;

    void EndInstall(const s_KVBackupInfo& set);
    void SetOptions(bool automatic, bool newOrEmpty);
    bool Automatic() const { return m_automatic; }
    bool NewOrEmpty() const { return m_newOrEmpty; }

    void AddUser(const s_KVLoginInfo& login);
    void CheckLogin(const s_KVLoginInfo& login);
    void AskBackupList();
    void AddBackup(const s_KVBackupInfo& set);
    void RemoveBackup(const s_KVBackupInfo& set);
    void UpdateBackup(const s_KVBackupInfo& old, const s_KVBackupInfo& changed);
    void AskPassword(const QString& login, const QString& email);

    C_KVBackupInstallMultiPanel* Panel() const;

private:
    bool m_automatic = true;
    bool m_newOrEmpty = true;
    s_KVBackupInfo m_updated;
};
