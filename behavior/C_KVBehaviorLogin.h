// The interface's side of signing in: sign in, create an account, recover or change the password,
// list the account's backup sets, and learn which login is current.
#pragma once

#include "behavior/KVBridgeRecords.h"

#include <QObject>

class C_KVBehaviorLogin : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorLogin() = default;

public slots:
    virtual void SetCurrentUser(s_KVLoginInfo login) = 0;
    virtual void AddUser(s_KVLoginInfo login) = 0;
    virtual void RemoveUser(s_KVLoginInfo login) = 0;
    virtual void AskPassword(QString par_email) = 0;
    virtual void ChangePassword(QString par_oldpsw, QString par_newpsw) = 0;
    virtual void ChangeEmail(QString par_email) = 0;
    virtual void ChangeEmailConfirm(QString par_hashConfirm) = 0;
    virtual void AskAccountList() = 0;

signals:
    void Update_CurrentUser(s_KVLoginInfo login);
    void Ret_SetCurrentUser(e_KVLoginError error, s_KVLoginInfo login);
    void Ret_AddUser(e_KVLoginError error, s_KVLoginInfo login);
    void Ret_RemoveUser(e_KVLoginError error, s_KVLoginInfo login);
    void Ret_AskPassword(e_KVLoginError error);
    void Ret_AskAccountList(e_KVLoginError error, QList<s_KVBackupInfo> sets, int par_accountMax, bool par_unlimited,
        ulong64 par_sizeMax, ulong64 par_sizeFree);
    void Ret_ChangePassword(e_KVLoginError error);
    // Declared for the interface; this client never emits them.
    void Ret_ChangeEmail(e_KVLoginError error);
    void Ret_ChangeEmailConfirm(e_KVLoginError error);
};
