/*
 * Filters and buffers event records between a back end and its reader. TakeRequest stores which
 * types are wanted, Emit consults that list before it appends a record, and TakeRecords empties
 * the queue from the front. Until a request is taken, the list is empty and just lost-event
 * records get through.
 */
#include "platform/C_KVFileEventQueue.h"

#include <cstring>

bool C_KVFileEventQueue::TakeRequest(const s_KVFileEventClone& request)
{
    if (request.numEvents < 0 || (request.numEvents > 0 && !request.eventList) || request.eventQueueDepth < 0) {
        SetError(QStringLiteral("malformed clone request"));
        return false;
    }
    // The list is copied and indexed by event type; IsRequested treats a type past its end as not
    // wanted.
    m_report = QVector<int8_t>(request.eventList, request.eventList + request.numEvents);
    return true;
}

bool C_KVFileEventQueue::IsRequested(int32_t type) const
{
    if (type == KVFSE_EVENTS_DROPPED)
        return true;
    return type >= 0 && type < m_report.size() && m_report.at(type) == KVFSE_REPORT;
}

void C_KVFileEventQueue::Emit(int32_t type, int32_t pid, const QList<QByteArray>& paths)
{
    if (IsRequested(type))
        m_records.append(KVFileEventRecord(type, pid, paths));
}

int64_t C_KVFileEventQueue::TakeRecords(char* buffer, int64_t size)
{
    int64_t used = 0;
    while (!m_records.isEmpty()) {
        const QByteArray& record = m_records.first();
        // Records are not split: with room for 100 bytes and records of 60 and 50, the first goes
        // out and the second waits.
        if (record.size() > size - used) {
            // A record larger than any read cannot be handed out: drop it, and say events were lost.
            if (used == 0 && record.size() > size) {
                m_records.removeFirst();
                m_records.prepend(KVFileEventRecord(KVFSE_EVENTS_DROPPED, 0, {}));
                continue;
            }
            break;
        }
        std::memcpy(buffer + used, record.constData(), static_cast<size_t>(record.size()));
        used += record.size();
        m_records.removeFirst();
    }
    return used;
}

void C_KVFileEventQueue::SetSystemError(const QString& context, int error)
{
    m_error = context + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}
