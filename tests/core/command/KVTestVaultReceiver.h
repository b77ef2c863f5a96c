// A stand-in for the vault workers on a thread of its own: takes the listing (10221) and existence
// (10223) requests off the bus, checks their parameters as the workers do and answers the request's
// receiver. What a listing or a check yields comes from the test's handlers, so this layer needs no
// records. Any other request it is told to serve is answered with result 0 and its first text.
#pragma once

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Answers bus requests from a worker thread, so that tests meet the same asynchronous replies as
// with real workers. ReceiveCommand() copies an accepted request into a queue; Run() takes them
// out one at a time, lets Answer() build the reply and sends it back over the bus. Settings, queue
// and counters are shared between the test, the delivery thread and the worker, and are guarded by
// one mutex. The bus must outlive this object, which uses it until the destructor has joined the
// thread.
class C_KVTestVaultReceiver : public I_KVCommandReceive
{
public:
    // What a listing request asked for, as the workers read it.
    struct s_ListRequest {
        QString tag;
        QString folder;
        uint32_t depth = 0;
        // Not in step with the parameter numbers: flags 0 to 5 come from parameters 3 to 8,
        // parameter 9 is the word, and flags 6 and 7 come from parameters 10 and 11.
        bool flags[8] = {};
        uint32_t word = 0;
    };
    // The result code and, for 0, the address of the new container.
    using ListHandler = std::function<uint16_t(const s_ListRequest& request, uint64_t& container)>;
    // The address of the new result object for the list at that address.
    using ExistHandler = std::function<uint64_t(uint64_t list)>;

    explicit C_KVTestVaultReceiver(I_KVCommandSwitch* bus)
        : m_bus(bus)
        , m_thread([this] { Run(); })
    {
        m_bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
        m_bus->RegisterCommandID(CMD_TOOL_ASK_LIST, this);
        m_bus->RegisterCommandID(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, this);
    }
    ~C_KVTestVaultReceiver() override
    {
        // Leaving the bus first keeps new requests from arriving during the shutdown. The join
        // comes last, since the worker may still be busy with an answer that uses the members.
        m_bus->RemoveReceive(this);
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            // Set under the mutex, so that the worker cannot miss it between testing its condition
            // and going to sleep. Requests still queued are dropped unanswered.
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    C_KVTestVaultReceiver(const C_KVTestVaultReceiver&) = delete;
    C_KVTestVaultReceiver& operator=(const C_KVTestVaultReceiver&) = delete;

    void SetListHandler(ListHandler handler)
    {
        Locked([&] { m_list = std::move(handler); });
    }
    void SetExistHandler(ExistHandler handler)
    {
        Locked([&] { m_exist = std::move(handler); });
    }
    // Answers request with reply; call before sending.
    void Serve(uint32_t request, uint32_t reply)
    {
        // Entered before the registration, because ReceiveCommand() ignores an identifier it does
        // not find in this table.
        Locked([&] { m_served.insert(request, reply); });
        m_bus->RegisterCommandID(request, this);
    }
    // How long the workers take before answering.
    void SetDelay(int ms)
    {
        Locked([&] { m_delayMs = ms; });
    }
    // Takes requests and never answers.
    void SetSilent(bool silent)
    {
        Locked([&] { m_silent = silent; });
    }

    // Counts requests when they are accepted, so it may run ahead of the answers and also rises in
    // silent mode.
    int Received() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_received;
    }
    // Filled when the worker handles a well-formed listing, not on arrival: it can lag behind
    // Received(), and neither a silent nor a malformed request changes it.
    s_ListRequest LastList() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_lastList;
    }

    // On the delivery thread: copy and hand over to the worker, never block.
    bool ReceiveCommand(I_KVCommand* command) override
    {
        if (!command)
            return true;
        {
            std::lock_guard<std::mutex> locker(m_mutex);
            const uint32_t id = command->GetCommandID();
            if (id != CMD_TOOL_ASK_LIST && id != CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR && !m_served.contains(id))
                return true;
            ++m_received;
            // The command belongs to the sender and may be gone when the worker gets to it, so its
            // bytes are copied now.
            m_queue.emplace_back(new C_KVCommand(command->GetBuffer(), command->GetBufferSize()));
        }
        m_wake.notify_all();
        return true;
    }

