// The user's Thunderbird mail as a vault (configuration type 107): the profile's folders are folder
// records and each message of a folder a mail record, so that the engine scans, compares, backs up
// and restores messages like files. One class-wide lock serialises the work on the mbox files, the
// message lists and the folder list across every instance and worker thread.
#pragma once

#include "vault/C_KVSourceVault.h"

#include <QMutex>

#include <atomic>

class C_KVChildInfo;

class C_KVVaultMailThunderbird : public C_KVSourceVault
{
public:
    C_KVVaultMailThunderbird();
    ~C_KVVaultMailThunderbird() override;

    e_KVType GetType() const override { return static_cast<e_KVType>(kType); }
    bool Init(const I_KVVaultInfo* config) override;
    bool Shut() override;
    bool GetVaultCapability(e_KVVaultCap cap) override;

    // "/" gives the top-level folders; any other folder its sub-folders and its messages.
    e_KVNetResult Req_LIST(
        uint64_t transaction, const I_KVDataInfo* item, I_KVDataContainer*& out, s_KVLISTOptions options) override;
    // Appends the saved message to the mbox of the record's folder.
    e_KVNetResult Req_PUT(
        uint64_t transaction, const QString& localPath, I_KVDataInfo* target, bool replace, e_KVCrypto crypto) override;
    // Copies the message out of its mbox into localPath, only while its recorded place still holds
    // one whole message.
    e_KVNetResult Req_GET(
        uint64_t transaction, const I_KVDataInfo* item, QString& localPath, e_KVGetRole role) override;
    e_KVNetResult Req_EXIST(uint64_t transaction, const I_KVDataInfo* item, I_KVDataInfo** out) override;
    e_KVNetResult Req_GETCHILDINFO(uint64_t transaction, const I_KVDataInfo* folder, I_KVChildInfo** out,
        bool withHidden, bool withSystem) override;

    // Adds the message count and size of a folder and of all its sub-folders into the summary.
    void GetChildInfo(const I_KVDataInfo* folder, uint32_t& count, uint64_t& size);
    // Raises the process-wide mail-cancel flag.
    static void Cancel_old();

    static constexpr int kType = 107;
    static constexpr int32_t kVaultID = 101200;
    // Req_PUT's answer for a message the folder holds already: the restore reports it as an item
    // kept in place, and writes nothing.
    static constexpr e_KVNetResult kAlreadyInFolder = 34;

private:
    static QMutex m_locker;
};
