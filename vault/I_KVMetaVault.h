// The meta vault as the worker threads and the engine reach it: it makes the vault of a vault
// identifier and forwards each request to it. Requests that take a record find the vault through
// the record's vault identifier; the others take the identifier after the transaction.
#pragma once

#include "core/command/I_KVCancel.h"
#include "data/s_KVLISTOptions.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/I_KVTool.h"
#include "foundation/KVNetResult.h"
#include "foundation/e_KVCrypto.h"
#include "vault/e_KVGetRole.h"
#include "vault/e_KVVaultCap.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class I_KVChildInfo;
class I_KVDataContainer;
class I_KVDataInfo;
class I_KVVaultInfo;
class I_KVVaultResult;

class I_KVMetaVault : public I_KVCommandReceive, public I_KVTool, public I_KVCancel
{
public:
    ~I_KVMetaVault() override = default;

    // A new configuration owned by the caller; null when the identifier has none.
    virtual I_KVVaultInfo* GetVaultConfig(int vaultID) = 0;
    // The configuration's type number.
    virtual int GetVaultType(int vaultID) = 0;
    virtual bool GetVaultCapability(int vaultID, e_KVVaultCap cap) = 0;

    virtual e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options)
        = 0;
    virtual e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto)
        = 0;
    virtual e_KVNetResult Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move)
        = 0;
    virtual e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target) = 0;
    virtual e_KVNetResult Req_GET(uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role)
        = 0;
    virtual e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed) = 0;
    virtual e_KVNetResult Req_DELETE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results)
        = 0;
    // Unlike the vault's, existence comes before creation here.
    virtual e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) = 0;
    virtual e_KVNetResult Req_EXIST_LIST(
        uint64_t transaction, QList<const I_KVDataInfo*> items, I_KVVaultResult* results)
        = 0;
    virtual e_KVNetResult Req_CREATE(uint64_t transaction, I_KVDataInfo* folder) = 0;
    virtual e_KVNetResult Req_GETCHILDINFO(
        uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out, bool withHidden, bool withSystem)
        = 0;
    virtual e_KVNetResult Req_INFO(
        uint64_t transaction, int vaultID, unsigned long long* used, unsigned long long* maximum)
        = 0;
    virtual e_KVNetResult Req_GETSIZE(uint64_t transaction, int vaultID, const QString& path, const QString& name,
        unsigned long long* size, bool isFile)
        = 0;
    virtual e_KVNetResult Req_LINK_CREATE(uint64_t transaction, int vaultID, QStringList ids, QStringList types,
        QString& link, QString& second, const QString& comment, bool writable)
        = 0;
    virtual e_KVNetResult Req_LINK_UPDATE(
        uint64_t transaction, int vaultID, const QString& hashCode, const QString& text, bool writable)
        = 0;
    // Any record of the vault names the vault.
    virtual e_KVNetResult Req_EMPTY_TRASH(uint64_t transaction, const I_KVDataInfo* anyItem) = 0;
    virtual e_KVNetResult Req_RESTORE_TRASH(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results)
        = 0;
    virtual e_KVNetResult Req_IS_EMPTY(int vaultID, bool& empty) = 0;

    virtual bool IsBuffering() = 0;
    virtual void EnableBuffering(bool enable) = 0;
    virtual void SetGuiReceive(I_KVCommandReceive* receiver) = 0;
};
