// The threads a behaviour runs its slow requests on, so that the interface never waits for them: each
// job on a thread of its own, finished ones joined as new ones start, the rest joined when it goes.
#pragma once

#include <QMutex>

#include <atomic>
#include <functional>
#include <list>
#include <thread>

class C_KVBehaviorWorkers
{
public:
    C_KVBehaviorWorkers() = default;
    ~C_KVBehaviorWorkers();
    C_KVBehaviorWorkers(const C_KVBehaviorWorkers&) = delete;
    C_KVBehaviorWorkers& operator=(const C_KVBehaviorWorkers&) = delete;

    void Run(std::function<void()> job);
    void JoinFinished();
    void JoinAll();

private:
    struct s_Worker {
        std::thread thread;
        std::atomic<bool> done { false };
    };
    QMutex m_mutex;
    std::list<s_Worker> m_workers;
};
