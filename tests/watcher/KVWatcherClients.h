// Clients of the watcher daemon for its tests: a marker left for a process, and the lines waiting in
// that process's FIFO, read without waiting.
#pragma once

#include "platform/KVProcessOwner.h"
#include "tests/support/KVWaitUntil.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

inline const QByteArray kWatcherSep = QByteArrayLiteral("#$KVFSESEP%#");

inline QByteArray WatcherLine(const QByteArray& event, const QList<QByteArray>& paths)
{
    QByteArray line = event;
    for (const QByteArray& path : paths)
        line += kWatcherSep + path;
    return line + '\n';
}

inline bool MakeMarker(const QString& folder, qint64 pid)
{
    QFile marker(folder + QStringLiteral("/[%1]").arg(pid));
    return marker.open(QIODevice::WriteOnly);
}

inline QString FifoPath(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/[%1].dat").arg(pid);
}

// A reader of a client's FIFO, as the client holds it.
class C_FifoReader
{
public:
    explicit C_FifoReader(const QString& fifo)
        : m_fd(::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~C_FifoReader()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    C_FifoReader(const C_FifoReader&) = delete;
    C_FifoReader& operator=(const C_FifoReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // The whole lines written so far.
    QList<QByteArray> Lines()
    {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0)
            m_pending.append(buffer, static_cast<int>(got));
        QList<QByteArray> lines;
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            lines.append(m_pending.left(end + 1));
            m_pending.remove(0, end + 1);
        }
        return lines;
    }

private:
    int m_fd;
    QByteArray m_pending;
};

// A process of another user that only waits, for a client of that user.
class C_ProcessAs
{
public:
    C_ProcessAs(uid_t uid, gid_t gid)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        // The child is root until its setuid: a test that looked at it sooner would see root's process.
        uid_t owner = 0;
        if (m_pid > 0 && !WaitUntil([&] { return KVProcessOwner(m_pid, owner) && owner == uid; }))
            End();
    }
    ~C_ProcessAs() { End(); }
    C_ProcessAs(const C_ProcessAs&) = delete;
    C_ProcessAs& operator=(const C_ProcessAs&) = delete;

    pid_t Pid() const { return m_pid; }
    void End()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

} // namespace kvtest
