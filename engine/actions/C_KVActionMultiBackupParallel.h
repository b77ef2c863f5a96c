// A backup run: makes the pipeline's three queues in the recovery folder and shares them, starts the
// purge, upload, compare, scan-to-priority and smart-scan actions, walks the strategy (in full or,
// with the watcher running, smart), keeps its resume record, re-queues an interrupted upload, and
// runs until a cancel reaches it. It first checks that the service holds what the listing caches say.
#pragma once

#include "core/ValueList.h"
#include "core/command/C_KVAction.h"

#include <QDate>
#include <QMutex>

#include <atomic>
#include <memory>

class C_KVBackupPriority;
class C_KVBackupStrategy;
class C_KVCommand;
class C_KVDataInfoScan;
class C_KVDataPriorityQueue;
class C_KVDataQueue;
class C_KVHashIndexer;

class C_KVActionMultiBackupParallel : public C_KVAction
{
public:
    C_KVActionMultiBackupParallel();
    ~C_KVActionMultiBackupParallel() override;

    void Cancel_old(unsigned char code) override;
    void Pause() override;
    void Resume() override;
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;
    virtual void SendResult();

    // The run's queues, for the actions of its pipeline; a handle keeps its queue alive.
    static std::shared_ptr<C_KVDataQueue> GetScanContainer();
    static std::shared_ptr<C_KVDataPriorityQueue> GetToBackupPriority();
    static std::shared_ptr<C_KVHashIndexer> GetToBackupContainer();
    // Cancel a queue and let go of it; its contents stay on disk.
    static void DeleteScanContainer();
    static void DeleteBackupContainer();
    static void DeleteBackupPriority();

    // Whether the settings allow a smart scan today (the watcher must run besides): "auto_start" on and
    // the last full scan at most kSmartScanDays calendar days ago.
    static bool SmartScanAllowed(const QString& autoStart, const QString& lastScanEnd, const QDate& today);

    // "last_scan_end" as old as this, in calendar days, still allows a smart scan.
    static constexpr int kSmartScanDays = 9;
    static constexpr int kCancelRounds = 15;

protected:
    void Action() override;

private:
    void startMultiBackup();
    void launchMultiBackup();
    bool CreateQueues();
    // Lets go of the three queues and waits a while for the other holders to do so, so that each
    // queue has written its files before a next run reads them.
    void ReleaseQueues();
    // When the service holds fewer files than the listing caches claim, rebuilds the caches and makes
    // this run scan in full, so that the compare finds what the service lost and it is uploaded again.
    void RebuildCacheWhenServiceLost();
    bool DecideSmartScan();
    void CreateScanner(C_KVBackupStrategy* strategy);
    void doPurge();
    void doBackup();
    void doCompare();
    void RequeueInterruptedUpload();
    void doScan();
    void SaveStep();
    void WaitWhilePaused();
    // Sleeps up to ms in 100 ms steps, cut short by a cancel.
    void SleepUnlessCancelled(unsigned long ms);
    void LogState();
    void SendOnSwitch(C_KVCommand& command);
    void SendOnSwitch(uint32_t id);

    QMutex m_scanMutex;
    std::unique_ptr<C_KVDataInfoScan> m_scan;
    // The queue the scanner writes into, held while the scanner lives.
    std::shared_ptr<C_KVDataQueue> m_scanQueue;
    std::shared_ptr<C_KVBackupStrategy> m_strategy;
    std::atomic<bool> m_backupEnded { false };
    std::atomic<bool> m_purgeEnded { false };
    std::atomic<bool> m_compareEnded { false };
    std::atomic<bool> m_restoreOrBackupNow { false };
    std::atomic<bool> m_allScanned { false };
    std::atomic<bool> m_allDone { false };
    std::atomic<bool> m_vaultSkipped { false };
    std::atomic<bool> m_purgeSkipped { false };
    std::atomic<bool> m_cacheRebuilt { false };
    bool m_cleanUp = false;
    bool m_smartScan = false;
    std::unique_ptr<C_KVBackupPriority> m_priority;
    int m_scanStep = 0;
    ValueList m_backupStep;
};
