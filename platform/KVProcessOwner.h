// Who runs a process: its effective user, as the kernel lists it.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <sys/types.h>

// False when no such process runs.
bool KVProcessOwner(qint32 pid, uid_t& uid);
// The command name of this process, as the process table lists it.
QByteArray KVOwnProcessName();
