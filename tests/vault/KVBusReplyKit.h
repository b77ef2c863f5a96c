// Shared pieces of the tests that drive the meta vault over the command bus: a receiver that keeps
// a copy of every command it is handed (and can hold the sender until the test lets it go), and the
// small readers of replies those tests use.
#pragma once

#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/I_KVSerialize.h"

#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace kvtest {

constexpr int kBusWait = 30000;

class C_BusReplies : public I_KVCommandReceive
{
public:
    struct s_Reply {
        std::shared_ptr<C_KVCommand> command;
        QThread* thread;
    };

    bool ReceiveCommand(I_KVCommand* command) override
    {
        const uint64_t receiver = command->GetReceiverID();
        {
            QMutexLocker lock(&m_mutex);
            m_received.push_back({ std::make_shared<C_KVCommand>(command->GetBuffer(), command->GetBufferSize()),
                QThread::currentThread() });
            m_changed.wakeAll();
            while (m_holding != 0 && m_holding == command->GetCommandID() && !m_released.contains(receiver))
                m_changed.wait(&m_mutex);
        }
        // Outside the lock, so that the callback may send on the bus.
        if (onReceive)
            onReceive(command);
        return true;
    }
    // The first command of the identifier addressed to the receiver id, waiting for it.
    std::shared_ptr<C_KVCommand> Wait(uint32_t id, uint64_t receiver, int timeoutMs = kBusWait)
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            for (const s_Reply& reply : m_received)
                if (reply.command->GetCommandID() == id && reply.command->GetReceiverID() == receiver)
                    return reply.command;
            if (!m_changed.wait(&m_mutex, deadline))
                return nullptr;
        }
    }
    bool WaitCount(uint32_t id, int count)
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(kBusWait);
        while (CountLocked(id) < count)
            if (!m_changed.wait(&m_mutex, deadline))
                return false;
        return true;
    }
    int Count(uint32_t id)
    {
        QMutexLocker lock(&m_mutex);
        return CountLocked(id);
    }
    // The identifiers received so far that are among the given ones, in their order.
    std::vector<uint32_t> Sequence(std::initializer_list<uint32_t> among)
    {
        QMutexLocker lock(&m_mutex);
        std::vector<uint32_t> ids;
        for (const s_Reply& reply : m_received)
            if (std::find(among.begin(), among.end(), reply.command->GetCommandID()) != among.end())
                ids.push_back(reply.command->GetCommandID());
        return ids;
    }
    std::shared_ptr<C_KVCommand> First(uint32_t id)
    {
        QMutexLocker lock(&m_mutex);
        for (const s_Reply& reply : m_received)
            if (reply.command->GetCommandID() == id)
                return reply.command;
        return nullptr;
    }
    // The receiver ids of the commands of the identifier, in arrival order.
    QList<uint64_t> Receivers(uint32_t id)
    {
        QMutexLocker lock(&m_mutex);
        QList<uint64_t> receivers;
        for (const s_Reply& reply : m_received)
            if (reply.command->GetCommandID() == id)
                receivers.append(reply.command->GetReceiverID());
        return receivers;
    }
    QThread* ThreadOf(uint64_t receiver)
    {
        QMutexLocker lock(&m_mutex);
        for (const s_Reply& reply : m_received)
            if (reply.command->GetReceiverID() == receiver)
                return reply.thread;
        return nullptr;
    }
    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_received.clear();
    }
    // Holds the senders of the commands of that identifier until they are released.
    void Hold(uint32_t id)
    {
        QMutexLocker lock(&m_mutex);
        m_holding = id;
    }
    void Release(uint64_t receiver)
    {
        QMutexLocker lock(&m_mutex);
        m_released.insert(receiver);
        m_changed.wakeAll();
    }
    void ReleaseAll()
    {
        QMutexLocker lock(&m_mutex);
        m_holding = 0;
        m_changed.wakeAll();
    }
    std::function<void(I_KVCommand*)> onReceive;

private:
    int CountLocked(uint32_t id) const
    {
        int n = 0;
        for (const s_Reply& reply : m_received)
            n += reply.command->GetCommandID() == id ? 1 : 0;
        return n;
    }

    QMutex m_mutex;
    QWaitCondition m_changed;
    std::vector<s_Reply> m_received;
    uint32_t m_holding = 0;
    QSet<uint64_t> m_released;
};

// The record parameter rebuilt as the wanted kind; null (and nothing kept) for another kind.
template <typename T> std::unique_ptr<T> RecordAt(const I_KVCommand& command, unsigned int index)
{
    I_KVSerialize* object = nullptr;
    if (!command.GetParam(index, &object))
        return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed)
        delete object;
    return std::unique_ptr<T>(typed);
}

// A reply's result, its first parameter.
inline uint16_t ResultOf(const I_KVCommand& command)
{
    uint16_t result = 999;
    command.GetParam(0, &result);
    return result;
}

// The listing caches and the registry are encrypted with the machine's key.
inline QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

} // namespace kvtest
