/*
 * Keeps duplicates out of a queue by holding a sorted list of keys beside it. Add enters the key
 * and then queues the record; TakeFirst takes a record out but leaves its key until the next call
 * or ClearFirstHash. The mutex guards the keys, the queue pointer and the last key, and is
 * released before Enqueue and Dequeue are called.
 */
#include "data/C_KVHashIndexer.h"

#include "data/C_KVDataQueue.h"
#include "data/I_KVDataInfo.h"
#include "foundation/KVStringUtils.h"

#include <QMutexLocker>

C_KVHashIndexer::C_KVHashIndexer(C_KVDataQueue* queue)
    : m_queue(queue)
    , m_count(0)
{
    QMutexLocker locker(&m_mutex);
    if (!m_queue)
        return;
    // The dumped records are copies, needed only for their keys and deleted at once. The count
    // follows records, so one whose key is already present still counts.
    for (I_KVDataInfo* record : m_queue->Dump(-1)) {
        AddHash(GetHash(record));
        ++m_count;
        delete record;
    }
}

C_KVHashIndexer::~C_KVHashIndexer() = default;

QString C_KVHashIndexer::GetHash(const I_KVDataInfo* record)
{
    if (!record)
        return QString();
    return IntToStr(static_cast<unsigned long long>(static_cast<long long>(record->GetVaultID()))) + record->GetID();
}

// Halves the range until the key is met or no keys are left; insertAt is then the place that keeps
// the list sorted. With keys b, d, f and the key e, mid is 1 and d is smaller, so the search goes
// on in 2..2, where e sorts before f: found is -1 and insertAt is 2.
void C_KVHashIndexer::FindHash(const QString& key, int low, int high, int& found, int& insertAt) const
{
    // Only an empty list gets here, with high at -1; the recursion ends before its range becomes
    // empty.
    if (high < 0) {
        found = -1;
        insertAt = 0;
        return;
    }
    const int mid = (low + high) / 2;
    const int order = QString::compare(key, m_keys.at(mid), Qt::CaseInsensitive);
    if (order == 0) {
        found = mid;
        insertAt = mid;
    } else if (order < 0) {
        // With one or two keys left mid equals low, and going on to mid - 1 would leave the range.
        if (mid == low) {
            found = -1;
            insertAt = mid;
        } else {
            FindHash(key, low, mid - 1, found, insertAt);
        }
    } else if (mid == high) {
        found = -1;
        insertAt = mid + 1;
    } else {
        FindHash(key, mid + 1, high, found, insertAt);
    }
}

bool C_KVHashIndexer::AddHash(const QString& key)
{
    int found = -1, insertAt = 0;
    FindHash(key, 0, m_keys.size() - 1, found, insertAt);
    if (found >= 0)
        return false;
    m_keys.insert(insertAt, key);
    return true;
}

bool C_KVHashIndexer::DelHash(const QString& key)
{
    int found = -1, insertAt = 0;
    FindHash(key, 0, m_keys.size() - 1, found, insertAt);
    if (found < 0)
        return false;
    m_keys.removeAt(found);
    return true;
}

bool C_KVHashIndexer::Add(const I_KVDataInfo* record, bool waitForRoom)
{
    if (!record)
        return false;
    const QString key = GetHash(record);
    C_KVDataQueue* queue = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        queue = m_queue;
        // The key is entered before the record is queued, so of two threads adding the same item
        // the second fails here, even while the first still waits for room.
        if (!queue || !AddHash(key))
            return false;
    }
    // The queue may wait for room: the index stays free meanwhile.
    if (!queue->Enqueue(record, waitForRoom)) {
        QMutexLocker locker(&m_mutex);
        DelHash(key);
        return false;
    }
    ++m_count;
    return true;
}

bool C_KVHashIndexer::Exists(const I_KVDataInfo* record)
{
    if (!record)
        return false;
    const QString key = GetHash(record);
    QMutexLocker locker(&m_mutex);
    int found = -1, insertAt = 0;
    FindHash(key, 0, m_keys.size() - 1, found, insertAt);
    return found >= 0;
}

I_KVDataInfo* C_KVHashIndexer::TakeFirst()
{
    C_KVDataQueue* queue = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        queue = m_queue;
        if (!queue)
            return nullptr;
        // Asking for the next record ends the work on the previous one, so its key goes now, even
        // if the queue then has nothing to give.
        if (!m_lastKey.isEmpty())
            DelHash(m_lastKey);
        m_lastKey.clear();
    }
    I_KVDataInfo* record = queue->Dequeue();
    if (record) {
        // Kept as a string because the caller owns the record and may have deleted it by the time
        // the key is removed.
        const QString key = GetHash(record);
        QMutexLocker locker(&m_mutex);
        m_lastKey = key;
        --m_count;
    }
    return record;
}

void C_KVHashIndexer::ClearFirstHash()
{
    QMutexLocker locker(&m_mutex);
    if (!m_lastKey.isEmpty())
        DelHash(m_lastKey);
    m_lastKey.clear();
}

QList<I_KVDataInfo*> C_KVHashIndexer::GetAll()
{
    C_KVDataQueue* queue = nullptr;
    {
        QMutexLocker locker(&m_mutex);
        queue = m_queue;
    }
    return queue ? queue->Dump(-1) : QList<I_KVDataInfo*>();
}

void C_KVHashIndexer::Cancel()
{
    QMutexLocker locker(&m_mutex);
    if (m_queue)
        m_queue->Cancel();
    // Without the pointer, later calls of Add and TakeFirst return at once and GetAll gives an
    // empty list.
    m_queue = nullptr;
    m_count = 0;
}
