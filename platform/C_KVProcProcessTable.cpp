#include "platform/C_KVProcProcessTable.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The process folders are the purely numeric entries of /proc.
bool ParsePid(const char* text, qint32& pid)
{
    if (!text[0])
        return false;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + (*c - '0');
        if (value > 0x7fffffff)
            return false;
    }
    pid = static_cast<qint32>(value);
    return true;
}

bool ReadComm(qint32 pid, QByteArray& name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[64];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got < 0)
        return false;
    if (got > 0 && buffer[got - 1] == '\n')
        --got;
    name = QByteArray(buffer, static_cast<int>(got));
    return true;
}
} // namespace

bool C_KVProcProcessTable::Read(QVector<s_Entry>& entries, int& error) const
{
    entries.clear();
    error = 0;
    DIR* dir = ::opendir("/proc");
    if (!dir) {
        error = errno;
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        qint32 pid = 0;
        if (!ParsePid(entry->d_name, pid))
            continue;
        QByteArray name;
        // A process that ended since the listing simply drops out.
        if (ReadComm(pid, name))
            entries.append({ pid, name });
    }
    ::closedir(dir);
    return true;
}
