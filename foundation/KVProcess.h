// The running processes of a given short command name: is another copy of the client running, is the
// watcher daemon running, is a mail or browser program open.
#pragma once

#include <QtGlobal>

// Lists the processes whose short command name equals name over the characters the kernel keeps (a
// longer name matches a process whose name is its first characters). pids has room for capacity
// identifiers; count receives how many were stored; error, which may be null, a system error number.
// 0 found (pids in the kernel's order), -1 none, -2 bad arguments, -3 process table unreadable,
// -4 no memory for it (error 12), -5 more matches than capacity (count == capacity).
int GetAllPIDsForProcessName(const char* name, qint32* pids, quint32 capacity, quint32* count, int* error);
// Whether another running process of the name started before the process self: of copies started
// together exactly one finds none (a start in the same clock tick goes by the lower identifier).
bool HasEarlierProcessOfName(const char* name, qint32 self);
// The identifier of the one process of that name; -1 for none, several, or an error.
qint32 GetPIDForProcessName(const char* name);
