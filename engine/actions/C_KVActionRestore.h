// The restore action: checks that the applications whose data it writes are closed, scans what the
// user chose on the restore side, then fetches every item from the service and writes it back, to its
// original place or below another folder. "RestoreStarted" keeps a run that did not end, so that the
// next start-up resumes it.
#pragma once

#include "core/command/C_KVAction.h"
#include "engine/actions/C_KVRestoreTarget.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class C_KVCommand;
class C_KVDataInfoScan;
class I_KVDataInfo;

enum e_KVRestoreOverwriteType : uint16_t {
    KVRESTORE_KEEP_NEWER = 0,
    KVRESTORE_OVERWRITE = 1,
    KVRESTORE_KEEP_EXISTING = 2,
};

class C_KVActionRestore : public C_KVAction
{
public:
    C_KVActionRestore();
    ~C_KVActionRestore() override;

    void Cancel_old(unsigned char code) override;
    void Pause() override;
    void Resume() override;
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    // The user's cancel and the download progress; always true.
    bool ReceiveCommand(I_KVCommand* command) override;

    // Item results besides the vaults' own codes.
    static constexpr uint16_t kWritten = 0;
    static constexpr uint16_t kKept = 34;
    static constexpr uint16_t kStopped = 6;
    static constexpr uint16_t kNoMailer = 113;
    static constexpr uint16_t kBadCall = 21;
    static constexpr uint16_t kFailed = 1;
    static constexpr uint16_t kRefused = 49;
    // A record whose path would lead outside the place it is restored to; above every service code.
    static constexpr uint16_t kUnsafePath = 1600;

    // "policy|flag|folder", the value "RestoreStarted" holds while a restore is pending.
    static QString RestoreStartedValue(uint16_t policy, bool toOrigin, const QString& folder);

protected:
    void Action() override;
    // False stops the restore.
    virtual bool TestLocalMachine();
    // A per-item hook run before anything else; this class accepts every item.
    virtual bool ValidateFileToDownload(const I_KVDataInfo* record);
    // Free bytes of the volume holding the path (its nearest existing folder).
    virtual uint64_t DriveFreeSize(const QString& path);

    // The run's state, reachable by the hooks.
    uint16_t m_policy = KVRESTORE_KEEP_NEWER;
    QString m_folder;
    bool m_toOrigin = false;

private:
    bool TakeCommand();
    void restore_start();
    // False when a missing drive was not replaced by another folder; the answer becomes the folder.
    bool AskForMissingDrive();
    void RestoreSelection(int index, const QString& containerText, long alternative);
    void CleanCaches();
    // With the stored bytes of the current download so far, of its whole: the figures count the
    // user's sizes, so the download's share of the item's user size is added.
    void SendProgress(uint64_t downloaded = 0, uint64_t whole = 0);
    void SendOnSwitch(C_KVCommand& command);
    // A synchronous request; false when it could not be sent or got no reply in time.
    static bool Request(
        C_KVCommand& request, uint32_t replyID, unsigned long long timeout, std::unique_ptr<I_KVCommand>& reply);
    // A question without time-out; true when the user chose to stop (a missing reply goes on).
    bool Ask(uint32_t question);
    bool IsVaultEmpty(long vaultID);
    bool TestApplicationExist(long target);
    bool TestCloseApplication(long target);
    static bool MailerIdentification();
    static bool MailerInstalled(const QString& name);
    void RegisterProgress();

    // The restore of one item (its own source file).
    uint16_t restore_DataInfoCmd(const I_KVDataInfo* record, long destination);
    uint16_t restore_DataInfo(const I_KVDataInfo* remote, I_KVDataInfo* target);
    bool LowSpace(const QString& drive);
    uint16_t CheckMailApplication(long vaultID);
    // Space and running-browser checks before a download into a plain or bookmark vault; 0 to go on.
    uint16_t CheckDestination(long vaultID, const I_KVDataInfo* remote, const I_KVDataInfo* target);
    uint16_t Exist(const I_KVDataInfo* target, std::unique_ptr<I_KVDataInfo>& existing);
    uint16_t Download(const I_KVDataInfo* remote, const QString& temporary, QString& downloaded);
    uint16_t Write(const QString& downloaded, I_KVDataInfo* target);

    uint64_t m_tempCounter = 0;
    QMutex m_scanMutex;
    std::unique_ptr<C_KVDataInfoScan> m_scan;

    // Guards the counters, the current index and ID and the item size, read by the progress relay.
    // The byte counters and the item size are the user's sizes, what the restore writes back.
    mutable QMutex m_countersMutex;
    uint64_t m_currentSize = 0;
    QList<uint64_t> m_bytesRestored;
    QList<uint64_t> m_bytesToRestore;
    QList<uint32_t> m_itemsRestored;
    QList<uint32_t> m_itemsToRestore;
    int m_currentIndex = -1;
    long m_currentID = -1;

    // The absolute names (remote side) of the roots chosen in the selection being restored, by vault.
    C_KVRestoreTarget::t_Roots m_roots;

    bool m_cleanThunderbird = true;
    bool m_cleanOml = true;
    bool m_cleanOe = true;
    bool m_cleanWm = true;
    bool m_progressRegistered = false;
    QStringList m_missingMailers;
    bool m_thunderbirdAsked = false;
    std::atomic<bool> m_cancelledByUser { false };
    bool m_onSwitch = false;
};
