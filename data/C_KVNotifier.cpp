/*
 * Takes notices from the watcher, deletes those on excluded paths, and puts additions and removals
 * into two input queues while the other kinds go straight to the output queue. The thread in run()
 * takes one removal or addition, pauses, looks in the opposite queue for a partner of the same
 * file name and emits either one move or the lone notice. A notice belongs to the queue or step
 * holding it until GetNotification() passes it on. The input and output mutexes are never held
 * together.
 */
#include "data/C_KVNotifier.h"

#include "data/s_KVNotification.h"
#include "foundation/KVPaths.h"
#include "foundation/KVSystemExclusion.h"

#include <QMutexLocker>

C_KVNotifier::C_KVNotifier() = default;

C_KVNotifier::~C_KVNotifier()
{
    // The thread must have ended before the queues are freed, because run() may still hold a
    // notice that it appends to m_output.
    Stop();
    wait();
    qDeleteAll(m_additions);
    qDeleteAll(m_removals);
    qDeleteAll(m_output);
}

void C_KVNotifier::SetParam(bool hidden, bool system)
{
    m_hidden = hidden;
    m_system = system;
}

void C_KVNotifier::AddNotification(s_KVNotification* notice)
{
    if (m_stopping) {
        delete notice;
        return;
    }
    if (!notice)
        return;
    // A rename is judged by its new place: x.part renamed to x is not dropped for its suffix,
    // while x renamed to x.bak is.
    const QString& tested = notice->kind == s_KVNotification::KIND_RENAMED ? notice->secondPath : notice->path;
    if (CheckExclusion(tested)) {
        delete notice;
        return;
    }
    // These kinds skip the pairing pause, so they can reach the consumer ahead of an earlier
    // addition that still waits for its partner.
    if (notice->kind != s_KVNotification::KIND_ADDED && notice->kind != s_KVNotification::KIND_REMOVED) {
        Output(notice);
        return;
    }
    QMutexLocker locker(&m_inputMutex);
    (notice->kind == s_KVNotification::KIND_REMOVED ? m_removals : m_additions).enqueue(notice);
    m_inputReady.wakeOne();
}

void C_KVNotifier::Output(s_KVNotification* notice)
{
    QMutexLocker locker(&m_outputMutex);
    m_output.enqueue(notice);
    m_outputReady.wakeOne();
}

s_KVNotification* C_KVNotifier::GetNotification()
{
    QMutexLocker locker(&m_outputMutex);
    // Stopping wins over queued notices: what is left in m_output is freed by the destructor, not
    // handed out.
    while (!m_stopping) {
        if (!m_output.isEmpty())
            return m_output.dequeue();
        m_outputReady.wait(&m_outputMutex);
    }
    return nullptr;
}

void C_KVNotifier::Stop()
{
    m_stopping = true;
    // Taking each mutex orders the flag before the wake, so no waiter misses it.
    {
        QMutexLocker locker(&m_inputMutex);
        m_inputReady.wakeAll();
    }
    QMutexLocker locker(&m_outputMutex);
    m_outputReady.wakeAll();
}

void C_KVNotifier::run()
{
    while (!m_stopping) {
        s_KVNotification* removed = nullptr;
        s_KVNotification* added = nullptr;
        {
            QMutexLocker locker(&m_inputMutex);
            while (m_removals.isEmpty() && m_additions.isEmpty() && !m_stopping)
                m_inputReady.wait(&m_inputMutex);
            if (m_stopping)
                break;
            // Removals first: a move shows as a removal, then the addition at the new place.
            if (!m_removals.isEmpty()) {
                removed = m_removals.dequeue();
                // Unlocked during the pause so that the watcher can queue the partner meanwhile.
                locker.unlock();
                PairingPause();
                locker.relock();
                added = TakeSameName(m_additions, ExtractFileName(removed->path));
            } else {
                added = m_additions.dequeue();
                locker.unlock();
                PairingPause();
                locker.relock();
                removed = TakeSameName(m_removals, ExtractFileName(added->path));
            }
        }
        if (removed && added) {
            removed->kind = s_KVNotification::KIND_MOVED;
            removed->secondPath = added->path;
            delete added;
            Output(removed);
        } else {
            Output(removed ? removed : added);
        }
    }
}

void C_KVNotifier::PairingPause()
{
    // At most 25 naps of 10 ms, so a stop is noticed after about one nap.
    for (int waited = 0; waited < kPairingMs && !m_stopping; waited += 10)
        msleep(10);
}

s_KVNotification* C_KVNotifier::TakeSameName(QQueue<s_KVNotification*>& queue, const QString& fileName)
{
    for (int i = 0; i < queue.size(); ++i) {
        if (ExtractFileName(queue.at(i)->path) == fileName)
            return queue.takeAt(i);
    }
    return nullptr;
}

bool C_KVNotifier::CheckExclusion(const QString& path) const
{
    return IsSystemExclusion(path, m_hidden, m_system) || CheckParentExclusion(path)
        || path.endsWith(QLatin1String(".part")) || path.endsWith(QLatin1String(".tmp"))
        || path.endsWith(QLatin1String(".bak"));
}

bool C_KVNotifier::CheckParentExclusion(const QString& path) const
{
    if (m_hidden)
        return false;
    QString current = path;
    // Tests the item's own name, then each parent's, until fewer than 4 characters remain.
    while (current.size() >= 4) {
        if (ExtractName(current).startsWith(QLatin1Char('.')))
            return true;
        current = ExtractPath(current);
    }
    return false;
}
