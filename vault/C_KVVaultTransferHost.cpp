/*
 * Lets the uploads and downloads of a remote vault work through the vault they belong to. Each
 * call is passed on to the referenced vault or to a static function of its classes, so session and
 * progress state stay there. The one state held here is the copy of the file key, which lives no
 * longer than this object.
 */
#include "vault/C_KVVaultTransferHost.h"

#include "vault/C_KVVault.h"

#include <cstring>

C_KVVaultTransferHost::C_KVVaultTransferHost(C_KVVault& vault)
    : m_vault(vault)
{
}

C_KVVaultTransferHost::~C_KVVaultTransferHost()
{
    std::memset(m_key, 0, sizeof(m_key));
}

C_KVServer& C_KVVaultTransferHost::TransferServer()
{
    return m_vault;
}

QString C_KVVaultTransferHost::TransferTempFileName()
{
    return C_KVVault::GetATempFileName();
}

QString C_KVVaultTransferHost::TransferServicePath(const QString& path)
{
    // Copied first because the root is added in place and the caller's path is const.
    QString servicePath = path;
    m_vault.AddRootToPath(servicePath);
    return servicePath;
}

long C_KVVaultTransferHost::TransferInitDir() const
{
    return m_vault.GetInitDir();
}

int C_KVVaultTransferHost::TransferVaultID() const
{
    return static_cast<int>(m_vault.GetVaultID());
}

const unsigned char* C_KVVaultTransferHost::TransferFileKey(e_KVCrypto crypto)
{
    // The key request's own result is not consulted: without a key the buffer stays zero, which every
    // cipher refuses.
    m_vault.Req_GETCRYPTKEY(crypto);
    // The request must come first: this call names no cipher, so it can only hand out what was
    // last obtained.
    if (!C_KVServer::GetCryptKey(m_key))
        std::memset(m_key, 0, sizeof(m_key));
    // The pointer is into this object: it dies with the host, and the next call overwrites the
    // bytes.
    return m_key;
}

void C_KVVaultTransferHost::TransferTestBadLogin(e_KVNetResult result)
{
    C_KVServer::TestBadLogin(result, false);
}

e_KVNetResult C_KVVaultTransferHost::TransferSignInAgain()
{
    return m_vault.Req_LOGIN(nullptr);
}

quint64 C_KVVaultTransferHost::TransferOwnTransaction() const
{
    return m_vault.OwnTransaction();
}

void C_KVVaultTransferHost::SetTransferFigures(quint64 base, quint64 total)
{
    m_vault.SetTransferBase(base);
    m_vault.SetTransferTotal(total);
}

void C_KVVaultTransferHost::SetTransferTransaction(quint64 transaction)
{
    m_vault.SetTransferTransaction(transaction);
}

void C_KVVaultTransferHost::SetTransferBase(quint64 base)
{
    m_vault.SetTransferBase(base);
}

I_KVCommandReceive* C_KVVaultTransferHost::TransferReceiver()
{
    return &m_vault;
}
