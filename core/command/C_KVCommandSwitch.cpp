/*
 * Keeps the tables of receivers, links and the identifiers they want, and fills the queue that the
 * delivery thread empties. Sending only copies and enqueues, so a sender does not wait for
 * delivery. Registering changes the tables and announces identifiers to the links able to take
 * them. Where both table locks are held together, the receiver lock is taken first.
 */
#include "core/command/C_KVCommandSwitch.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitchThread.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QMutexLocker>
#include <algorithm>
#include <memory>

namespace {
constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
} // namespace

C_KVCommandSwitch::C_KVCommandSwitch()
{
    // The pointer is stored before the thread starts, because RefusedInDelivery compares the
    // current thread with it.
    m_thread = new C_KVCommandSwitchThread(this);
    m_thread->start();
}

C_KVCommandSwitch::~C_KVCommandSwitch()
{
    {
        // Under the queue lock, so that a delivery thread about to wait cannot miss the wake-up.
        QMutexLocker locker(&m_queueLock);
        m_running.store(false, std::memory_order_release);
        m_queueNotEmpty.wakeAll();
    }
    // The queue lock is free again here: a thread woken from the condition must retake it before
    // it can end. The thread must have ended before it and the remaining commands are deleted.
    m_thread->wait();
    delete m_thread;
    qDeleteAll(m_queue);
}

bool C_KVCommandSwitch::RefusedInDelivery(bool receivers, bool connections, const char* operation) const
{
    // This test comes first because the two flags are plain bools set by the delivery thread: any
    // other thread leaves before reading them, and simply waits for the lock in the caller.
    if (QThread::currentThread() != m_thread)
        return false;
    // Each caller names the locks it needs. AddConnect passes false and true, so it is still
    // allowed while only the receiver flag is set.
    if (!(receivers && m_deliveringToReceivers) && !(connections && m_deliveringToConnects))
        return false;
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVCommandSwitch::") + operation
            + QStringLiteral("() > refused while a command is being delivered"),
        KVREPORT_ERROR, kErrorTag);
    return true;
}

bool C_KVCommandSwitch::SendCommand(I_KVCommand* command)
{
    if (!command || !IsRunning())
        return false;
    // Copying before taking the lock keeps the lock short, and the unique_ptr frees the copy on
    // each early return below.
    auto copy = std::make_unique<C_KVCommand>();
    if (!copy->Init(command->GetBuffer(), command->GetBufferSize()))
        return false;
    QMutexLocker locker(&m_queueLock);
    // Checked again because the destructor clears the flag under this same lock: nothing is
    // enqueued once it has done so.
    if (!IsRunning())
        return false;
    m_queue.enqueue(copy.release());
    m_queueNotEmpty.wakeOne();
    return true;
}

bool C_KVCommandSwitch::AddReceive(I_KVCommandReceive* receiver, e_KVSwitchPriority priority)
{
    if (!IsRunning() || !receiver || RefusedInDelivery(true, false, "AddReceive"))
        return false;
    QMutexLocker locker(&m_receiverLock);
    // A second add is refused and leaves the first priority in place.
    if (m_receivers.contains(receiver))
        return false;
    m_receivers.insert(receiver, priority);
    return true;
}

bool C_KVCommandSwitch::RemoveReceive(I_KVCommandReceive* receiver)
{
    if (!IsRunning() || RefusedInDelivery(true, false, "RemoveReceive"))
        return false;
    QMutexLocker locker(&m_receiverLock);
    if (!m_receivers.remove(receiver))
        return false;
    // Emptied entries are erased, since ConnectionEvent announces every key of this table and
    // would otherwise ask for identifiers that no receiver wants.
    for (auto it = m_receiverIDs.begin(); it != m_receiverIDs.end();) {
        it->removeAll(receiver);
        it = it->isEmpty() ? m_receiverIDs.erase(it) : std::next(it);
    }
    return true;
}

bool C_KVCommandSwitch::AddConnect(I_KVConnect* connection)
{
    if (!IsRunning() || !connection || RefusedInDelivery(false, true, "AddConnect"))
        return false;
    QMutexLocker locker(&m_connectLock);
    if (m_connections.contains(connection))
        return false;
    m_connections.append(connection);
    return true;
}

bool C_KVCommandSwitch::RemoveConnect(I_KVConnect* connection)
{
    if (!IsRunning() || RefusedInDelivery(false, true, "RemoveConnect"))
        return false;
    QMutexLocker locker(&m_connectLock);
    for (auto it = m_connectIDs.begin(); it != m_connectIDs.end();) {
        it->removeAll(connection);
        it = it->isEmpty() ? m_connectIDs.erase(it) : std::next(it);
    }
    // The identifiers are dropped in any case; the result only tells whether the link was listed.
    return m_connections.removeOne(connection);
}

bool C_KVCommandSwitch::IsUsable(I_KVConnect* connection) const
{
    // Membership is tested first, so that a link no longer listed is not dereferenced.
    return IsRunning() && m_connections.contains(connection)
        && connection->GetConnectionStatus() == KVConnectEvent_Registered;
}

void C_KVCommandSwitch::SendToUsable(C_KVCommand& command, const I_KVConnect* except)
{
    for (I_KVConnect* connection : qAsConst(m_connections))
        if (connection != except && IsUsable(connection))
            connection->Send(command.GetBuffer(), command.GetBufferSize());
}

