/*
 * Answers bus commands asynchronously: ReceiveCommand copies each accepted request into a queue
 * and wakes the worker thread, where Run takes the requests in order, builds a reply through
 * Answer and sends it back over the bus. Both threads share the queue, the settings and the notes
 * of what was asked, under m_mutex. Handlers are copied out under that lock and called without it,
 * so a handler may itself use the locking setters and getters.
 */
#include "tests/support/KVTestVaultReceiver.h"

#include "foundation/KVReport.h"

#include <chrono>

// Starting the thread in the initializer list relies on m_thread being the last member declared:
// the mutex, queue and flags are constructed before Run touches them.
C_KVTestVaultReceiver::C_KVTestVaultReceiver(I_KVCommandSwitch* bus)
    : m_bus(bus)
    , m_thread([this] { Run(); })
{
    m_bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
    m_bus->RegisterCommandID(CMD_TOOL_ASK_LIST, this);
    m_bus->RegisterCommandID(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR, this);
}

C_KVTestVaultReceiver::~C_KVTestVaultReceiver()
{
    m_bus->RemoveReceive(this);
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The join also waits out a delay already being slept, since m_stop is looked at only between
    // requests.
    m_thread.join();
}

bool C_KVTestVaultReceiver::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return true;
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        const uint32_t id = command->GetCommandID();
        // Other commands are passed over uncounted. The lock is needed here because Serve may be
        // changing m_served.
        if (id != CMD_TOOL_ASK_LIST && id != CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR && !m_served.contains(id))
            return true;
        ++m_received;
        // The worker reads the request after this call has returned, so it needs a copy of its
        // own.
        m_queue.emplace_back(new C_KVCommand(command->GetBuffer(), command->GetBufferSize()));
        if (id == CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR)
            m_queue.back()->GetParam(0, &m_lastExistList);
    }
    m_wake.notify_all();
    return true;
}

void C_KVTestVaultReceiver::Run()
{
    for (;;) {
        std::unique_ptr<C_KVCommand> request;
        int delay = 0;
        bool silent = false;
        {
            std::unique_lock<std::mutex> locker(m_mutex);
            m_wake.wait(locker, [this] { return m_stop || !m_queue.empty(); });
            // Stopping wins over waiting requests: those still queued are dropped unanswered.
            if (m_stop)
                return;
            request = std::move(m_queue.front());
            m_queue.pop_front();
            delay = m_delayMs;
            silent = m_silent;
        }
        if (silent)
            continue;
        // Sleeps without the lock, so that ReceiveCommand can go on queueing meanwhile.
        if (delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        C_KVCommand reply = Answer(*request);
        reply.SetReceiverID(request->GetReceiverID());
        reply.SetTransactionID(request->GetTransactionID());
        m_bus->SendCommand(&reply);
    }
}

C_KVCommand C_KVTestVaultReceiver::Answer(const C_KVCommand& request)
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
        request.GetParam(0, &text);
        reply.AddParam(static_cast<uint16_t>(0));
        reply.AddParam(text);
        return reply;
    }
    }
}

C_KVCommand C_KVTestVaultReceiver::AnswerList(const C_KVCommand& request)
{
    s_ListRequest asked;
    bool ok
        = request.GetParam(0, &asked.tag) && request.GetParam(1, &asked.folder) && request.GetParam(2, &asked.depth);
    // Parameters 3 to 5 fill flags 0 to 2 and are required. Parameters 6 to 8, read further down
    // into flags 3 to 5, may be missing.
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
    for (unsigned int i = 3; i < 6; ++i)
        request.GetParam(3 + i, &asked.flags[i]);
    request.GetParam(9, &asked.word);
    request.GetParam(10, &asked.flags[6]);
    request.GetParam(11, &asked.flags[7]);
    ListHandler handler;
    Locked([&] {
        handler = m_list;
        m_lastList = asked;
    });
    uint64_t container = 0;
    // Without a handler the result is 1 and the container address stays 0.
    const uint16_t result = handler ? handler(asked, container) : 1;
    C_KVCommand reply(CMD_TOOL_RET_LIST);
    reply.AddParam(result);
    reply.AddParam(asked.tag);
    reply.AddParam(asked.folder);
    reply.AddParam(container);
    return reply;
}

C_KVCommand C_KVTestVaultReceiver::AnswerExist(const C_KVCommand& request)
{
    uint64_t list = 0;
    C_KVCommand reply(CMD_TOOL_RET_VAULT_EXIST_LIST_PTR);
    // A zero address is refused like a missing one, with a 16-bit code where a good reply carries
    // a 64-bit address.
    if (!request.GetParam(0, &list) || list == 0) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVVaultThread : BAD COMMAND CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR"),
            KVREPORT_ERROR, 2048);
        reply.AddParam(static_cast<uint16_t>(21));
        return reply;
    }
    ExistHandler handler;
    Locked([&] { handler = m_exist; });
    reply.AddParam(handler ? handler(list) : uint64_t(0));
    return reply;
}
