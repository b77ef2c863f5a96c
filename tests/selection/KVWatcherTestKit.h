// The daemon's side of the watcher pipe for tests, and a wait that keeps the test thread's events
// flowing, since the watcher set lives there.
#pragma once

#include "tests/support/KVWaitUntil.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace kvtest {

inline constexpr int kWaitMs = 20000;
inline const QString kSep = QStringLiteral("#$KVFSESEP%#");

inline QByteArray Line(const QString& event, const QStringList& paths)
{
    QString text = event;
    for (const QString& path : paths)
        text += kSep + path;
    return text.toUtf8() + '\n';
}

// The daemon's side: the FIFO beside the client's marker, held open for reading and writing as the
// daemon holds it, so that writes never wait for the reader.
class C_FakeDaemon
{
public:
    explicit C_FakeDaemon(const QString& marker)
        : m_fifo(QFile::encodeName(marker + QStringLiteral(".dat")))
    {
    }
    ~C_FakeDaemon() { Close(); }
    C_FakeDaemon(const C_FakeDaemon&) = delete;
    C_FakeDaemon& operator=(const C_FakeDaemon&) = delete;

    bool MakeAndOpen() { return ::mkfifo(m_fifo.constData(), 0777) == 0 && Open(); }
    bool Open()
    {
        m_fd = ::open(m_fifo.constData(), O_RDWR | O_CLOEXEC);
        return m_fd >= 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // A restart: the old FIFO goes and a new one is made under the same name.
    bool Restart()
    {
        Close();
        return ::unlink(m_fifo.constData()) == 0 && MakeAndOpen();
    }
    bool Write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::write(m_fd, bytes.constData() + done, bytes.size() - done);
            if (count <= 0)
                return false;
            done += count;
        }
        return true;
    }
    // Bytes written and not read by the client yet.
    int Unread() const
    {
        int count = -1;
        return ::ioctl(m_fd, FIONREAD, &count) == 0 ? count : -1;
    }
    const QByteArray& Path() const { return m_fifo; }

private:
    QByteArray m_fifo;
    int m_fd = -1;
};

} // namespace kvtest
