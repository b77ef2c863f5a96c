// The selection behaviour's engine side: reads and writes the backup selection and the categories'
// modes, and coalesces size-calculation requests through a one-second retry timer on the main thread,
// cancelling a running calculation to start the newest request when it ends.
#pragma once

#include "behavior/C_KVBehaviorSelection.h"
#include "foundation/I_KVCommandReceive.h"

#include <QMutex>
#include <QTimer>

#include <atomic>
#include <cstdint>

class C_KVPrivateBehaviorSelection : public C_KVBehaviorSelection, public I_KVCommandReceive
{
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;

    C_KVPrivateBehaviorSelection();
    ~C_KVPrivateBehaviorSelection() override;

    void SetManualSelection(
        e_KVBackupSelectMode mode, e_KVBackupCategory category, s_KVDataSelection selection) override;
    void SetSelectionMode(
        e_KVBackupSelectMode mode, e_KVBackupCategory category, e_KVBackupAutoManualMode value) override;
    void SetSelectionAllFiles(e_KVBackupSelectMode mode, e_KVBackupCategory category = KVCATEGORY_FILES) override;
    void SetAllToDefault() override;
    void ClearManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category) override;
    void AskManualDefaultSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category) override;
    void AskManualSelection(e_KVBackupSelectMode mode, e_KVBackupCategory category) override;
    void AskSelectionMode(e_KVBackupSelectMode mode, e_KVBackupCategory category) override;
    void StartCalculateSelection(e_KVBackupSelectMode mode) override;
    void CancelCalculateSelection() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

private slots:
    void temporize();

private:
    s_KVDataSelection CurrentManual(int mode, int category) const;
    // From the delivery thread the timer is started through the main thread's event queue.
    void ArmTimer();
    void SendCalculate(bool cancel);
    void OnCounted(const I_KVCommand& command);
    void ResetSizes();
    void SaveSizes();
    void LoadSizes();

    QTimer m_retry;
    std::atomic<bool> m_requested { false };
    std::atomic<bool> m_calculating { false };
    std::atomic<bool> m_restartPending { false };
    std::atomic<int> m_calculationMode { KVSELECTMODE_BACKUP };
    // Guards the totals and their store and load.
    mutable QMutex m_sizesMutex;
    uint64_t m_sizes[KVCATEGORY_COUNT] = {};
    uint32_t m_counts[KVCATEGORY_COUNT] = {};
};
