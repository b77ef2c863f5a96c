// The interface's side of the account: this computer, the backup sets of the signed-in account
// (choose, create, rename or take over, remove), the current set's figures and the remote size and
// file count of each category.
#pragma once

#include "behavior/KVBridgeRecords.h"
#include "behavior/KVSelectionMetaTypes.h"

#include <QObject>

class C_KVBehaviorAccountInfo : public QObject
{
    Q_OBJECT
public:
    C_KVBehaviorAccountInfo() = default;

public slots:
    virtual void AskThisComputerInfo() = 0;
    virtual void AskAccountInfo() = 0;
    // Without the flag: not read-only.
    virtual void SetCurrentAccount(s_KVBackupInfo set, bool par_readOnly = false) = 0;
    virtual void AddAccount(s_KVBackupInfo set) = 0;
    virtual void UpdateAccount(s_KVBackupInfo par_old, s_KVBackupInfo par_new) = 0;
    virtual void RemoveAccount(s_KVBackupInfo set) = 0;

signals:
    void Update_BackupInfo(s_KVBackupInfo set);
    void Update_CategoryInfo(e_KVBackupCategory category, ulong64 par_size, ulong32 par_nb);
    void Ret_AskThisComputerInfo(s_computerInfo computer);
    void Ret_SetCurrentAccount(e_KVAccountError error, s_KVBackupInfo set);
    void Ret_AddAccount(e_KVAccountError error, s_KVBackupInfo set);
    void Ret_UpdateAccount(e_KVAccountError error, s_KVBackupInfo set);
    void Ret_RemoveAccount(e_KVAccountError error, s_KVBackupInfo set);
};
