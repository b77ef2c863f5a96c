#include "platform/KVProcessOwner.h"

#include <QFile>

#include <cstdio>
#include <sys/stat.h>

bool KVProcessOwner(qint32 pid, uid_t& uid)
{
    if (pid <= 0)
        return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d", pid);
    struct stat info {
    };
    if (::stat(path, &info) != 0)
        return false;
    uid = info.st_uid;
    return true;
}

QByteArray KVOwnProcessName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.readAll().trimmed();
}
