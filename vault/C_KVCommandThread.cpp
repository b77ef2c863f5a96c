/*
 * Runs a pool of worker threads behind one dispatcher thread. AddCommand copies a command and
 * either gives it straight to an idle worker or queues it; run takes queued commands through
 * GetCommand, waits in GetWorker for an idle worker and passes the command on. m_commandMutex
 * covers the queue and m_handing, m_idleMutex the idle workers, m_endedMutex the list of ended
 * ones. Shut sets m_stop, which ends both waits and makes AddCommand and AddWorker ignore later
 * calls.
 */
#include "vault/C_KVCommandThread.h"

#include "core/command/C_KVCommand.h"
#include "vault/C_KVVaultThread.h"

C_KVCommandThread::C_KVCommandThread() = default;

C_KVCommandThread::~C_KVCommandThread()
{
    if (!m_stop.load() || isRunning())
        Shut();
    // run may still be using a worker it took from the idle queue, so the dispatcher has to end
    // before the workers are deleted.
    wait();
    // The pool goes with the meta vault; ended workers that the dispatcher did not reach go now.
    for (C_KVVaultThread* worker : qAsConst(m_workers)) {
        worker->wait();
        delete worker;
    }
    m_workers.clear();
    m_ended.clear();
}

C_KVCommandThread* C_KVCommandThread::Init(C_KVMetaVault* metaVault, I_KVCommandReceive* receiver)
{
    m_metaVault = metaVault;
    m_receiver = receiver;
    if (m_initialised) {
        for (C_KVVaultThread* worker : qAsConst(m_workers))
            worker->SetReceiver(receiver);
        return this;
    }
    for (int i = 0; i < kWorkers; ++i) {
        auto* worker = new C_KVVaultThread(metaVault, this, receiver);
        m_workers.append(worker);
        worker->start(QThread::LowestPriority);
        AddWorker(worker);
    }
    m_initialised = true;
    return this;
}

void C_KVCommandThread::AddCommand(I_KVCommand* command)
{
    if (m_stop.load() || !command)
        return;
    auto* copy = new C_KVCommand;
    copy->Init(command->GetBuffer(), command->GetBufferSize());
    C_KVVaultThread* idle = nullptr;
    {
        QMutexLocker lock(&m_commandMutex);
        // With nothing before it, an idle worker takes the command at once: a pass through the
        // dispatcher thread is one more thread to wake for every request, which a loaded machine
        // makes wait.
        if (m_commands.isEmpty() && !m_handing) {
            // m_idleMutex is taken inside m_commandMutex here; nesting them the other way round
            // elsewhere could deadlock.
            QMutexLocker idleLock(&m_idleMutex);
            if (!m_idle.isEmpty())
                idle = m_idle.dequeue();
        }
        if (!idle) {
            m_commands.enqueue(copy);
            m_commandAvailable.wakeOne();
            return;
        }
    }
    idle->Work(copy);
}

I_KVCommand* C_KVCommandThread::GetCommand()
{
    QMutexLocker lock(&m_commandMutex);
    while (m_commands.isEmpty() && !m_stop.load())
        m_commandAvailable.wait(&m_commandMutex);
    if (m_stop.load())
        return nullptr;
    // Set under the same lock as the dequeue, so AddCommand cannot find the queue emptied by this
    // call with the flag still false. With A taken and the dispatcher waiting for a worker, a new
    // B finds m_handing true and queues behind A.
    m_handing = true;
    return m_commands.dequeue();
}

void C_KVCommandThread::Handed()
{
    QMutexLocker lock(&m_commandMutex);
    m_handing = false;
}

int C_KVCommandThread::QueuedCommands()
{
    QMutexLocker lock(&m_commandMutex);
    return m_commands.size();
}

void C_KVCommandThread::AddWorker(C_KVVaultThread* worker)
{
    if (m_stop.load())
        return;
    QMutexLocker lock(&m_idleMutex);
    m_idle.enqueue(worker);
    m_workerAvailable.wakeOne();
}

C_KVVaultThread* C_KVCommandThread::GetWorker()
{
    QMutexLocker lock(&m_idleMutex);
    while (m_idle.isEmpty() && !m_stop.load())
        m_workerAvailable.wait(&m_idleMutex);
    if (m_stop.load())
        return nullptr;
    return m_idle.dequeue();
}

void C_KVCommandThread::vaultThreadEnded(C_KVVaultThread* worker)
{
    // Only lists the worker, once even if reported twice; deleteThreads waits for its thread and
    // deletes it.
    QMutexLocker lock(&m_endedMutex);
    if (!m_ended.contains(worker))
        m_ended.append(worker);
}

void C_KVCommandThread::deleteThreads()
{
    QMutexLocker lock(&m_endedMutex);
    // Once the pool stops, Shut and the destructor own the workers.
    if (m_stop.load())
        return;
    while (!m_ended.isEmpty()) {
        C_KVVaultThread* worker = m_ended.takeFirst();
        worker->wait();
        m_workers.removeAll(worker);
        delete worker;
    }
}

void C_KVCommandThread::run()
{
    while (!m_stop.load()) {
        deleteThreads();
        I_KVCommand* command = GetCommand();
        if (!command)
            continue;
        // GetWorker gives null only when the pool stops; the command then has no other owner and
        // is deleted.
        if (C_KVVaultThread* worker = GetWorker())
            worker->Work(command);
        else
            delete command;
        Handed();
    }
}

void C_KVCommandThread::Shut()
{
    m_stop.store(true);
    {
        // Waking under the mutex keeps the wake-up from falling between a waiter's test of m_stop
        // and its wait, where it would be lost.
        QMutexLocker lock(&m_commandMutex);
        m_commandAvailable.wakeAll();
        qDeleteAll(m_commands);
        m_commands.clear();
    }
    {
        QMutexLocker lock(&m_idleMutex);
        m_workerAvailable.wakeAll();
    }
    QList<C_KVVaultThread*> workers;
    {
        // deleteThreads tests m_stop under this mutex, so once the copy is made it deletes none of
        // the workers in it.
        QMutexLocker lock(&m_endedMutex);
        workers = m_workers;
    }
    for (C_KVVaultThread* worker : qAsConst(workers))
        worker->Shut();
    bool running = true;
    while (running) {
        running = false;
        for (C_KVVaultThread* worker : qAsConst(workers)) {
            if (worker->isRunning()) {
                running = true;
                worker->wait();
            }
        }
    }
}