private:
    // The mutex is not recursive: the change passed in must not call Locked() or any other method
    // that takes the lock.
    template <typename F> void Locked(F change)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        change();
    }

    void Run()
    {
        for (;;) {
            std::unique_ptr<C_KVCommand> request;
            int delay = 0;
            bool silent = false;
            {
                std::unique_lock<std::mutex> locker(m_mutex);
                // The condition is tested again on each wake-up, so a spurious one does no harm.
                // Stop is looked at before the queue.
                m_wake.wait(locker, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                request = std::move(m_queue.front());
                m_queue.pop_front();
                // Delay and silence are read as the request is taken out, so a later change
                // affects the next request and not this one. The lock ends with this block,
                // leaving the delivery thread free during the wait and the answer.
                delay = m_delayMs;
                silent = m_silent;
            }
            if (silent)
                continue;
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            C_KVCommand reply = Answer(*request);
            // Copied for every kind of reply, errors included, so that it reaches the asker and
            // can be matched to its request.
            reply.SetReceiverID(request->GetReceiverID());
            reply.SetTransactionID(request->GetTransactionID());
            m_bus->SendCommand(&reply);
        }
    }

    C_KVCommand Answer(const C_KVCommand& request)
    {
        switch (request.GetCommandID()) {
        case CMD_TOOL_ASK_LIST:
            return AnswerList(request);
        case CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR:
            return AnswerExist(request);
        default: {
            uint32_t replyID = 0;
            Locked([&] { replyID = m_served.value(request.GetCommandID()); });
            C_KVCommand reply(replyID);
            QString text;
            // The result is not checked: a request without a leading text is answered with an
            // empty one.
            request.GetParam(0, &text);
            reply.AddParam(static_cast<uint16_t>(0));
            reply.AddParam(text);
            return reply;
        }
        }
    }

    C_KVCommand AnswerList(const C_KVCommand& request)
    {
        s_ListRequest asked;
        // Tag, folder, depth and the first three flags are required; reading stops at the first
        // that fails, and the request is then refused with code 21 alone, without tag or folder.
        bool ok = request.GetParam(0, &asked.tag) && request.GetParam(1, &asked.folder)
            && request.GetParam(2, &asked.depth);
        for (unsigned int i = 0; ok && i < 3; ++i)
            ok = request.GetParam(3 + i, &asked.flags[i]);
        if (!ok) {
            KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                    + QStringLiteral("C_KVVaultThread : BAD COMMAND CMD_TOOL_ASK_VAULT_LIST"),
                KVREPORT_ERROR, 2048);
            C_KVCommand reply(CMD_TOOL_RET_LIST);
            reply.AddParam(static_cast<uint16_t>(21));
            return reply;
        }
        // The remaining parameters are optional: their results are ignored, so a shorter request
        // is still served.
        for (unsigned int i = 3; i < 6; ++i)
            request.GetParam(3 + i, &asked.flags[i]);
        request.GetParam(9, &asked.word);
        request.GetParam(10, &asked.flags[6]);
        request.GetParam(11, &asked.flags[7]);
        ListHandler handler;
        // The handler is copied under the lock but called outside it, so it may take its time or
        // call LastList() without a deadlock.
        Locked([&] {
            handler = m_list;
            m_lastList = asked;
        });
        uint64_t container = 0;
        // Without a handler a listing fails with code 1 and container address 0; tag and folder
        // are sent back all the same.
        const uint16_t result = handler ? handler(asked, container) : 1;
        C_KVCommand reply(CMD_TOOL_RET_LIST);
        reply.AddParam(result);
        reply.AddParam(asked.tag);
        reply.AddParam(asked.folder);
        reply.AddParam(container);
        return reply;
    }

    C_KVCommand AnswerExist(const C_KVCommand& request)
    {
        uint64_t list = 0;
        C_KVCommand reply(CMD_TOOL_RET_VAULT_EXIST_LIST_PTR);
        // An address of 0 is refused like a missing one, so the handler never receives a null
        // list.
        if (!request.GetParam(0, &list) || list == 0) {
            KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                    + QStringLiteral("C_KVVaultThread : BAD COMMAND CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR"),
                KVREPORT_ERROR, 2048);
            reply.AddParam(static_cast<uint16_t>(21));
            return reply;
        }
        ExistHandler handler;
        Locked([&] { handler = m_exist; });
        // A successful reply holds the 64-bit result address alone, with no result code before it;
        // without a handler the address is 0.
        reply.AddParam(handler ? handler(list) : uint64_t(0));
        return reply;
    }

    I_KVCommandSwitch* m_bus;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<C_KVCommand>> m_queue;
    QHash<uint32_t, uint32_t> m_served;
    ListHandler m_list;
    ExistHandler m_exist;
    s_ListRequest m_lastList;
    int m_delayMs = 0;
    bool m_silent = false;
    bool m_stop = false;
    int m_received = 0;
    // Must stay the last member: members are built in the order of declaration, and the thread
    // starts running at once on the mutex, queue and flags above.
    std::thread m_thread;
};
