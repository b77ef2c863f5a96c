// The vault of the computer's own disk, or of one folder of it: listings and child counts for the
// scanner and the selection trees, and the last step of every restore, which writes files into place.
#pragma once

#include "core/command/C_KVCancel.h"
#include "foundation/I_KVCommandReceive.h"
#include "vault/I_KVVault.h"

#include <QString>

#include <atomic>
#include <cstdint>

class C_KVDataWithName;
class I_KVCommandSwitch;

class C_KVVaultLocal : public I_KVVault, public C_KVCancel, public I_KVCommandReceive
{
public:
    C_KVVaultLocal();
    // Leaves the command switch first, so that no stop is ever delivered to a destroyed vault.
    ~C_KVVaultLocal() override;
    C_KVVaultLocal(const C_KVVaultLocal&) = delete;
    C_KVVaultLocal& operator=(const C_KVVaultLocal&) = delete;

    e_KVType GetType() const override { return kType; }
    // Refuses a configuration of any other type than the local disk's.
    bool Init(const I_KVVaultInfo* config) override;
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;

    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // Writes through a temporary file beside the target; with replace the old file is replaced in one
    // step, so a failed restore leaves it whole.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    e_KVNetResult Req_COPY(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target, bool move) override;
    e_KVNetResult Req_MOVE(uint64_t transaction, const I_KVDataInfo* source, I_KVDataInfo* target) override;
    // Hands out the stored file itself: callers must neither delete nor change it.
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    e_KVNetResult Req_RENAME(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo* renamed) override;
    // There is no trash: deletion is for good whatever toTrash says. Folder records are refused.
    e_KVNetResult Req_DELETE(
        uint64_t transaction, const QList<const I_KVDataInfo*>& items, bool toTrash, I_KVVaultResult* results) override;
    e_KVNetResult Req_CREATE(uint64_t transaction, I_KVDataInfo* folder) override;
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    e_KVNetResult Req_EXIST_LIST(
        uint64_t transaction, QList<const I_KVDataInfo*> items, I_KVVaultResult* results) override;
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

    void SetVaultID(long vaultID) override { m_vaultID.store(static_cast<int32_t>(vaultID)); }
    long GetVaultID() override { return m_vaultID.load(); }

    void Cancel(uint64_t transaction) override { C_KVCancel::Cancel(transaction); }
    void Resume(uint64_t transaction) override { C_KVCancel::Resume(transaction); }
    void Pause(uint64_t transaction) override { C_KVCancel::Pause(transaction); }

    // A cancelled stop of the local vault's calculation (10152) stops the child counts running now.
    bool ReceiveCommand(I_KVCommand* command) override;

    // The calculation itself, reached only through Req_GETCHILDINFO (also for every subfolder).
    virtual e_KVNetResult RecursiveGETCHILDINFO(
        uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out, bool withHidden, bool withSystem);

    // The folder the vault presents: empty for the whole file system, else ending with "/".
    QString GetRoot() const { return m_root; }
    bool IsStopRaised() const { return m_stop.load(); }

    static constexpr e_KVType kType = static_cast<e_KVType>(100);

protected:
    // root + the record's vault-relative text; false when that text leads outside the root.
    bool AddRootToPath(const QString& text, QString& diskPath) const;

private:
    // The disk folder of a folder record for listings and counts: "" only for the top of the whole
    // file system (a record without path and name in a vault without root).
    bool FolderDiskPath(const C_KVDataWithName* folder, QString& diskPath) const;
    e_KVNetResult ListDrives(const C_KVDataWithName* folder, I_KVDataContainer*& out, const s_KVLISTOptions& options);
    void Register();
    void Unregister();

    std::atomic<bool> m_stop { false };
    QString m_root;
    std::atomic<int32_t> m_vaultID { 0 };
    // Calls of Req_GETCHILDINFO running now, nested ones included: a stop counts only while one runs.
    std::atomic<int> m_calculating { 0 };
    I_KVCommandSwitch* m_switch = nullptr;
};