bool C_KVCommandSwitch::RegisterCommandID(uint32_t id, I_KVCommandReceive* receiver)
{
    if (!IsRunning() || !receiver || RefusedInDelivery(true, true, "RegisterCommandID"))
        return false;
    QMutexLocker locker(&m_receiverLock);
    // The receiver must have been added before, as its priority decides its place in the delivery
    // order.
    const auto priority = m_receivers.constFind(receiver);
    if (priority == m_receivers.constEnd())
        return false;
    QVector<I_KVCommandReceive*>& registered = m_receiverIDs[id];
    // Only the first receiver of an identifier causes an announcement; later ones change nothing
    // for the other processes.
    if (registered.isEmpty()) {
        // The other processes learn that this one now wants the identifier.
        QMutexLocker connectLocker(&m_connectLock);
        if (!m_connections.isEmpty()) {
            C_KVCommand announce(CMD_TOOL_REGISTER_IDS);
            announce.AddParam(id);
            SendToUsable(announce, nullptr);
        }
    }
    // Every synchronous request registers twice: the line is built only when the level writes it.
    if (KVReportLevel() >= KVREPORT_FULL)
        KVReport(QStringLiteral("C_KVCommandSwitch::RegisterCommandID() Register cmd %1 for receiver").arg(id),
            KVREPORT_FULL, kGeneralTag);
    if (!registered.contains(receiver)) {
        // After every receiver of a lower or equal priority: equal priorities keep registration order.
        auto position = std::find_if(registered.begin(), registered.end(),
            [&](I_KVCommandReceive* other) { return m_receivers.value(other) > *priority; });
        // With registered priorities 1, 1, 3, a new receiver of priority 1 stops the search at the
        // 3 and is inserted at index 2.
        registered.insert(position, receiver);
    }
    return true;
}

bool C_KVCommandSwitch::RegisterCommandID(uint32_t id, I_KVConnect* connection)
{
    if (!IsRunning() || !connection || RefusedInDelivery(false, true, "RegisterCommandID"))
        return false;
    QMutexLocker locker(&m_connectLock);
    if (!m_connections.contains(connection))
        return false;
    QVector<I_KVConnect*>& registered = m_connectIDs[id];
    if (registered.isEmpty()) {
        C_KVCommand announce(CMD_TOOL_REGISTER_IDS);
        announce.AddParam(id);
        // The link that asked is left out: it would only be told of its own request.
        SendToUsable(announce, connection);
    }
    KVReport(QStringLiteral("C_KVCommandSwitch::RegisterCommandID() Register cmd %1 for connect").arg(id),
        KVREPORT_FULL, kGeneralTag);
    if (!registered.contains(connection))
        registered.append(connection);
    return true;
}

bool C_KVCommandSwitch::RegisterCommandID(const QList<uint32_t>& ids, I_KVConnect* connection)
{
    if (!IsRunning() || !connection || RefusedInDelivery(false, true, "RegisterCommandID"))
        return false;
    QMutexLocker locker(&m_connectLock);
    if (!m_connections.contains(connection))
        return false;
    // One command carries the whole list: identifiers 5 and 9 give two parameters. Unlike the
    // single form, it also announces identifiers that are already registered.
    C_KVCommand announce(CMD_TOOL_REGISTER_IDS);
    for (uint32_t id : ids) {
        QVector<I_KVConnect*>& registered = m_connectIDs[id];
        if (!registered.contains(connection))
            registered.append(connection);
        announce.AddParam(id);
    }
    if (!ids.isEmpty())
        SendToUsable(announce, connection);
    return true;
}

void C_KVCommandSwitch::ConnectionEvent(I_KVConnect* connection, e_KVConnectEvent event)
{
    if (!IsRunning() || !connection || RefusedInDelivery(true, true, "ConnectionEvent"))
        return;
    {
        // The lock is released at the end of this block, because the receiver lock has to be taken
        // before it further down.
        QMutexLocker locker(&m_connectLock);
        if (!m_connections.contains(connection))
            m_connections.append(connection);
    }
    if (event == KVConnectEvent_Connected) {
        KVReport(QStringLiteral("C_KVCommandSwitch::ConnectionEvent() a connect is connected"), KVREPORT_SECONDARY,
            kGeneralTag);
        // What this process wants comes back to it over the new link.
        C_KVCommand announce(CMD_TOOL_REGISTER_IDS);
        QMutexLocker locker(&m_receiverLock);
        QList<uint32_t> ids = m_receiverIDs.keys();
        // QHash keys come in no defined order; sorting makes the announcement repeatable.
        std::sort(ids.begin(), ids.end());
        for (uint32_t id : qAsConst(ids))
            announce.AddParam(id);
        QMutexLocker connectLocker(&m_connectLock);
        ids.clear();
        // Identifiers wanted only by this link are skipped. If links A and B want 7 and only A
        // wants 8, A is sent 7, because of B, but not 8.
        for (auto it = m_connectIDs.constBegin(); it != m_connectIDs.constEnd(); ++it)
            if (std::any_of(it->begin(), it->end(), [&](I_KVConnect* other) { return other != connection; }))
                ids.append(it.key());
        std::sort(ids.begin(), ids.end());
        for (uint32_t id : qAsConst(ids))
            announce.AddParam(id);
        if (KVReportLevel() >= KVREPORT_FULL)
            KVReport(QStringLiteral("C_KVCommandSwitch::ConnectionEvent() Register : send ") + announce.ToString(),
                KVREPORT_FULL, kGeneralTag);
        // Sent directly, since SendToUsable skips a link whose status is not
        // KVConnectEvent_Registered.
        connection->Send(announce.GetBuffer(), announce.GetBufferSize());
    } else if (event == KVConnectEvent_Disconnected) {
        // No lock may be held here, as RemoveConnect takes the link lock itself and a QMutex is
        // not recursive by default.
        RemoveConnect(connection);
    }
}
