// A place that holds data items (the service's storage, the local disk, a mail client, a contact
// store, a browser's bookmarks): the one interface through which the meta vault lists, reads and writes.
#pragma once

#include "core/command/I_KVCancel.h"
#include "data/s_KVLISTOptions.h"
#include "foundation/I_KVSerialize.h"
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

// Conventions every vault keeps:
// - every request but Req_IS_EMPTY takes the caller's transaction first and answers KVNET_OK on success;
// - an operation the vault does not offer answers KVNET_NOT_SUPPORTED and does nothing (the defaults
//   below); a missing record, list or out pointer gives KVNET_BAD_PARAMETER;
// - records passed const are borrowed for the call; a non-const record may be updated with what the
//   operation produced;
// - what comes back through an out pointer (container, record, child summary) belongs to the caller;
//   Req_EXIST may answer KVNET_OK with no record for an absent item;
// - the multi-item requests write one result per item into the caller's result list and answer its
//   global result, or KVNET_BAD_PARAMETER or KVNET_FAILURE for the whole call;
// - Req_GET may hand back another path than the one offered (the local disk gives the stored file);
// - Init gets a configuration the caller deletes right after; SetVaultID follows Init.
class I_KVVault : public I_KVType, public I_KVCancel
{
public:
    ~I_KVVault() override = default;

    // True when the configuration was accepted.
    virtual bool Init(const I_KVVaultInfo* config) = 0;
    virtual bool Shut() = 0;
    virtual bool GetVaultCapability(e_KVVaultCap cap) = 0;

    // A folder's children, or the stored versions of a remote file.
    virtual e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options);
    virtual e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto);
    virtual e_KVNetResult Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move);
    virtual e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target);
    // localPath: in, where the caller wants the content; out, where it can be read.
    virtual e_KVNetResult Req_GET(uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role);
    virtual e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed);
    virtual e_KVNetResult Req_DELETE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results);
    virtual e_KVNetResult Req_CREATE(uint64_t transaction, I_KVDataInfo* folder);
    virtual e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out);
    virtual e_KVNetResult Req_EXIST_LIST(
        uint64_t transaction, QList<const I_KVDataInfo*> items, I_KVVaultResult* results);
    virtual e_KVNetResult Req_GETCHILDINFO(
        uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out, bool withHidden, bool withSystem);
    virtual e_KVNetResult Req_INFO(uint64_t transaction, unsigned long long* used, unsigned long long* maximum);
    virtual e_KVNetResult Req_GETSIZE(
        uint64_t transaction, const QString& path, const QString& name, unsigned long long* size, bool isFile);
    virtual e_KVNetResult Req_LINK_CREATE(uint64_t transaction, QStringList ids, QStringList types, QString& link,
        QString& second, const QString& comment, bool writable);
    virtual e_KVNetResult Req_LINK_UPDATE(
        uint64_t transaction, const QString& hashCode, const QString& text, bool writable);
    virtual e_KVNetResult Req_EMPTY_TRASH(uint64_t transaction);
    virtual e_KVNetResult Req_RESTORE_TRASH(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results);
    // empty: the vault holds nothing.
    virtual e_KVNetResult Req_IS_EMPTY(bool& empty);

    virtual void SetVaultID(long vaultID) = 0;
    virtual long GetVaultID() = 0;
};
