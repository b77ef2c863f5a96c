/*
 * Keeps each job's thread in a list under one mutex until Run, JoinFinished or JoinAll joins it.
 */
#include "behavior/C_KVBehaviorWorkers.h"

C_KVBehaviorWorkers::~C_KVBehaviorWorkers()
{
    JoinAll();
}

void C_KVBehaviorWorkers::Run(std::function<void()> job)
{
    JoinFinished();
    QMutexLocker lock(&m_mutex);
    s_Worker& worker = m_workers.emplace_back();
    // The thread holds a reference to its list node, which std::list never moves, not even in the
    // splice of JoinAll.
    worker.thread = std::thread([&worker, job = std::move(job)] {
        job();
        worker.done = true;
    });
}

void C_KVBehaviorWorkers::JoinFinished()
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void C_KVBehaviorWorkers::JoinAll()
{
    std::list<s_Worker> all;
    {
        QMutexLocker lock(&m_mutex);
        all.splice(all.end(), m_workers);
    }
    // Joined outside the lock, so a job still running can itself call Run.
    for (s_Worker& worker : all)
        if (worker.thread.joinable())
            worker.thread.join();
}
