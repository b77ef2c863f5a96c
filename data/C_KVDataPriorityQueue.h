// A bounded queue of item records that hands out the record of highest priority first (a binary
// max-heap); a persistent queue saves its records when destroyed and reads them back when made again,
// so an orderly restart keeps the pending work and its order. Producers and consumers may block.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class I_KVDataInfo;
class I_KVPriority;

class C_KVDataPriorityQueue
{
public:
    // The source is cloned (null gives every record priority 0); a persistent queue reads its save file.
    C_KVDataPriorityQueue(const QString& name, I_KVPriority* source, int capacity, bool blocking, bool persistent);
    ~C_KVDataPriorityQueue();
    C_KVDataPriorityQueue(const C_KVDataPriorityQueue&) = delete;
    C_KVDataPriorityQueue& operator=(const C_KVDataPriorityQueue&) = delete;

    // Queues a clone; the caller keeps its record. A consumer of the queue that puts a record back
    // gives waitForRoom false: it must never wait on itself.
    bool Enqueue(const I_KVDataInfo* record, bool waitForRoom = true);
    // The greatest record, owned by the caller.
    I_KVDataInfo* Dequeue();
    // Up to n records; only the first take may wait.
    QList<I_KVDataInfo*> Dequeue(int n);
    int count() const { return m_count.load(std::memory_order_relaxed); }
    QString GetName() const { return m_name; }
    void Cancel();
    void Uncancel();

    // Records whose text is longer than this are neither saved nor accepted from a save file.
    static constexpr int kMaxTextLength = 1048576;
    static constexpr int kMaxCapacity = 16384;
    bool SaveToFile();
    bool RecoverFromFile();

private:
    friend class C_KVQueueTake;

    // A full queue holds thousands of records: one whose text says all of it is held as that text,
    // deflated, and made again when it leaves; any other record is held as its own copy.
    struct s_Entry {
        uint64_t priority = 0;
        // The record's path, which orders equal priorities.
        QString path;
        QByteArray coded;
        I_KVDataInfo* record = nullptr;
    };

    static bool Greater(const s_Entry& a, const s_Entry& b);
    // The entry that holds what the record is; false when even a copy cannot be made.
    static bool Hold(const I_KVDataInfo* record, uint64_t priority, s_Entry& entry);
    // The record again, owned by the caller; the entry is left empty.
    static I_KVDataInfo* Release(s_Entry& entry);
    static QByteArray Text(const s_Entry& entry);
    // Lock held: the entry takes the last held path when it is the same.
    void SharePath(s_Entry& entry);
    void Insert(s_Entry entry);
    void Heapify(int index);
    I_KVDataInfo* ExtractMax();
    void Empty();
    I_KVDataInfo* TakeLocked();
    void SetCount(int count) { m_count.store(count, std::memory_order_relaxed); }

    std::atomic<int> m_count;
    int m_capacity;
    bool m_blocking;
    bool m_persistent;
    QString m_name;
    std::vector<s_Entry> m_entries;
    // The path of the record held last: the records of one folder come together and share it.
    QString m_lastPath;
    std::unique_ptr<I_KVPriority> m_source;
    std::atomic<bool> m_cancelled;
    QMutex m_mutex;
    bool m_empty;
    QWaitCondition m_notFull;
    QWaitCondition m_notEmpty;
};
