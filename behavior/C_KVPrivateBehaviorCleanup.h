// The Cleanup behaviour's engine side: pauses the engine, runs the purge of every service vault in
// confirmation mode, reports its counts, passes on the user's go-ahead and resumes the engine when that
// purge ends. The engine is also resumed when the purge never shows up, so that a clean-up that could
// not start never leaves it paused; a purge of that clean-up that starts after all is cancelled, since
// nobody waits to confirm it any more.
#pragma once

#include "behavior/C_KVBehaviorCleanup.h"
#include "foundation/I_KVCommandReceive.h"

#include <QTimer>

#include <atomic>
#include <cstdint>

class C_KVPrivateBehaviorCleanup : public C_KVBehaviorCleanup, public I_KVCommandReceive
{
    Q_OBJECT
public:
    static constexpr int kStartTimeoutMs = 60000;

    C_KVPrivateBehaviorCleanup();
    ~C_KVPrivateBehaviorCleanup() override;

    void Start() override;
    void Cancel() override;
    void OkToDelete() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();

    // How long the purge has to show up after Start().
    void SetStartTimeout(int ms) { m_startTimer.setInterval(ms); }

private:
    void Finish();
    void OnStartTimeout();

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_waitingValidation { false };
    std::atomic<bool> m_earlyConfirmation { false };
    std::atomic<bool> m_purgeHeard { false };
    // The last clean-up was given up before its purge showed up.
    std::atomic<bool> m_abandoned { false };
    QTimer m_startTimer;
    // Written on the delivery thread only.
    uint64_t m_sizes[KVCATEGORY_COUNT] = {};
    uint32_t m_counts[KVCATEGORY_COUNT] = {};
};
