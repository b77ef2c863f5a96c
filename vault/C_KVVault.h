// The remote storage vault: the vault interface over the backup service, carrying its own service
// session (ticket, 503 retries, re-login) and relaying the transport's progress as the progress
// the user interface shows.
#pragma once

#include "foundation/I_KVCommandReceive.h"
#include "service/C_KVServer.h"
#include "vault/I_KVVault.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>

class C_KVDataFolderInfo;
class C_KVDataRemoteFileInfo;

class C_KVVault : public I_KVVault, public C_KVServer, public I_KVCommandReceive
{
public:
    C_KVVault();
    // Leaves the command switch before the session goes.
    ~C_KVVault() override;
    C_KVVault(const C_KVVault&) = delete;
    C_KVVault& operator=(const C_KVVault&) = delete;

    e_KVType GetType() const override { return KVTYPE_VAULT_REMOTE_CONFIG; }
    // Only a remote configuration (type 101): registers for the transport's progress and takes the
    // root path and the init folder.
    bool Init(const I_KVVaultInfo* config) override;
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;
    void SetVaultID(long vaultID) override { m_vaultID = static_cast<int32_t>(vaultID); }
    long GetVaultID() override { return m_vaultID; }

    // A folder's listing on the service, or the stored versions of a remote file.
    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // The copy request in its move form.
    e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target) override;
    // Whether the root listing of the vault's init folder holds no line.
    e_KVNetResult Req_IS_EMPTY(bool& empty) override;

    // The tree, trash, information and link requests (C_KVVaultTreeOps.cpp).
    e_KVNetResult Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move) override;
    e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed) override;
    e_KVNetResult Req_DELETE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results) override;
    e_KVNetResult Req_CREATE(uint64_t transaction, I_KVDataInfo* folder) override;
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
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

    // Uploads and downloads (C_KVVaultTransfers.cpp).
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    // Stores into the folder of that id; folder receives the stored file's id from protocol version 4 on.
    virtual e_KVNetResult Req_PUT_BY_ID(const QString& source, unsigned long long& folder, const QString& name,
        const QString& modified, bool overwrite, e_KVCrypto crypto);
    virtual e_KVNetResult Req_GETFile(
        uint64_t transaction, const C_KVDataRemoteFileInfo* record, QString& localPath, e_KVGetRole role);
    virtual e_KVNetResult Req_GETBlock(
        uint64_t transaction, const C_KVDataRemoteFileInfo* record, QString& localPath, e_KVGetRole role);
    e_KVNetResult DownloadBuffer(
        uint64_t transaction, const QString& serviceId, uint64_t offset, uint64_t length, QByteArray& bytes);

    // False when the command was relayed (consumed).
    bool ReceiveCommand(I_KVCommand* command) override;
    void Cancel(uint64_t transaction) override;
    void Resume(uint64_t transaction) override;
    void Pause(uint64_t transaction) override;

    // The vault's own requests by record or by the service's identifiers (C_KVVaultTreeOps.cpp).
    virtual e_KVNetResult Req_DELETEVFILE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, I_KVVaultResult* results);
    virtual e_KVNetResult Req_MK_FOLDER(unsigned long long parentID, const QString& name, unsigned long long& newID);
    virtual e_KVNetResult Req_RENAME_BY_ID(unsigned long long id, const QString& name, bool isFolder);
    virtual e_KVNetResult Req_MOVE_BY_ID(unsigned long long id, unsigned long long destinationID, bool isFolder);
    virtual e_KVNetResult Req_DELETE_BY_ID(const QList<unsigned long long>& ids, const QStringList& types);
    // The thumbnail of a stored picture into the file (name it with C_KVRemoteTrashOps::PreviewFileName).
    e_KVNetResult Req_GET_PREVIEW(uint64_t transaction, const I_KVDataInfo* item, const QString& fileName);

    void SetRootPath(const QString& root);
    QString GetRootPath() const;
    void SetInitDir(long initDir) { m_initDir = static_cast<int32_t>(initDir); }
    long GetInitDir() const { return m_initDir; }
    // A service path starts with "/", which the root path replaces.
    void AddRootToPath(QString& path) const;

    // A fresh name in the temporary folder, free of any file when handed out.
    static QString GetATempFileName();
    // The transaction under which the vault's own block requests run; no caller's transaction.
    uint64_t OwnTransaction() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }

    // What the progress relay counts a ranged download against: the whole file's size, and the
    // bytes already on disk before the running block request. A new total starts a new download,
    // whose relayed figure starts again from nothing.
    void SetTransferTotal(uint64_t total);
    void SetTransferBase(uint64_t base) { m_transferBase = base; }
    // A download in one request runs under its caller's transaction: its progress is relayed too.
    void SetTransferTransaction(uint64_t transaction) { m_transferTransaction = transaction; }

protected:
    // A listing file name of its own for every listing, across threads.
    static QString NewListingFileName();
    // Posts a legacy form request whose reply goes to the file, repeating it while the 503 rule allows.
    e_KVNetResult PostToFile(uint64_t transaction, const QList<QString>& params, const QList<QString>& options,
        const QString& replyFile, long init);

private:
    e_KVNetResult ListFolder(uint64_t transaction, const C_KVDataFolderInfo* folder, I_KVDataContainer*& out,
        const s_KVLISTOptions& options);
    e_KVNetResult ListVersions(
        uint64_t transaction, const I_KVDataInfo* file, I_KVDataContainer*& out, const s_KVLISTOptions& options);
    long InitFor(const s_KVLISTOptions& options) const;

    std::atomic<int32_t> m_vaultID { 0 };
    mutable QMutex m_rootLock;
    QString m_rootPath;
    std::atomic<int32_t> m_initDir { 0 };
    std::atomic<uint64_t> m_transferTotal { 0 };
    std::atomic<uint64_t> m_transferBase { 0 };
    std::atomic<uint64_t> m_transferTransaction { 0 };
    // The highest figure relayed for the running download.
    std::atomic<uint64_t> m_transferShown { 0 };

    static unsigned long long s_tmpIdx;
    static QMutex m_tempFileMutex;
    static std::atomic<unsigned long long> m_indexLV;
};
