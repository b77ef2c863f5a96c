/*
 * Forks a child to take the lock, because fcntl locks belong to a process and never conflict
 * within it. The child answers '1' or '0' on one pipe, then blocks on the other until the
 * destructor closes its write end; its exit drops the lock.
 */
#include "tests/support/KVHeldFileLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

C_KVHeldFileLock::C_KVHeldFileLock(const QString& path)
{
    // Encoded before the fork, as the child must not allocate memory.
    const QByteArray native = QFile::encodeName(path);
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_child = ::fork();
    if (m_child == 0) {
        // Only async-signal-safe calls in the child of a threaded test. Its copy of the release end
        // would keep its own read from ever ending.
        ::close(release[1]);
        ::close(ready[0]);
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock lock {
        };
        // Start and length stay zero, which locks the whole file.
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        char byte;
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char answer = '0';
    m_held = m_child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
    ::close(ready[0]);
}

C_KVHeldFileLock::~C_KVHeldFileLock()
{
    if (m_release >= 0)
        ::close(m_release);
    // Once the child is reaped, the lock is gone.
    if (m_child > 0)
        ::waitpid(m_child, nullptr, 0);
}
