// The two record queues' files read back after a restart: the ring buffer's data file with its
// recovery offsets, and the priority queue's save file. Any files are taken up or refused without
// fault, and every record handed out is whole.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/I_KVDataInfo.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>

namespace {

constexpr int kCapacity = C_KVDataQueue::kMinCapacity;
constexpr size_t kRecoverySize = 24;

// The ring buffer: its recovery file (capacity, count, read and write offsets, total size) points
// into a data file of exactly the capacity, which the input fills from its front.
void RingQueue(const uint8_t* data, size_t size)
{
    const QString name = KVFuzzScratch(QStringLiteral("ring"));
    QByteArray recovery(reinterpret_cast<const char*>(data), static_cast<int>(std::min<size_t>(size, kRecoverySize)));
    recovery.append(QByteArray(kRecoverySize - recovery.size(), '\0'));
    for (int i = 0; i < 4; ++i)
        recovery[i] = static_cast<char>((kCapacity >> (8 * i)) & 0xFF);
    QByteArray ring;
    if (size > kRecoverySize)
        ring = QByteArray(reinterpret_cast<const char*>(data) + kRecoverySize,
            static_cast<int>(std::min<size_t>(size - kRecoverySize, kCapacity)));
    ring.append(QByteArray(kCapacity - ring.size(), '\0'));
    KV_FUZZ_CHECK(KVFuzzWriteFile(name, ring), "the data file is written");
    KV_FUZZ_CHECK(KVFuzzWriteFile(name + QStringLiteral(".idx"), recovery), "the recovery file is written");

    C_KVDataQueue queue(name, kCapacity, KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK);
    for (I_KVDataInfo* record : queue.Dump(-1))
        delete record;
    // Every take removes a record or empties the queue: the loop ends.
    for (int n = 0; n < 256 && queue.count() > 0; ++n)
        delete queue.Dequeue();
    queue.Empty();
}

void PriorityQueue(const uint8_t* data, size_t size)
{
    const QString name = KVFuzzScratch(QStringLiteral("priority"));
    KV_FUZZ_CHECK(KVFuzzWriteFile(name, data, size), "the save file is written");
    C_KVDataPriorityQueue queue(name, nullptr, 64, false, false);
    queue.RecoverFromFile();
    const QList<I_KVDataInfo*> records = queue.Dequeue(queue.count());
    for (I_KVDataInfo* record : records) {
        KV_FUZZ_CHECK(record != nullptr, "a recovered record is whole");
        delete record;
    }
    QFile::remove(name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    return 0;
}

// The first byte chooses the queue (even: the ring buffer, odd: the priority queue); the rest is
// its files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        RingQueue(data + 1, size - 1);
    else
        PriorityQueue(data + 1, size - 1);
    return 0;
}
