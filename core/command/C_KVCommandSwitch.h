// The one command switch of the process: queues a copy of every command sent from any thread and
// delivers it on its own thread, in sending order, to receivers by priority and to links.
#pragma once

#include "core/command/I_KVCommandSwitch.h"

#include <QHash>
#include <QMutex>
#include <QQueue>
#include <QVector>
#include <QWaitCondition>
#include <atomic>

class C_KVCommand;
class C_KVCommandSwitchThread;

class C_KVCommandSwitch : public I_KVCommandSwitch
{
public:
    // Starts the delivery thread at the priority of the calling thread.
    C_KVCommandSwitch();
    // Stops the delivery thread; commands still queued are dropped.
    ~C_KVCommandSwitch() override;
    C_KVCommandSwitch(const C_KVCommandSwitch&) = delete;
    C_KVCommandSwitch& operator=(const C_KVCommandSwitch&) = delete;

    bool SendCommand(I_KVCommand* command) override;
    bool AddReceive(I_KVCommandReceive* receiver, e_KVSwitchPriority priority) override;
    bool RemoveReceive(I_KVCommandReceive* receiver) override;
    bool AddConnect(I_KVConnect* connection) override;
    bool RemoveConnect(I_KVConnect* connection) override;
    bool RegisterCommandID(uint32_t id, I_KVCommandReceive* receiver) override;
    bool RegisterCommandID(uint32_t id, I_KVConnect* connection) override;
    bool RegisterCommandID(const QList<uint32_t>& ids, I_KVConnect* connection) override;
    void ConnectionEvent(I_KVConnect* connection, e_KVConnectEvent event) override;

private:
    friend class C_KVCommandSwitchThread;

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    // Under the connection lock.
    bool IsUsable(I_KVConnect* connection) const;
    void SendToUsable(C_KVCommand& command, const I_KVConnect* except);
    // The delivery thread holds the lock that the operation needs: refuse rather than deadlock.
    bool RefusedInDelivery(bool receivers, bool connections, const char* operation) const;

    QQueue<C_KVCommand*> m_queue;
    QHash<I_KVCommandReceive*, e_KVSwitchPriority> m_receivers;
    QVector<I_KVConnect*> m_connections;
    // Per identifier, in delivery order: ascending priority, then registration order.
    QHash<uint32_t, QVector<I_KVCommandReceive*>> m_receiverIDs;
    // Per identifier, in registration order.
    QHash<uint32_t, QVector<I_KVConnect*>> m_connectIDs;
    QMutex m_receiverLock;
    QMutex m_connectLock;
    QMutex m_queueLock;
    QWaitCondition m_queueNotEmpty;
    std::atomic<bool> m_running { true };
    // Set by the delivery thread while it holds the receiver or the connection lock.
    bool m_deliveringToReceivers = false;
    bool m_deliveringToConnects = false;
    C_KVCommandSwitchThread* m_thread = nullptr;
};
