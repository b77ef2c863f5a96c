/*
 * Plays a file-event device from memory: Inject queues a chunk and wakes the waiting readers, and
 * Read hands out the oldest chunk. Open must succeed before Clone, and Clone before Read. One
 * mutex guards the shared state, so one thread can inject while another waits in Read.
 */
#include "platform/C_KVInjectedFileEvents.h"

#include <QMutexLocker>

#include <cstring>

C_KVInjectedFileEvents::C_KVInjectedFileEvents(e_Failure failure)
    : m_failure(failure)
{
}

bool C_KVInjectedFileEvents::Open()
{
    QMutexLocker locker(&m_mutex);
    m_open = m_failure != FAIL_OPEN;
    return m_open;
}

bool C_KVInjectedFileEvents::Clone(const s_KVFileEventClone& request)
{
    QMutexLocker locker(&m_mutex);
    if (!m_open || m_failure == FAIL_CLONE)
        return false;
    // A null list is kept as an empty one, while the count is stored as given.
    m_list = request.eventList ? QVector<int8_t>(request.eventList, request.eventList + request.numEvents)
                               : QVector<int8_t>();
    m_count = request.numEvents;
    m_depth = request.eventQueueDepth;
    m_cloned = true;
    return true;
}

int64_t C_KVInjectedFileEvents::Read(char* buffer, int64_t size, int timeoutMs)
{
    QMutexLocker locker(&m_mutex);
    if (!m_cloned)
        return -1;
    // The wait releases the mutex while it sleeps, which lets Inject in; a negative time-out waits
    // without limit.
    if (m_chunks.isEmpty())
        m_ready.wait(&m_mutex, timeoutMs < 0 ? ULONG_MAX : static_cast<unsigned long>(timeoutMs));
    // Checked again because the wait may have timed out or another reader may have taken the
    // chunk.
    if (m_chunks.isEmpty())
        return 0;
    const QByteArray chunk = m_chunks.takeFirst();
    // What exceeds the size is lost: a 10-byte chunk read with size 4 returns 4 bytes, and the
    // next read starts with the next chunk.
    const int64_t count = qMin<int64_t>(size, chunk.size());
    std::memcpy(buffer, chunk.constData(), static_cast<size_t>(count));
    return count;
}

QString C_KVInjectedFileEvents::ErrorText() const
{
    return m_failure == FAIL_OPEN ? QStringLiteral("injected: open refused")
                                  : QStringLiteral("injected: clone refused");
}

void C_KVInjectedFileEvents::Inject(const QByteArray& chunk)
{
    QMutexLocker locker(&m_mutex);
    m_chunks.append(chunk);
    m_ready.wakeAll();
}

QVector<int8_t> C_KVInjectedFileEvents::ClonedList() const
{
    QMutexLocker locker(&m_mutex);
    return m_list;
}

int32_t C_KVInjectedFileEvents::ClonedCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_count;
}

int32_t C_KVInjectedFileEvents::ClonedDepth() const
{
    QMutexLocker locker(&m_mutex);
    return m_depth;
}
