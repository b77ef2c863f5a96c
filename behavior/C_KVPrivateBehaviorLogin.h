// The Login behaviour's engine side: sends the sign-in, account, password and backup-set list
// requests to the service workers and turns their answers into signals; after a stored login was
// refused at start-up it signs in again with the stored record and restarts the backup initialisation.
#pragma once

#include "behavior/C_KVBehaviorLogin.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVNetResult.h"

#include <QMutex>

class I_KVSerialize;

#include <atomic>

class C_KVPrivateBehaviorLogin : public C_KVBehaviorLogin, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorLogin();
    ~C_KVPrivateBehaviorLogin() override;

    void SetCurrentUser(s_KVLoginInfo login) override;
    void AddUser(s_KVLoginInfo login) override;
    void RemoveUser(s_KVLoginInfo login) override;
    void AskPassword(QString par_email) override;
    void ChangePassword(QString par_oldpsw, QString par_newpsw) override;
    void ChangeEmail(QString par_email) override;
    void ChangeEmailConfirm(QString par_hashConfirm) override;
    void AskAccountList() override;

    virtual e_KVLoginError GetLoginError(e_KVNetResult result);
    virtual void SetCreateAccountResult(e_KVNetResult result);

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private:
    void AskLogin(const I_KVSerialize& login);
    void OnLogin(I_KVCommand* command);
    void OnChangePassword(I_KVCommand* command);
    void OnAccountList(I_KVCommand* command);
    void OnConfChanged(I_KVCommand* command);

    std::atomic<bool> m_relogin { false };
    // The pending login and new password: written by requests, read by answers.
    QMutex m_mutex;
    s_KVLoginInfo m_pending;
    QString m_newPassword;
};
