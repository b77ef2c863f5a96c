// The upload worker of a backup run: the only consumer of the run's to-backup queue. It takes one item
// at a time, waits out pauses, forbidden hours and connection types and the service's load, checks the
// free space, copies the file from its local vault to a temporary file, hands the copy to the remote
// vault and reports each item's outcome on the command bus.
#pragma once

#include "core/command/C_KVAction.h"
#include "engine/actions/KVUploadParts.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class C_KVCommand;
class C_KVDataBackupInfo;
class I_KVDataInfo;

class C_KVActionBackupParallel : public C_KVAction
{
public:
    C_KVActionBackupParallel();
    // Sends CMD_TOOL_BACKUP_PARALLEL_ENDED, which the run waits for.
    ~C_KVActionBackupParallel() override;

    void Cancel_old(unsigned char code) override;
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    // A cancelled worker stays cancelled.
    void UnCancel() override;
    bool ReceiveCommand(I_KVCommand* command) override;

    virtual bool ValidateFileToUpload(const I_KVDataInfo* record);
    virtual void TestForPause();

    // Gating: true when an upload may start now.
    bool RegulateServer();
    void PauseBetweenUpload(uint64_t size, int32_t elapsedMs);

    // Single item: KVNET_OK, KVNET_FAILURE, KVNET_CANCELLED, KVNET_COPY_MISSING, else the vault's result.
    uint16_t backup_DataInfo(const I_KVDataInfo* record, uint64_t fileID);
    // The item's record on the service side, owned by the caller; null when it cannot be built.
    I_KVDataInfo* GetDataInfoLeaf(const I_KVDataInfo* record);
    // What the service holds of the item, owned by the caller; null when nothing or on failure.
    I_KVDataInfo* GetDataOnBack(const I_KVDataInfo* record);
    C_KVDataBackupInfo GetBackupInfo(bool& got);

    // The pause an upload of size bytes that took elapsed ms needs under a limit of limit bytes per
    // ms: 0 when the rate stays within it.
    static uint32_t PauseFor(uint64_t size, int32_t elapsedMs, double limit);

    // Where waits sleep and what the time is; a test or a bench gives its own.
    void SetClock(kvupload::Sleeper sleep, std::function<QDateTime()> now);

    // End flags, for the end notice.
    bool Errors() const { return m_errors; }
    bool OutOfSpace() const { return m_outOfSpace; }

    // A failed upload goes back into the to-backup queue this many times per run, after a pause of
    // 2 s doubling up to a minute.
    static constexpr int kMaxAttempts = 5;
    static constexpr int kFirstRetryMs = 2000;
    static constexpr int kLastRetryMs = 60000;
    // Pauses between repeated backup-set requests.
    static constexpr int kFirstInfoRetryMs = 1000;
    static constexpr int kLastInfoRetryMs = 30000;
    static constexpr uint64_t kLargeFile = 2147483648ull;

protected:
    void Action() override;
    // The service's load state, 1 to 5; the debug option "ServerLoad" replaces it.
    virtual int ServerLoad();

private:
    // How backup_execute ends a run.
    enum e_RunResult : int {
        RUN_DONE = 0,
        RUN_ERRORS = 1,
        // The last item was refused for lack of space.
        RUN_OUT_OF_SPACE = 2,
        // Cancelled, or no remote selection.
        RUN_CANCELLED = 100,
    };
    struct s_Run;
    int backup_start();
    e_RunResult backup_execute();
    // One item: the one EndCurrentUpload took, the interrupted upload or one from the queue; false
    // when the run ends (complete or cancelled).
    bool Fetch(s_Run& run);
    // After a successful upload: takes the next item from the queue, if one waits, and stores its
    // record in place of the finished one's, so that one write per item clears the old record.
    void EndCurrentUpload();
    // The item in hand (null: none) into the interrupted-upload record.
    void RecordCurrentUpload(const I_KVDataInfo* item);
    // Back into the to-backup queue after a failure; false when it has had its attempts.
    bool Retry(const I_KVDataInfo* item);
    void ReportCounters(
        const I_KVDataInfo* item, const I_KVDataInfo* before, const I_KVDataInfo* after, const s_KVUploadTag& tag);
    // The flag: uploaded for an item's end, changed (the service holds another state) for its start.
    void SendReport(uint32_t id, uint64_t fileID, bool flag, uint64_t size);
    void Sleep(unsigned long ms) { m_sleep(ms); }
    bool Register();
    void Unregister();

    bool m_largeFiles = false;
    bool m_regulate = false;
    std::unique_ptr<C_KVCommand> m_report;
    bool m_errors = false;
    bool m_outOfSpace = false;
    QString m_requester;
    bool m_unlimited = false;
    uint16_t m_crypto = 0;
    std::atomic<bool> m_allQueued { false };
    bool m_idleSent = false;
    std::atomic<bool> m_compareEnded { false };
    bool m_emptySet = false;
    std::atomic<uint16_t> m_connectionType { 0 };
    uint32_t m_number;
    bool m_started = false;

    // Failed attempts and the earliest next attempt of each requeued item, by queue key.
    struct s_Attempt {
        int count = 0;
        QDateTime notBefore;
    };
    QHash<QString, s_Attempt> m_attempts;
    // The item taken by EndCurrentUpload, next in hand.
    std::unique_ptr<I_KVDataInfo> m_next;

    kvupload::Sleeper m_sleep;
    std::function<QDateTime()> m_now;

    static std::atomic<uint32_t> m_workers;
};
