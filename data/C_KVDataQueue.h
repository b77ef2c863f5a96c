// First-in first-out queue of item records kept as Huffman-coded texts in a fixed-size ring buffer, in
// memory or in a data file, so a long run holds many pending items in little memory; a persistent disk
// queue takes its records up again after an orderly stop. Producers and consumers may block.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class I_KVDataInfo;

enum e_KVDataQueueFlag : int {
    KVQUEUE_PERSISTENT = 1,
    KVQUEUE_ON_DISK = 2,
    KVQUEUE_BLOCK_ENQUEUE = 4,
    KVQUEUE_BLOCK_DEQUEUE = 8,
    KVQUEUE_POLICY_COUNT = 16,
    KVQUEUE_POLICY_SIZE = 32,
    KVQUEUE_POLICY_BACKLOG = 64,
};

class C_KVDataQueue
{
public:
    C_KVDataQueue(const QString& name, int capacity, int flags);
    C_KVDataQueue(int capacity, int flags);
    ~C_KVDataQueue();
    C_KVDataQueue(const C_KVDataQueue&) = delete;
    C_KVDataQueue& operator=(const C_KVDataQueue&) = delete;

    void Init(const QString& name, int capacity, int flags);

    // Appends a packed copy; the caller keeps the record. False when the record was not queued
    // (cancelled, refused without blocking, larger than the whole buffer, or not written). A consumer
    // of the queue that puts a record back gives waitForRoom false: it must never wait on itself.
    bool Enqueue(const I_KVDataInfo* record, bool waitForRoom = true);
    // The oldest record, owned by the caller. Null when cancelled, when empty and not blocking, and
    // for a record that could not be read or rebuilt (it is taken all the same).
    I_KVDataInfo* Dequeue();
    // Up to n records; only the first take may wait.
    QList<I_KVDataInfo*> Dequeue(int n);
    // Copies of the first n records (all for -1), in order, without taking them.
    QList<I_KVDataInfo*> Dump(int n);
    void Empty();
    void Cancel();
    void Uncancel();
    int count() const { return m_count.load(std::memory_order_relaxed); }
    // kind is a KVQUEUE_POLICY_ value; a limit of -1 turns the policy off.
    bool SetPolicy(int kind, long long limit);
    long long GetPolicy(int kind) const;
    QString GetName() const;

    static constexpr int kMinCapacity = 4096;
    static constexpr int kMaxCapacity = 104857600;
    static constexpr int kHistory = 10;

private:
    friend class C_KVQueueTake;

    enum class e_Read { Ok, BadBytes, BadLength, NoFile };
    using ByteReader = std::function<bool(int offset, int length, unsigned char* into)>;

    bool CheckSpaceToEnqueue(int codedLength) const;
    bool CheckForPolicy(uint64_t size) const;
    bool WriteRAM(const unsigned char* coded, int length);
    bool WriteDisk(const unsigned char* coded, int length);
    // One record at *offset; *offset moves past it when its place is known (Ok and BadBytes).
    e_Read ReadRecord(const ByteReader& reader, int* offset, QByteArray& coded) const;
    e_Read ReadRAM(int* offset, QByteArray& coded) const;
    e_Read ReadDisk(int* offset, QByteArray& coded) const;
    bool CreateDataFile();
    bool RecoverDataFile(const QString& path);
    void WriteRecoveryFile();
    bool Persistent() const { return (m_flags & (KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK)) == 3; }
    bool OnDisk() const { return (m_flags & KVQUEUE_ON_DISK) != 0; }
    // Takes one record with the lock held and the queue not empty.
    I_KVDataInfo* TakeLocked();
    void RestartEmpty();
    void SetCount(int count) { m_count.store(count, std::memory_order_relaxed); }

    int m_read;
    int m_write;
    std::atomic<int> m_count;
    int m_capacity;
    uint8_t m_flags;
    long long m_countLimit;
    long long m_sizeLimit;
    long long m_backlogLimit;
    uint64_t m_totalSize;
    uint64_t m_lastSizes[kHistory];
    uint64_t m_lastIntervals[kHistory];
    QElapsedTimer m_takeTimer;
    QString m_name;
    std::unique_ptr<unsigned char[]> m_buffer;
    bool m_cancelled;
    mutable QMutex m_mutex;
    bool m_empty;
    QWaitCondition m_notFull;
    QWaitCondition m_notEmpty;

    static int m_id;
    static QMutex m_idMutex;
};
