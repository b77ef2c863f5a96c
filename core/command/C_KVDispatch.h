// The dispatcher of the process: one prototype action per command identifier, one running clone
// per command, and the shut-down that cancels every running action and waits for its thread.
#pragma once

#include "core/command/I_KVDispatch.h"

#include <QList>
#include <QMutex>

class C_KVDispatch : public I_KVDispatch
{
public:
    static constexpr unsigned long kShutPassMs = 1000;
    // Shut gives up on actions still running after this long, so that a stuck action cannot hang
    // the end of the process.
    static constexpr unsigned long kShutLimitMs = 30000;

    // Becomes the process's dispatcher (GetDispatch).
    C_KVDispatch();
    // Deletes what it still owns, except actions whose thread still runs (they cannot be deleted).
    ~C_KVDispatch() override;
    C_KVDispatch(const C_KVDispatch&) = delete;
    C_KVDispatch& operator=(const C_KVDispatch&) = delete;

    bool Init(I_KVScheduler* scheduler) override;
    bool RegisterAction(uint32_t id, I_KVAction* prototype) override;
    uint32_t DoAction(I_KVCommand* command) override;
    void CancelAction(uint32_t handle, unsigned char code) override;
    void PauseAction(uint32_t handle) override;
    void ResumeAction(uint32_t handle) override;
    void ActionEnded(uint32_t handle) override;
    // Main thread, after the scheduler's Shut. False when it gave up on an action that did not end.
    bool Shut() override;
    void InfoAction(uint32_t handle) override;

    // The length of one wait pass of Shut and the time after which it gives up.
    void SetShutTimes(unsigned long passMs, unsigned long limitMs);

private:
    // Under the lock.
    I_KVAction* FindRunning(uint32_t handle) const;

    QList<uint32_t> m_ids;
    QList<I_KVAction*> m_prototypes;
    QList<I_KVAction*> m_running;
    I_KVScheduler* m_scheduler = nullptr;
    mutable QMutex m_mutex;
    unsigned long m_shutPassMs = kShutPassMs;
    unsigned long m_shutLimitMs = kShutLimitMs;
};

// The process's dispatcher; null before it exists and from the start of its Shut on.
C_KVDispatch* GetDispatch();
