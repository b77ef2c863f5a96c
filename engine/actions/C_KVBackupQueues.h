// The three queues of a backup run (scan, priority, to-backup), made by the run and shared with the
// actions of its pipeline. A holder keeps its queue alive: a run that frees the queues only lets go of
// them, so an action still working never touches a freed queue; it sees them cancelled instead.
#pragma once

#include <QString>

#include <memory>

class C_KVDataPriorityQueue;
class C_KVDataQueue;
class C_KVHashIndexer;
class I_KVPriority;

// The to-backup queue and the de-duplicating index in front of it, kept together so the index never
// outlives its queue.
struct s_KVToBackupContainer {
    std::unique_ptr<C_KVDataQueue> queue;
    std::unique_ptr<C_KVHashIndexer> indexer;
    ~s_KVToBackupContainer();
};

class C_KVBackupQueues
{
public:
    static constexpr int kScanCapacity = 0x100000;
    static constexpr int kPriorityCapacity = 0x4000;
    static constexpr int kToBackupCapacity = 0x100000;
    static constexpr int kToBackupCountLimit = 51;

    // Makes the queues in folder (their files carry over what an earlier run left); the priority queue
    // keeps its own clone of source. False when a queue could not be made; the others stay made.
    static bool CreateScanContainer(const QString& folder);
    static bool CreateBackupPriority(const QString& folder, I_KVPriority* source);
    static bool CreateBackupContainer(const QString& folder);

    // Null when the run has not made the queue or has freed it.
    static std::shared_ptr<C_KVDataQueue> GetScanContainer();
    static std::shared_ptr<C_KVDataPriorityQueue> GetToBackupPriority();
    static std::shared_ptr<C_KVHashIndexer> GetToBackupContainer();

    // Cancel the queue and let go of it; its contents stay on disk once its last holder lets go.
    static void DeleteScanContainer();
    static void DeleteBackupContainer();
    static void DeleteBackupPriority();
};
