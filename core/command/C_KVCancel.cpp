/*
 * Holds one object's own lists of started, cancelled and paused transactions and keeps the
 * manager's registry in step with them. The manager calls in while holding its mutex and then
 * takes m_lock here, so no method may call the manager with m_lock held: the opposite order could
 * deadlock.
 */
#include "core/command/C_KVCancel.h"

#include "core/command/I_KVCancelManager.h"

#include <QMutexLocker>

C_KVCancel::~C_KVCancel()
{
    I_KVCancelManager* manager = GetCancelManager();
    if (!manager)
        return;
    QList<uint64_t> started;
    {
        QMutexLocker locker(&m_lock);
        // The swap empties the list under the lock, so the manager can be called from a private
        // copy.
        started.swap(m_transactions);
    }
    for (uint64_t transaction : qAsConst(started))
        manager->EndTransaction(transaction, this);
}

void C_KVCancel::StartTransaction(uint64_t transaction)
{
    {
        QMutexLocker locker(&m_lock);
        // Listed before the manager is told: it may call Cancel at once, and Cancel ignores
        // transactions that are not listed.
        m_transactions.append(transaction);
    }
    // Not under the lock: the manager calls back into Cancel and Pause.
    if (I_KVCancelManager* manager = GetCancelManager())
        manager->StartTransaction(transaction, this);
}

void C_KVCancel::EndTransaction(uint64_t transaction)
{
    {
        QMutexLocker locker(&m_lock);
        m_transactions.removeOne(transaction);
    }
    if (I_KVCancelManager* manager = GetCancelManager())
        manager->EndTransaction(transaction, this);
}

void C_KVCancel::Cancel(uint64_t transaction)
{
    QMutexLocker locker(&m_lock);
    // Zero stands for everything started at this moment; work started later is not marked by this
    // call.
    if (transaction == 0)
        m_cancelled.append(m_transactions);
    else if (m_transactions.contains(transaction))
        m_cancelled.append(transaction);
}

void C_KVCancel::Pause(uint64_t transaction)
{
    QMutexLocker locker(&m_lock);
    if (transaction == 0)
        m_paused.append(m_transactions);
    if (m_transactions.contains(transaction))
        m_paused.append(transaction);
}

void C_KVCancel::Resume(uint64_t transaction)
{
    QMutexLocker locker(&m_lock);
    // Zero drops every pause mark, even those of transactions already ended.
    if (transaction == 0)
        m_paused.clear();
    else
        m_paused.removeOne(transaction);
}

bool C_KVCancel::IsCancellled(uint64_t transaction)
{
    QMutexLocker locker(&m_lock);
    return m_cancelled.contains(transaction);
}

bool C_KVCancel::IsPaused(uint64_t transaction)
{
    QMutexLocker locker(&m_lock);
    return m_paused.contains(transaction);
}
