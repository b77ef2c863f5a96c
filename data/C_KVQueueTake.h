// How both record queues hand records out: the one take that may wait, and the takes of a batch that
// never do. A queue gives its lock, its two wait conditions, its empty and cancelled flags and a
// TakeLocked that takes one record with the lock held and the queue not empty.
#pragma once

#include <QList>
#include <QMutexLocker>

class I_KVDataInfo;

class C_KVQueueTake
{
public:
    // One record, owned by the caller; waits while the queue is empty when blocking. Null when
    // cancelled, or empty without blocking.
    template <typename Queue> static I_KVDataInfo* One(Queue& queue, bool blocking)
    {
        QMutexLocker locker(&queue.m_mutex);
        if (queue.m_cancelled)
            return nullptr;
        if (queue.m_empty && !blocking)
            return nullptr;
        while (queue.m_empty && !queue.m_cancelled)
            queue.m_notEmpty.wait(&queue.m_mutex);
        if (queue.m_cancelled)
            return nullptr;
        I_KVDataInfo* record = queue.TakeLocked();
        locker.unlock();
        queue.m_notFull.wakeOne();
        return record;
    }

    // Up to n records: the first as the queue's own Dequeue gives it, the others only while some
    // are queued.
    template <typename Queue> static QList<I_KVDataInfo*> Some(Queue& queue, int n)
    {
        QList<I_KVDataInfo*> records;
        if (n <= 0)
            return records;
        I_KVDataInfo* first = queue.Dequeue();
        if (!first)
            return records;
        records.append(first);
        while (records.size() < n) {
            QMutexLocker locker(&queue.m_mutex);
            if (queue.m_cancelled || queue.m_empty)
                break;
            I_KVDataInfo* record = queue.TakeLocked();
            locker.unlock();
            queue.m_notFull.wakeOne();
            if (!record)
                break;
            records.append(record);
        }
        return records;
    }
};
