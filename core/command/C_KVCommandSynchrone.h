// A blocking request over the command bus: sends a request addressed to itself and waits for the
// reply, a time-out, a cancel of its transaction or the switch's undelivered notice. The reply wakes
// the waiter at once; a cancel is seen within 10 ms.
#pragma once

#include "core/command/C_KVCancel.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"

#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>

class C_KVCommand;
class I_KVCommandSwitch;

class C_KVCommandSynchrone : public I_KVCommandReceive, public C_KVCancel
{
public:
    // All bits set: no time-out.
    static constexpr unsigned long long kNoTimeout = ~0ull;
    static constexpr int kPollMs = 10;

    C_KVCommandSynchrone() = default;
    ~C_KVCommandSynchrone() override;
    C_KVCommandSynchrone(const C_KVCommandSynchrone&) = delete;
    C_KVCommandSynchrone& operator=(const C_KVCommandSynchrone&) = delete;

    // Only the delivery thread calls it: keeps a copy of a command addressed to this waiter.
    bool ReceiveCommand(I_KVCommand* command) override;

    void Cancel(uint64_t transaction) override { C_KVCancel::Cancel(transaction); }
    void Resume(uint64_t transaction) override { C_KVCancel::Resume(transaction); }
    void Pause(uint64_t transaction) override { C_KVCancel::Pause(transaction); }

    // True with the reply in reply (the caller deletes it). False otherwise; after a cancel reply
    // holds a new CMD_TOOL_CANCEL_TRANSACTION command for the caller to delete, else it is untouched.
    // The caller keeps its request. Never from the switch's delivery thread.
    bool Send(I_KVCommand* request, unsigned long replyID, I_KVCommand*& reply, unsigned long long timeout);
    // The same, letting the later receivers of the reply identifier see the reply too (for good).
    bool SendForAll(I_KVCommand* request, unsigned long replyID, I_KVCommand*& reply, unsigned long long timeout);
    // Send in two halves, so that the caller works while the reply is made: Post sends the request
    // (false when there is no switch) and Await waits for the reply as Send does. A waiter destroyed
    // without Await stops listening; its reply, when it comes, reaches no one.
    bool Post(I_KVCommand* request, unsigned long replyID);
    bool Await(I_KVCommand*& reply, unsigned long long timeout);
    // Before Post: a reply addressed to this waiter that accept refuses is left alone (the late reply
    // to an earlier waiter that lived at the same address).
    void SetAccept(std::function<bool(const I_KVCommand& reply)> accept) { m_accept = std::move(accept); }

    uint64_t Identity() const { return KVIdentity(static_cast<const I_KVCommandReceive*>(this)); }

private:
    // Stops listening and ends the transaction of a posted request.
    void Unpost();

    I_KVCommandSwitch* m_bus = nullptr;
    uint32_t m_requestID = 0;
    std::atomic<C_KVCommand*> m_reply { nullptr };
    std::atomic<bool> m_passOn { false };
    std::function<bool(const I_KVCommand& reply)> m_accept;
    QMutex m_arrivalMutex;
    QWaitCondition m_arrived;
};
