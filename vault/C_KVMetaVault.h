// The one door to every vault: makes the vault of a vault identifier, keeps the ones worth keeping,
// routes each request to the vault of its record or identifier, copies between vaults through a
// temporary file, and serves the vault and account commands of the bus on its worker pool.
#pragma once

#include "core/command/C_KVCancel.h"
#include "foundation/I_KVSerialize.h"
#include "vault/I_KVMetaVault.h"

#include <QHash>
#include <QMutex>

#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>

class C_KVBackupStrategy;
class C_KVCommandThread;
class C_KVNotifyThread;
class I_KVWatchFileSystem;
class I_KVMetaVaultInfo;
class I_KVVault;

class C_KVMetaVault : public I_KVMetaVault, public C_KVCancel
{
public:
    // With watch, a watcher from the installed maker feeds the notification thread, which starts with
    // the first strategy; without a maker nothing is watched.
    explicit C_KVMetaVault(bool watch);
    ~C_KVMetaVault() override;
    C_KVMetaVault(const C_KVMetaVault&) = delete;
    C_KVMetaVault& operator=(const C_KVMetaVault&) = delete;

    bool Init(const I_KVVaultInfo* unused);
    // Leaves the bus, cancels what runs and waits for the workers.
    bool Shut();
    e_KVType GetType() const { return static_cast<e_KVType>(101); }

    void SetReceive(I_KVCommandReceive* receiver) override;
    void SetGuiReceive(I_KVCommandReceive* receiver) override;
    I_KVCommandReceive* GetReceive() const { return m_receiver.load(); }
    I_KVCommandReceive* GetGuiReceive() const { return m_guiReceiver.load(); }
    // Queues a copy on the pool; true so that later receivers still get the command.
    bool ReceiveCommand(I_KVCommand* command) override;

    I_KVVaultInfo* GetVaultConfig(int vaultID) override;
    int GetVaultType(int vaultID) override;
    bool GetVaultCapability(int vaultID, e_KVVaultCap cap) override;
    // Null when the identifier has no configuration or names a kind of vault this build cannot make.
    I_KVVault* CreateVault(long vaultID);
    // Deletes a vault made for one request; a kept vault stays.
    void DeleteVault(I_KVVault* vault);
    void ResetCache(int vaultID);

    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    e_KVNetResult Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move) override;
    e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target) override;
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    e_KVNetResult Req_GET_PREVIEW(uint64_t transaction, const I_KVDataInfo* item, const QString& fileName);
    e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed) override;
    e_KVNetResult Req_DELETE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results) override;
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    e_KVNetResult Req_EXIST_LIST(
        uint64_t transaction, QList<const I_KVDataInfo*> items, I_KVVaultResult* results) override;
    e_KVNetResult Req_CREATE(uint64_t transaction, I_KVDataInfo* folder) override;
    e_KVNetResult Req_GETCHILDINFO(uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out,
        bool withHidden, bool withSystem) override;
    e_KVNetResult Req_INFO(
        uint64_t transaction, int vaultID, unsigned long long* used, unsigned long long* maximum) override;
    e_KVNetResult Req_GETSIZE(uint64_t transaction, int vaultID, const QString& path, const QString& name,
        unsigned long long* size, bool isFile) override;
    e_KVNetResult Req_LINK_CREATE(uint64_t transaction, int vaultID, QStringList ids, QStringList types, QString& link,
        QString& second, const QString& comment, bool writable) override;
    e_KVNetResult Req_LINK_UPDATE(
        uint64_t transaction, int vaultID, const QString& hashCode, const QString& text, bool writable) override;
    e_KVNetResult Req_EMPTY_TRASH(uint64_t transaction, const I_KVDataInfo* anyItem) override;
    e_KVNetResult Req_RESTORE_TRASH(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results) override;
    e_KVNetResult Req_IS_EMPTY(int vaultID, bool& empty) override;

    void Cancel(uint64_t transaction) override { C_KVCancel::Cancel(transaction); }
    void Pause(uint64_t transaction) override;
    void Resume(uint64_t transaction) override;
    // Stops every transfer and makes each later fetch and store answer 6 until UnCancel.
    void Cancel_old(unsigned char code) override;
    void UnCancel() override;
    bool IsCancelRaised() const { return m_cancelled.load(); }
    bool IsPauseRaised() const { return m_paused.load(); }

    bool IsBuffering() override { return m_buffering.load(); }
    void EnableBuffering(bool enable) override { m_buffering.store(enable); }
    // Takes no command: nothing would replay one, so the worker carries each copy out and answers it.
    bool BufferCommand(I_KVCommand* command);
    void AddBuffer(I_KVCommandReceive* receiver, const QString& text);
    void EndBuffer(I_KVCommandReceive* receiver);
    void SendGenericCommand(unsigned long id);

    // The remote vault doing the service work behind a vault; null for a vault that is not remote.
    I_KVVault* GetARemoteVault(I_KVVault* vault);
    QString GetATempFileName();
    bool DelATempFileName(const QString& path);

    void StartNewCopy();
    void EndCopy();
    void CancelCopy();
    int CopyCount() const { return m_copyCount.load(); }

    void AddTransferingVault(I_KVVault* vault);
    void EndTransferingVault(I_KVVault* vault);
    void AddUpload(unsigned long long transaction, const QString& id);
    void AddDownload(unsigned long long transaction, const QString& id);
    void EndUpload(unsigned long long transaction);
    void EndDownload(unsigned long long transaction);

    // Hands the strategy to the notification thread, which owns it from then on, and starts the thread.
    // Without change watching the strategy is deleted.
    void AddWatchMultiSelection(C_KVBackupStrategy* strategy);
    bool IsWatching() const { return m_notifyThread != nullptr; }

    C_KVCommandThread* Pool() const { return m_pool; }

private:
    // Clears the copy-cancelled flag and answers whether it was raised.
    bool TakeCopyCancel();
    e_KVNetResult EndOfCopy(bool notice, I_KVVault* source, I_KVVault* target, e_KVNetResult result);
    void SetServerReceive(I_KVVault* vault, I_KVCommandReceive* receiver);
    // Calls the step on the remote vault behind every vault in transfer, then every kept vault. Each
    // list is held while walked, so no vault is deleted under the call; never both at once.
    void ForEachRemoteVault(const std::function<void(I_KVVault*)>& step);

    QMutex m_tempNameMutex;
    QMutex m_tableMutex;
    QHash<long, I_KVVault*> m_table;
    QVector<I_KVVault*> m_transfering;
    QMutex m_transferingMutex;
    std::atomic<bool> m_buffering { true };
    std::atomic<I_KVCommandReceive*> m_receiver { nullptr };
    std::atomic<I_KVCommandReceive*> m_guiReceiver { nullptr };
    C_KVCommandThread* m_pool = nullptr;
    C_KVNotifyThread* m_notifyThread = nullptr;
    I_KVWatchFileSystem* m_watcher = nullptr;
    I_KVMetaVaultInfo* m_registry = nullptr;
    std::atomic<int32_t> m_copyCount { 0 };
    std::atomic<bool> m_copyCancelled { false };
    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_cancelled { false };
    bool m_registered = false;

    static std::atomic<unsigned long long> s_tmpIdx;
};
