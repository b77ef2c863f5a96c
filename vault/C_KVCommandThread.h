// The dispatcher of the vault worker pool: queues copies of the commands that reach the meta vault
// and hands each, in arrival order, to the worker that has been idle longest (at once, when nothing
// waits before it and a worker is idle).
#pragma once

#include <QList>
#include <QMutex>
#include <QQueue>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

class C_KVMetaVault;
class C_KVVaultThread;
class I_KVCommand;
class I_KVCommandReceive;

class C_KVCommandThread : public QThread
{
public:
    static constexpr int kWorkers = 12;

    C_KVCommandThread();
    // Stops the pool when it still runs; the ended workers go with it.
    ~C_KVCommandThread() override;
    C_KVCommandThread(const C_KVCommandThread&) = delete;
    C_KVCommandThread& operator=(const C_KVCommandThread&) = delete;

    // The first call makes the twelve workers; a later one gives them the new receiver.
    C_KVCommandThread* Init(C_KVMetaVault* metaVault, I_KVCommandReceive* receiver);
    // Queues a copy; the caller keeps its command.
    void AddCommand(I_KVCommand* command);
    I_KVCommand* GetCommand();
    void AddWorker(C_KVVaultThread* worker);
    C_KVVaultThread* GetWorker();
    void vaultThreadEnded(C_KVVaultThread* worker);
    void deleteThreads();
    // Drops the queued commands unanswered and returns once every worker thread has ended.
    void Shut();
    bool IsStopped() const { return m_stop.load(); }
    int QueuedCommands();

protected:
    void run() override;

private:
    // The dispatcher has given the command it took to a worker.
    void Handed();

    QQueue<I_KVCommand*> m_commands;
    QQueue<C_KVVaultThread*> m_idle;
    QList<C_KVVaultThread*> m_workers;
    QList<C_KVVaultThread*> m_ended;
    QMutex m_idleMutex;
    QWaitCondition m_workerAvailable;
    QMutex m_commandMutex;
    QWaitCondition m_commandAvailable;
    QMutex m_endedMutex;
    I_KVCommandReceive* m_receiver = nullptr;
    C_KVMetaVault* m_metaVault = nullptr;
    bool m_initialised = false;
    // Under m_commandMutex: the dispatcher holds a command taken from the queue, which a newcomer
    // must not overtake.
    bool m_handing = false;
    std::atomic<bool> m_stop { false };
};
