/*
 * Keeps the current queues in shared pointers, each behind its own mutex. The Create methods build
 * a queue completely before publishing it, the Get methods hand out a share, and the Delete
 * methods take the pointer away and then cancel the queue. Creating over an existing queue only
 * replaces the pointer, so holders of the former one are cancelled only if Delete ran first.
 */
#include "engine/actions/C_KVBackupQueues.h"

#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVHashIndexer.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Each mutex guards just its pointer, not the contents of the queue behind it.
QMutex g_scanMutex;
QMutex g_priorityMutex;
QMutex g_backupMutex;
std::shared_ptr<C_KVDataQueue> g_scan;
std::shared_ptr<C_KVDataPriorityQueue> g_priority;
std::shared_ptr<s_KVToBackupContainer> g_toBackup;

constexpr int kRingFlags = KVQUEUE_PERSISTENT | KVQUEUE_ON_DISK | KVQUEUE_BLOCK_ENQUEUE | KVQUEUE_BLOCK_DEQUEUE;

QString QueuePath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

} // namespace

s_KVToBackupContainer::~s_KVToBackupContainer()
{
    // The index was built on a raw pointer to the queue, so it must go first.
    indexer.reset();
    queue.reset();
}

bool C_KVBackupQueues::CreateScanContainer(const QString& folder)
{
    auto queue = std::make_shared<C_KVDataQueue>(QueuePath(folder, "ScanQueue"), kScanCapacity, kRingFlags);
    QMutexLocker lock(&g_scanMutex);
    g_scan = queue;
    return true;
}

bool C_KVBackupQueues::CreateBackupPriority(const QString& folder, I_KVPriority* source)
{
    auto queue = std::make_shared<C_KVDataPriorityQueue>(
        QueuePath(folder, "BackupPriorityQueue"), source, kPriorityCapacity, true, true);
    QMutexLocker lock(&g_priorityMutex);
    g_priority = queue;
    return true;
}

bool C_KVBackupQueues::CreateBackupContainer(const QString& folder)
{
    auto container = std::make_shared<s_KVToBackupContainer>();
    container->queue = std::make_unique<C_KVDataQueue>(QueuePath(folder, "ToBackup"), kToBackupCapacity, kRingFlags);
    // On failure nothing has been published: the local container is freed and g_toBackup keeps its
    // former value.
    if (!container->queue->SetPolicy(KVQUEUE_POLICY_COUNT, kToBackupCountLimit))
        return false;
    container->indexer = std::make_unique<C_KVHashIndexer>(container->queue.get());
    QMutexLocker lock(&g_backupMutex);
    g_toBackup = container;
    return true;
}

std::shared_ptr<C_KVDataQueue> C_KVBackupQueues::GetScanContainer()
{
    QMutexLocker lock(&g_scanMutex);
    return g_scan;
}

std::shared_ptr<C_KVDataPriorityQueue> C_KVBackupQueues::GetToBackupPriority()
{
    QMutexLocker lock(&g_priorityMutex);
    return g_priority;
}

std::shared_ptr<C_KVHashIndexer> C_KVBackupQueues::GetToBackupContainer()
{
    QMutexLocker lock(&g_backupMutex);
    if (!g_toBackup)
        return nullptr;
    // Aliasing handle: holding the index keeps the whole container, and so its queue, alive.
    return std::shared_ptr<C_KVHashIndexer>(g_toBackup, g_toBackup->indexer.get());
}

void C_KVBackupQueues::DeleteScanContainer()
{
    std::shared_ptr<C_KVDataQueue> old;
    {
        QMutexLocker lock(&g_scanMutex);
        // After the swap GetScanContainer returns null, so nobody new can obtain the queue being
        // cancelled. Cancel runs outside the lock, and so does the release of this share, so
        // neither holds up a caller of GetScanContainer.
        old.swap(g_scan);
    }
    if (old)
        old->Cancel();
}

void C_KVBackupQueues::DeleteBackupContainer()
{
    std::shared_ptr<s_KVToBackupContainer> old;
    {
        QMutexLocker lock(&g_backupMutex);
        old.swap(g_toBackup);
    }
    // The cancel goes through the index, the same object that GetToBackupContainer hands out.
    if (old)
        old->indexer->Cancel();
}

void C_KVBackupQueues::DeleteBackupPriority()
{
    std::shared_ptr<C_KVDataPriorityQueue> old;
    {
        QMutexLocker lock(&g_priorityMutex);
        old.swap(g_priority);
    }
    if (old)
        old->Cancel();
}
