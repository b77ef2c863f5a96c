#include "platform/C_KVProcProcessTable.h"

#include <QList>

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

// The name, the state and the start of a process from its stat line: "pid (name) state ppid ..." with
// the start as the 22nd field. The name may hold spaces and parentheses: it ends at the last ")".
bool ReadStat(qint32 pid, I_KVProcessTable::s_Entry& entry, char& state)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    ssize_t got;
    do {
        got = ::read(fd, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    if (got <= 0)
        return false;
    const QByteArray line(buffer, static_cast<int>(got));
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    constexpr int kStartField = 22 - 3;
    if (fields.size() <= kStartField || fields.at(0).size() != 1)
        return false;
    entry.pid = pid;
    entry.name = line.mid(open + 1, close - open - 1);
    state = fields.at(0).at(0);
    entry.started = fields.at(kStartField).toULongLong();
    return true;
}

// A process that ended since the listing simply drops out, and so does one that ended but was not
// collected yet: it runs no more, yet keeps its name.
bool IsLive(char state)
{
    return state != 'Z' && state != 'X' && state != 'x';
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
        s_Entry process { pid, {} };
        char state = 0;
        if (ReadStat(pid, process, state) && IsLive(state))
            entries.append(process);
    }
    ::closedir(dir);
    return true;
}

bool C_KVProcProcessTable::Running(qint32 pid) const
{
    s_Entry process { pid, {} };
    char state = 0;
    return pid > 0 && ReadStat(pid, process, state) && IsLive(state);
}
