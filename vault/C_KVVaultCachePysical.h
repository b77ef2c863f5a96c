// The caching proxy in front of a remote vault: folder listings, existence tests, child summaries
// and the emptiness test come from a local copy of the remote tree when it holds the answer, and
// every change the remote vault confirms is made in that copy too.
//
// Locks: the proxy's read-write lock is always taken before the listing cache's own mutexes, which
// come before a record file's lock. Requests to the wrapped vault run without the proxy's lock,
// except the reading of the whole remote tree, which runs under the write lock. A thread never asks
// for the write lock while it holds the read lock.
#pragma once

#include "core/command/C_KVCancel.h"
#include "vault/I_KVVault.h"

#include <QReadWriteLock>

#include <atomic>
#include <memory>

class C_KVDataFolderInfo;
class C_KVDataInfoCachePhysical;

class C_KVVaultCachePysical : public I_KVVault, public C_KVCancel
{
public:
    C_KVVaultCachePysical();
    // Deletes the own cache object (its files stay) and the wrapped vault.
    ~C_KVVaultCachePysical() override;
    C_KVVaultCachePysical(const C_KVVaultCachePysical&) = delete;
    C_KVVaultCachePysical& operator=(const C_KVVaultCachePysical&) = delete;

    // The wrapped vault's; 118 without one.
    e_KVType GetType() const override;
    // Takes over the vault a cache configuration carries and opens the cache of its init folder.
    bool Init(const I_KVVaultInfo* config) override;
    // Forgets the wrapped vault, neither shut nor deleted.
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;

    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    e_KVNetResult Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move) override;
    e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target) override;
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed) override;
    e_KVNetResult Req_DELETE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results) override;
    e_KVNetResult Req_CREATE(uint64_t transaction, I_KVDataInfo* folder) override;
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    // Not offered: 13.
    e_KVNetResult Req_EXIST_LIST(
        uint64_t transaction, QList<const I_KVDataInfo*> items, I_KVVaultResult* results) override;
    // From the cache only: 1 when the folder's listing is not complete there.
    e_KVNetResult Req_GETCHILDINFO(uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out,
        bool withHidden, bool withSystem) override;
    e_KVNetResult Req_INFO(uint64_t transaction, unsigned long long* used, unsigned long long* maximum) override;
    e_KVNetResult Req_GETSIZE(
        uint64_t transaction, const QString& path, const QString& name, unsigned long long* size, bool isFile) override;
    e_KVNetResult Req_LINK_CREATE(uint64_t transaction, QStringList ids, QStringList types, QString& link,
        QString& second, const QString& comment, bool writable) override;
    e_KVNetResult Req_LINK_UPDATE(
        uint64_t transaction, const QString& hashCode, const QString& text, bool writable) override;
    e_KVNetResult Req_EMPTY_TRASH(uint64_t transaction) override;
    e_KVNetResult Req_RESTORE_TRASH(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results) override;
    e_KVNetResult Req_IS_EMPTY(bool& empty) override;
    // The proxy serves the wrapped vault's identifier.
    void SetVaultID(long) override { }
    // The wrapped vault's; -1 without one.
    long GetVaultID() override;

    // The proxy's own cancel state; the wrapped vault is not told.
    void Cancel(uint64_t transaction) override { C_KVCancel::Cancel(transaction); }
    void Resume(uint64_t transaction) override { C_KVCancel::Resume(transaction); }
    void Pause(uint64_t transaction) override { C_KVCancel::Pause(transaction); }

    // Empties the cache in use when it marked itself corrupt (under the write lock).
    void CheckCache();
    // Empties the cache in use on request.
    void ResetCache();
    // The cache in use: the own one, or the shared one while the switch is on; null before Init.
    C_KVDataInfoCachePhysical* GetCache() const;
    // The vault behind the proxy, which does the service work; null before Init.
    I_KVVault* GetVault() const { return m_vault; }

    // With the switch on, every proxy initialised afterwards works on one shared cache.
    static void SetStaticCache(bool on);
    // The results that count as deleted for an item of a delete request.
    static bool IsADeleteResult(e_KVNetResult result);

private:
    // Both run with the write lock held.
    e_KVNetResult AddToCache(uint64_t transaction, const I_KVDataInfo* record);
    e_KVNetResult AddRecursiveListToCache(uint64_t transaction, const C_KVDataFolderInfo* folder);

    // The root of the view a record of another vault identifier belongs to (null for a record of
    // the stored tree itself); 21 with an error line for an identifier that is no view of it.
    e_KVNetResult ViewRoot(
        const I_KVDataInfo* record, const QString& operation, std::unique_ptr<C_KVDataFolderInfo>& root) const;
    // Cleans a corrupt cache, loads an unloaded one and re-reads it for a view; false when the load
    // fails. wasLoaded tells whether it was loaded before.
    bool Prepare(bool view, bool* wasLoaded = nullptr);
    // Until the service is reachable again, asking every 250 ms.
    void WaitOnline() const;
    QReadWriteLock& Lock() const;
    bool HasVaultAndCache(const QString& operation) const;

    std::unique_ptr<C_KVDataInfoCachePhysical> m_cache;
    mutable QReadWriteLock m_lock;
    I_KVVault* m_vault = nullptr;
    long m_initDir = 0;

    static std::atomic<bool> s_useShared;
    static C_KVDataInfoCachePhysical* s_shared;
};
