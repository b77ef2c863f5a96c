#include "platform/KVProcessOwner.h"

#include <QFile>

bool KVProcessOwner(qint32 pid, uid_t& uid)
{
    if (pid <= 0)
        return false;
    // The status file, not the owner of the folder: a process that changed its user is not dumpable
    // and its folder belongs to root.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("Uid:"))
            continue;
        // Real, effective, saved and file-system user: files the process makes are the effective one's.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint value = ids.value(1).toUInt(&ok);
        if (ok)
            uid = static_cast<uid_t>(value);
        return ok;
    }
    return false;
}

QByteArray KVOwnProcessName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.readAll().trimmed();
}
