// A stand-in for the vault workers on a thread of its own: takes the listing (10221) and existence
// (10223) requests off the bus, checks their parameters as the workers do and answers the request's
// receiver. What a listing or a check yields comes from the test's handlers, so this layer needs no
// records. Any other request it is told to serve is answered with result 0 and its first text.
#pragma once

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"

#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class C_KVTestVaultReceiver : public I_KVCommandReceive
{
public:
    // What a listing request asked for, as the workers read it.
    struct s_ListRequest {
        QString tag;
        QString folder;
        uint32_t depth = 0;
        bool flags[8] = {};
        uint32_t word = 0;
    };
    // The result code and, for 0, the address of the new container.
    using ListHandler = std::function<uint16_t(const s_ListRequest& request, uint64_t& container)>;
    // The address of the new result object for the list at that address.
    using ExistHandler = std::function<uint64_t(uint64_t list)>;

    explicit C_KVTestVaultReceiver(I_KVCommandSwitch* bus);
    ~C_KVTestVaultReceiver() override;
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
        Locked([&] { m_served.insert(request, reply); });
        m_bus->RegisterCommandID(request, this);
    }
    // How long the workers take before answering.
    void SetDelay(int ms)
    {
        Locked([&] { m_delayMs = ms; });
    }
    // Takes requests and never answers.
    // The list address of the last existence request received, answered or not.
    uint64_t LastExistList() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_lastExistList;
    }
    void SetSilent(bool silent)
    {
        Locked([&] { m_silent = silent; });
    }

    int Received() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_received;
    }
    s_ListRequest LastList() const
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_lastList;
    }

    // On the delivery thread: copy and hand over to the worker, never block.
    bool ReceiveCommand(I_KVCommand* command) override;

private:
    template <typename F> void Locked(F change)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        change();
    }

    void Run();
    C_KVCommand Answer(const C_KVCommand& request);
    C_KVCommand AnswerList(const C_KVCommand& request);
    C_KVCommand AnswerExist(const C_KVCommand& request);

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
    uint64_t m_lastExistList = 0;
    std::thread m_thread;
};
