/*
 * Finds processes by short command name in the table that GetProcessTable() gives, which is read
 * afresh for every search. The listing function fills a caller's array and the single-process
 * lookup calls it with room for one, while the test for an earlier copy walks the table itself
 * because it also needs start times. Names are compared over the table's name length only, and
 * entries with an identifier of 0 or below never match.
 */
#include "foundation/KVProcess.h"

#include "platform/I_KVProcessTable.h"

#include <cerrno>
#include <cstring>
#include <limits>

int GetAllPIDsForProcessName(const char* name, qint32* pids, quint32 capacity, quint32* count, int* error)
{
    if (!name || !pids || !count || capacity == 0)
        return -2;
    // Cleared before the table is read, so results -1, -3 and -4 leave zeros and a count of 0.
    std::memset(pids, 0, sizeof(qint32) * capacity);
    *count = 0;
    if (error)
        *error = 0;

    const I_KVProcessTable* table = GetProcessTable();
    QVector<I_KVProcessTable::s_Entry> entries;
    int readError = 0;
    if (!table->Read(entries, readError)) {
        if (error)
            *error = readError;
        return readError == ENOMEM ? -4 : -3;
    }
    const size_t length = static_cast<size_t>(table->NameLength());
    for (const I_KVProcessTable::s_Entry& entry : entries) {
        if (entry.pid <= 0 || std::strncmp(name, entry.name.constData(), length) != 0)
            continue;
        // Tested before storing: exactly capacity matches still return 0, and one more gives -5.
        if (*count == capacity)
            return -5;
        pids[(*count)++] = entry.pid;
    }
    return *count > 0 ? 0 : -1;
}

bool HasEarlierProcessOfName(const char* name, qint32 self)
{
    const I_KVProcessTable* table = GetProcessTable();
    QVector<I_KVProcessTable::s_Entry> entries;
    int error = 0;
    if (!name || !table->Read(entries, error))
        return false;
    // Not listed (any more): it counts as the latest.
    quint64 selfStarted = std::numeric_limits<quint64>::max();
    // A pass of its own, since self may stand anywhere in the table and its start time is needed
    // for every comparison below.
    for (const I_KVProcessTable::s_Entry& entry : qAsConst(entries)) {
        if (entry.pid == self)
            selfStarted = entry.started;
    }
    const size_t length = static_cast<size_t>(table->NameLength());
    for (const I_KVProcessTable::s_Entry& entry : qAsConst(entries)) {
        if (entry.pid <= 0 || entry.pid == self || std::strncmp(name, entry.name.constData(), length) != 0)
            continue;
        // With 40 and 41 both started at tick 900, 41 finds 40 but 40 finds none.
        if (entry.started < selfStarted || (entry.started == selfStarted && entry.pid < self))
            return true;
    }
    return false;
}

qint32 GetPIDForProcessName(const char* name)
{
    qint32 pid = 0;
    quint32 count = 0;
    // With room for one, a second match comes back as -5 and so as -1 here.
    if (GetAllPIDsForProcessName(name, &pid, 1, &count, nullptr) != 0 || count != 1)
        return -1;
    return pid;
}
