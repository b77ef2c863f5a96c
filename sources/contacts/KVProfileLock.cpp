#include "sources/contacts/KVProfileLock.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum e_Held { HELD, FREE, UNKNOWN };

// Another process's write lock on the file: the lock Mozilla's programs take with fcntl for as long
// as they run. UNKNOWN where the file is missing or its file system keeps no such locks.
e_Held LockOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? UNKNOWN : HELD;
    struct flock probe {
    };
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool tested = ::fcntl(fd, F_GETLK, &probe) == 0;
    ::close(fd);
    if (!tested)
        return UNKNOWN;
    return probe.l_type == F_UNLCK ? FREE : HELD;
}

bool IsThisHost(const QByteArray& address)
{
    in_addr given {};
    if (::inet_pton(AF_INET, address.constData(), &given) != 1)
        return false;
    if ((ntohl(given.s_addr) >> 24) == 127)
        return true;
    // The program names its computer by the first address of the host name.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return false;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0)
        return false;
    bool same = false;
    for (const addrinfo* at = found; at && !same; at = at->ai_next)
        same = reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_addr.s_addr == given.s_addr;
    ::freeaddrinfo(found);
    return same;
}

// The link "ADDRESS:PID", or "ADDRESS:+PID" from a program that also took the fcntl lock: with that
// lock free, such a link is stale.
bool LinkInUse(const QString& path, bool fcntlFree)
{
    char target[256] = {};
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
    if (size <= 0)
        return false;
    const QByteArray text(target, int(size));
    const int colon = text.lastIndexOf(':');
    if (colon <= 0)
        return false;
    QByteArray number = text.mid(colon + 1);
    if (number.startsWith('+')) {
        if (fcntlFree)
            return false;
        number.remove(0, 1);
    }
    bool ok = false;
    const long pid = number.toLong(&ok);
    if (!ok || pid <= 0)
        return true;
    if (!IsThisHost(text.left(colon)))
        return true;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

namespace kvcontacts {

bool ProfileInUse(const QString& profileFolder)
{
    const QString folder = profileFolder.endsWith(QLatin1Char('/')) ? profileFolder : profileFolder + QLatin1Char('/');
    bool fcntlFree = false;
    for (const char* name : { ".parentlock", "parent.lock" }) {
        const e_Held held = LockOf(folder + QLatin1String(name));
        if (held == HELD)
            return true;
        fcntlFree = fcntlFree || held == FREE;
    }
    return LinkInUse(folder + QStringLiteral("lock"), fcntlFree);
}

} // namespace kvcontacts
