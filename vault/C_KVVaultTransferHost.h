// The remote vault seen from its uploads and downloads: its session, temporary names, service
// paths, init folder, the account's file key, sign-in and progress figures.
#pragma once

#include "vault/I_KVRemoteTransferHost.h"

class C_KVVault;

class C_KVVaultTransferHost : public I_KVRemoteTransferHost
{
public:
    explicit C_KVVaultTransferHost(C_KVVault& vault);
    ~C_KVVaultTransferHost() override;

    C_KVServer& TransferServer() override;
    QString TransferTempFileName() override;
    QString TransferServicePath(const QString& path) override;
    long TransferInitDir() const override;
    int TransferVaultID() const override;
    const unsigned char* TransferFileKey(e_KVCrypto crypto) override;
    void TransferTestBadLogin(e_KVNetResult result) override;
    e_KVNetResult TransferSignInAgain() override;
    quint64 TransferOwnTransaction() const override;
    void SetTransferFigures(quint64 base, quint64 total) override;
    void SetTransferBase(quint64 base) override;
    void SetTransferTransaction(quint64 transaction) override;
    I_KVCommandReceive* TransferReceiver() override;

private:
    C_KVVault& m_vault;
    // A copy of the file key for the running operation only; cleared when the host goes.
    unsigned char m_key[16] = {};
};
