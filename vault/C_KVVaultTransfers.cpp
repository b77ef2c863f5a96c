// The remote vault's upload and download operations, kept apart from the rest of the vault.
#include "vault/C_KVVault.h"

#include "vault/C_KVRemoteDownload.h"
#include "vault/C_KVRemoteUpload.h"
#include "vault/C_KVVaultTransferHost.h"

e_KVNetResult C_KVVault::Req_PUT(
    uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto)
{
    // A named local, so the host outlives the temporary upload object, which is gone at the end of
    // the return statement. Each request builds its own host, so key copies are not shared between
    // requests.
    C_KVVaultTransferHost host(*this);
    return C_KVRemoteUpload(host).Put(transaction, localPath, target, replace, crypto);
}

// Takes no transaction, unlike Req_PUT; the folder is a plain identifier passed by non-const
// reference, so the upload can change the caller's variable.
e_KVNetResult C_KVVault::Req_PUT_BY_ID(const QString& source, unsigned long long& folder, const QString& name,
    const QString& modified, bool overwrite, e_KVCrypto crypto)
{
    C_KVVaultTransferHost host(*this);
    return C_KVRemoteUpload(host).PutById(source, folder, name, modified, overwrite, crypto);
}

e_KVNetResult C_KVVault::Req_GET(uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role)
{
    // The path is handed on by reference: whatever the download writes into it reaches the caller,
    // even when the result is an error.
    C_KVVaultTransferHost host(*this);
    return C_KVRemoteDownload(host).Get(transaction, item, localPath, role);
}

e_KVNetResult C_KVVault::Req_GETFile(
    uint64_t transaction, const C_KVDataRemoteFileInfo* record, QString& localPath, e_KVGetRole role)
{
    C_KVVaultTransferHost host(*this);
    return C_KVRemoteDownload(host).GetFile(transaction, record, localPath, role);
}

e_KVNetResult C_KVVault::Req_GETBlock(
    uint64_t transaction, const C_KVDataRemoteFileInfo* record, QString& localPath, e_KVGetRole role)
{
    C_KVVaultTransferHost host(*this);
    return C_KVRemoteDownload(host).GetBlock(transaction, record, localPath, role);
}

e_KVNetResult C_KVVault::DownloadBuffer(
    uint64_t transaction, const QString& serviceId, uint64_t offset, uint64_t length, QByteArray& bytes)
{
    // The bytes go to the caller's array, so there is no local path or role here.
    C_KVVaultTransferHost host(*this);
    return C_KVRemoteDownload(host).DownloadBuffer(transaction, serviceId, offset, length, bytes);
}
