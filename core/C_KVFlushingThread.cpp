/*
 * Gathers lines under a lock and writes them from its own thread at each interval. Stop ends the
 * loop, then flushes what is left on the caller's thread, so the manager must still exist then.
 */
#include "core/C_KVFlushingThread.h"

#include "core/C_KVReportManager.h"

#include <QMutexLocker>

C_KVFlushingThread::C_KVFlushingThread(C_KVReportManager* manager, int milliseconds)
    : m_interval(milliseconds)
    , m_manager(manager)
{
}

C_KVFlushingThread::~C_KVFlushingThread()
{
    Stop();
}

void C_KVFlushingThread::SetInterval(int milliseconds)
{
    QMutexLocker locker(&m_lock);
    m_interval = milliseconds;
}

void C_KVFlushingThread::Append(int level, const QString& line)
{
    if (level < 1 || level > 5)
        return;
    QMutexLocker locker(&m_lock);
    m_pending[level - 1] += line;
}

void C_KVFlushingThread::Stop()
{
    {
        QMutexLocker locker(&m_lock);
        m_stop = true;
        m_wake.wakeAll();
    }
    // The lock is released before this wait, because run() needs it to wake and leave its loop.
    wait();
    Flush();
}

void C_KVFlushingThread::run()
{
    QMutexLocker locker(&m_lock);
    while (!m_stop) {
        m_wake.wait(&m_lock, static_cast<unsigned long>(m_interval > 0 ? m_interval : 1));
        if (m_stop)
            break;
        // Flush takes the same lock, so holding it here would deadlock.
        locker.unlock();
        Flush();
        locker.relock();
    }
}

void C_KVFlushingThread::Flush()
{
    QString batch[5];
    {
        QMutexLocker locker(&m_lock);
        // Swapping keeps the lock short; the writing happens outside it.
        for (int i = 0; i < 5; ++i)
            batch[i].swap(m_pending[i]);
    }
    for (int i = 0; i < 5; ++i)
        if (!batch[i].isEmpty())
            m_manager->DoReport(batch[i], static_cast<e_KVReportType>(i + 1), 1);
}
