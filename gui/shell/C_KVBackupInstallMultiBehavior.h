// The standard install wizard's controller: signs in through the Login behaviour, then takes over
// this computer's backup set or creates one named after the computer, upon which the engine starts
// backing up. Every refusal goes to the page's message line.
#pragma once

#include "gui/shell/C_KVBackupInstallPanelBehavior.h"

#include <QList>

class C_KVBackupInstallMultiPanel;

class C_KVBackupInstallMultiBehavior : public C_KVBackupInstallPanelBehavior
{
    Q_OBJECT
public:
    C_KVBackupInstallMultiBehavior();

    bool Init() override;
    void SignIn(const QString& email, const QString& password);

    C_KVBackupInstallMultiPanel* Panel() const;

private slots:
    void Ret_SetCurrentUser(e_KVLoginError error, s_KVLoginInfo login);
    void Ret_AskAccountList(e_KVLoginError error, QList<s_KVBackupInfo> sets, int accountMax, bool unlimited,
        ulong64 sizeMax, ulong64 sizeFree);
    void Ret_AskThisComputerInfo(s_computerInfo computer);
    void Ret_AddAccount(e_KVAccountError error, s_KVBackupInfo set);
    void Ret_SetCurrentAccount(e_KVAccountError error, s_KVBackupInfo set);

private:
    enum e_Step { IDLE, SIGNING_IN, LISTING, CREATING, CHOOSING };
    void ChooseSet();
    void Refused(const QString& text);
    void SelectDefaultCategories();

    e_Step m_step = IDLE;
    bool m_haveComputer = false;
    bool m_haveList = false;
    s_computerInfo m_computer;
    QList<s_KVBackupInfo> m_sets;
};
