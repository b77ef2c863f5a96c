// A sorted index of the keys (vault identifier and ID) of the records in a ring-buffer queue, in front of
// it, so the same item is never queued twice and a producer can ask whether an item is already waiting.
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

class C_KVDataQueue;
class I_KVDataInfo;

class C_KVHashIndexer
{
public:
    // Indexes what the queue holds already; the queue is not owned.
    explicit C_KVHashIndexer(C_KVDataQueue* queue);
    ~C_KVHashIndexer();
    C_KVHashIndexer(const C_KVHashIndexer&) = delete;
    C_KVHashIndexer& operator=(const C_KVHashIndexer&) = delete;

    // False when the key is indexed already or the queue does not take the record; a refused record
    // leaves no key behind. May wait while the queue waits, unless waitForRoom is false.
    bool Add(const I_KVDataInfo* record, bool waitForRoom = true);
    bool Exists(const I_KVDataInfo* record);
    // The next record, owned by the caller; its key stays indexed until the next TakeFirst or
    // ClearFirstHash, so an item being worked on cannot be queued again meanwhile.
    I_KVDataInfo* TakeFirst();
    void ClearFirstHash();
    // Copies of the queued records, owned by the caller.
    QList<I_KVDataInfo*> GetAll();
    int count() const { return m_count.load(); }
    // Cancels the queue and lets go of it.
    void Cancel();

    static QString GetHash(const I_KVDataInfo* record);

private:
    // Binary search over m_keys[low..high], compared without case.
    void FindHash(const QString& key, int low, int high, int& found, int& insertAt) const;
    bool AddHash(const QString& key);
    bool DelHash(const QString& key);

    C_KVDataQueue* m_queue;
    QStringList m_keys;
    mutable QMutex m_mutex;
    std::atomic<int> m_count;
    QString m_lastKey;
};
