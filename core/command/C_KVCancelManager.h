// The cancel manager of the process: registry of the objects working under each transaction, and
// the last orders for transactions nobody works under yet, applied when such work starts late.
#pragma once

#include "core/command/I_KVCancelManager.h"

#include <QList>
#include <QMultiHash>
#include <QMutex>
#include <atomic>

class I_KVCommandSwitch;

class C_KVCancelManager : public I_KVCancelManager
{
public:
    // How many orders of each kind are remembered.
    static constexpr int kRemembered = 25;

    // Takes the orders from the switch when one is given, and becomes the process's manager
    // (GetCancelManager) when there is none yet. The switch must outlive the manager.
    explicit C_KVCancelManager(I_KVCommandSwitch* commandSwitch);
    ~C_KVCancelManager() override;
    C_KVCancelManager(const C_KVCancelManager&) = delete;
    C_KVCancelManager& operator=(const C_KVCancelManager&) = delete;

    // Always true, so that the scheduler and the actions see the orders too.
    bool ReceiveCommand(I_KVCommand* command) override;
    void StartTransaction(uint64_t transaction, I_KVCancel* object) override;
    void EndTransaction(uint64_t transaction, I_KVCancel* object) override;
    void Cancel(uint64_t transaction) override;
    void Resume(uint64_t transaction) override;
    void Pause(uint64_t transaction) override;
    void CancelAll() override;
    void ResumeAll() override;
    void PauseAll() override;

private:
    // Under the mutex.
    static void Remember(QList<uint64_t>& list, uint64_t transaction);

    // The objects are only borrowed; they unregister themselves.
    QMultiHash<uint64_t, I_KVCancel*> m_registry;
    QList<uint64_t> m_cancelled;
    QList<uint64_t> m_paused;
    QList<uint64_t> m_resumed;
    QMutex m_mutex;
    std::atomic<bool> m_pausedAll { false };
    // Only while CancelAll runs: a transaction starting meanwhile is cancelled too.
    std::atomic<bool> m_cancelAll { false };
    I_KVCommandSwitch* m_switch;
};
