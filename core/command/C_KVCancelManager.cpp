/*
 * Passes cancel, pause and resume orders from the command switch to the objects registered under a
 * transaction. Each order for a single transaction is also remembered, so an object registering
 * later still gets it. Registry and remembered lists share one mutex, which stays held while
 * objects are called; an object must therefore not call back into the manager from Cancel, Pause
 * or Resume. Transaction 0 is never registered and means all of them in an order.
 */
#include "core/command/C_KVCancelManager.h"

#include "core/command/I_KVCancel.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"

#include <QMutexLocker>

namespace {
// Starts at 1, which keeps 0 free for its meaning of all transactions.
std::atomic<uint64_t> s_tID { 1 };
std::atomic<I_KVCancelManager*> g_manager { nullptr };
} // namespace

uint64_t I_KVCancelManager::GetNewTransactionID()
{
    return s_tID.fetch_add(1);
}

I_KVCancelManager* GetCancelManager()
{
    return g_manager.load();
}

C_KVCancelManager::C_KVCancelManager(I_KVCommandSwitch* commandSwitch)
    : m_switch(commandSwitch)
{
    I_KVCancelManager* none = nullptr;
    // Succeeds only while no manager is set; a second one works but is not returned by
    // GetCancelManager.
    g_manager.compare_exchange_strong(none, this);
    if (!m_switch)
        return;
    I_KVCommandReceive* receiver = this;
    m_switch->AddReceive(receiver, KVSWITCH_PRIORITY_NORMAL);
    for (uint32_t id : { CMD_TOOL_CANCEL_TRANSACTION, CMD_TOOL_PAUSE_TRANSACTION, CMD_TOOL_RESUME_TRANSACTION,
             CMD_TOOL_CANCEL_ALL, CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL })
        m_switch->RegisterCommandID(id, receiver);
}

C_KVCancelManager::~C_KVCancelManager()
{
    if (m_switch)
        m_switch->RemoveReceive(this);
    I_KVCancelManager* self = this;
    // Clears the global pointer only if it is this manager, so destroying a second one leaves the
    // first in place.
    g_manager.compare_exchange_strong(self, nullptr);
}

bool C_KVCancelManager::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    const uint64_t transaction = command->GetTransactionID();
    switch (command->GetCommandID()) {
    case CMD_TOOL_CANCEL_ALL:
        CancelAll();
        break;
    case CMD_TOOL_PAUSE_ALL:
        PauseAll();
        break;
    case CMD_TOOL_RESUME_ALL:
        ResumeAll();
        break;
    case CMD_TOOL_CANCEL_TRANSACTION:
        // A zero transaction in the command turns this order into CancelAll; pause and resume do
        // likewise.
        Cancel(transaction);
        break;
    case CMD_TOOL_PAUSE_TRANSACTION:
        Pause(transaction);
        break;
    case CMD_TOOL_RESUME_TRANSACTION:
        Resume(transaction);
        break;
    default:
        break;
    }
    return true;
}

void C_KVCancelManager::StartTransaction(uint64_t transaction, I_KVCancel* object)
{
    if (transaction == 0 || !object)
        return;
    // Registering and looking up earlier orders happen under one lock, so an order given at the
    // same time either finds the object in the registry or is already in the lists.
    QMutexLocker locker(&m_mutex);
    m_registry.insert(transaction, object);
    if (m_cancelled.contains(transaction) || m_cancelAll.load())
        object->Cancel(transaction);
    if (m_paused.contains(transaction) || m_pausedAll.load())
        object->Pause(transaction);
    // After the pause: a transaction paused and then resumed before it started ends up resumed.
    if (m_resumed.contains(transaction))
        object->Resume(transaction);
}

void C_KVCancelManager::EndTransaction(uint64_t transaction, I_KVCancel* object)
{
    if (transaction == 0)
        return;
    QMutexLocker locker(&m_mutex);
    // One pair only: an object that started the transaction twice stays registered once.
    const auto pair = m_registry.find(transaction, object);
    if (pair != m_registry.end())
        m_registry.erase(pair);
}

void C_KVCancelManager::Remember(QList<uint64_t>& list, uint64_t transaction)
{
    list.append(transaction);
    // The 26th order pushes out the oldest. Repeated orders for one transaction take a place each.
    while (list.size() > kRemembered)
        list.removeFirst();
}

void C_KVCancelManager::Cancel(uint64_t transaction)
{
    if (transaction == 0) {
        CancelAll();
        return;
    }
    QMutexLocker locker(&m_mutex);
    // Remembered even when objects are registered, since another may still join the same
    // transaction later.
    Remember(m_cancelled, transaction);
    // Entries with equal keys lie side by side, so the loop ends at the first other key. The lock
    // keeps the registry still, and an object that unregisters waits until the calls are through.
    for (auto it = m_registry.constFind(transaction); it != m_registry.constEnd() && it.key() == transaction; ++it)
        it.value()->Cancel(transaction);
}

void C_KVCancelManager::Pause(uint64_t transaction)
{
    if (transaction == 0) {
        PauseAll();
        return;
    }
    QMutexLocker locker(&m_mutex);
    Remember(m_paused, transaction);
    for (auto it = m_registry.constFind(transaction); it != m_registry.constEnd() && it.key() == transaction; ++it)
        it.value()->Pause(transaction);
}

void C_KVCancelManager::Resume(uint64_t transaction)
{
    if (transaction == 0) {
        ResumeAll();
        return;
    }
    QMutexLocker locker(&m_mutex);
    Remember(m_resumed, transaction);
    for (auto it = m_registry.constFind(transaction); it != m_registry.constEnd() && it.key() == transaction; ++it)
        it.value()->Resume(transaction);
}

void C_KVCancelManager::CancelAll()
{
    // Raised before the lock is taken, so work registering before the loop gets its turn is
    // cancelled as well.
    m_cancelAll.store(true);
    {
        QMutexLocker locker(&m_mutex);
        for (I_KVCancel* object : qAsConst(m_registry))
            object->Cancel(0);
    }
    m_cancelAll.store(false);
}

void C_KVCancelManager::PauseAll()
{
    // Unlike the cancel flag this one stays up, so work started later begins paused until
    // ResumeAll.
    m_pausedAll.store(true);
    QMutexLocker locker(&m_mutex);
    for (I_KVCancel* object : qAsConst(m_registry))
        object->Pause(0);
}

void C_KVCancelManager::ResumeAll()
{
    m_pausedAll.store(false);
    QMutexLocker locker(&m_mutex);
    for (I_KVCancel* object : qAsConst(m_registry))
        object->Resume(0);
}
