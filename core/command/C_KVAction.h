// Base of every engine action: runs Action() on its own thread at the lowest priority, learns of
// cancel and pause only through flags, speaks only through the scheduler, and reports its end on
// the main thread so that the dispatcher deletes it.
#pragma once

#include "core/command/I_KVAction.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class C_KVCommand;

class C_KVAction : public I_KVAction
{
    Q_OBJECT

public:
    // Call on the thread that is to receive the end of the action (the main thread).
    C_KVAction();
    ~C_KVAction() override;
    C_KVAction(const C_KVAction&) = delete;
    C_KVAction& operator=(const C_KVAction&) = delete;

    void DoAction(I_KVCommand* command, I_KVDispatch* dispatcher) override;
    void DispatchShut() override;
    uint32_t GetHandle() const override { return m_handle.load(); }
    void Cancel_old(unsigned char code) override;
    void Pause() override;
    void Resume() override;
    QString GetActionName() const override;

    // The cancel code stays.
    virtual void UnCancel();
    // The base takes no commands.
    bool ReceiveCommand(I_KVCommand* command) override;

    bool IsCancel() const { return m_cancel.load(); }

    // From the action's thread: one command with at most one parameter, through the scheduler.
    // False when there is no scheduler (during shut-down) or it refused the command.
    bool Send(uint32_t id);
    bool Send(uint32_t id, const QString& text);
    bool Send(uint32_t id, const char* text);
    bool Send(uint32_t id, uint32_t value);
    bool Send(uint32_t id, bool flag);
    // Hands the command to the scheduler as if it came from the switch: its rules apply, then the
    // matching action starts. The caller keeps its command.
    void NewAction(I_KVCommand* command);

protected:
    void run() override;
    // The body; it tests IsCancel() and m_pause between its steps and in its waits.
    virtual void Action() = 0;
    // Sleeps on the action's thread until the time is over or a cancel comes, whichever is first:
    // a long wait that need not wake to look at the flag. False when cancelled.
    bool SleepUnlessCancelled(unsigned long ms);

    // Borrowed from the scheduler, which keeps it alive until the action has ended.
    I_KVCommand* m_command = nullptr;
    std::atomic<unsigned char> m_cancelCode { 0 };
    // Reused by every Send; a concrete action may set its receiver, connection and transaction.
    std::unique_ptr<C_KVCommand> m_out;
    std::atomic<bool> m_cancel { false };
    std::atomic<bool> m_pause { false };

private:
    // Main thread, once the thread has finished. Nothing may touch the object afterwards.
    void ended();
    bool SendOut();
    QString Address() const;

    std::atomic<uint32_t> m_handle;
    I_KVDispatch* m_dispatcher = nullptr;
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelled;

    static std::atomic<uint32_t> m_StaticActionHandle;
};
