/*
 * Tests whether a host answers by opening a TCP connection to it. Query splits the host text into
 * name and port, resolves the name, and tries the addresses one after another until one connects.
 * The result tells whether the test could be made at all; the flags tell what it found, and 0 with
 * QUERY_DONE means not reachable.
 */
#include "platform/C_KVSocketReachability.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Splits "name", "name:port", "[v6]" or "[v6]:port"; false when the text is no host.
bool SplitHost(const QByteArray& host, quint16 defaultPort, QByteArray& name, quint16& port)
{
    port = defaultPort;
    QByteArray rest;
    if (host.startsWith('[')) {
        const int close = host.indexOf(']');
        if (close < 0)
            return false;
        // For "[::1]:80" the bracket closes at 4, which gives the name "::1" and the rest ":80".
        name = host.mid(1, close - 1);
        rest = host.mid(close + 1);
    } else if (host.count(':') == 1) {
        // Only a single colon separates a port; a text with several, such as "::1", is taken whole
        // as a bare IPv6 address.
        const int colon = host.indexOf(':');
        name = host.left(colon);
        rest = host.mid(colon);
    } else {
        name = host;
    }
    // Whatever follows the name must be a colon and a port from 1 to 65535, so "host:" and
    // "[::1]x" are refused.
    if (!rest.isEmpty()) {
        bool ok = false;
        const uint value = rest.startsWith(':') ? rest.mid(1).toUInt(&ok) : 0;
        if (!ok || value == 0 || value > 65535)
            return false;
        port = static_cast<quint16>(value);
    }
    // The name goes to the resolver as a C string, which would end silently at an embedded NUL.
    return !name.isEmpty() && !name.contains('\0');
}

bool IsLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

// 1 connected, 0 not connected, -1 no socket could be made.
int TryConnect(const addrinfo* address, int timeoutMs)
{
    // Non-blocking, so that connect returns at once and poll can enforce the timeout.
    const int fd
        = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0)
        return -1;
    int connected = 0;
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
        connected = 1;
    } else if (errno == EINPROGRESS) {
        pollfd waiter { fd, POLLOUT, 0 };
        int ready;
        QElapsedTimer clock;
        clock.start();
        do {
            // Recomputed on each round, so a poll interrupted by signals does not start the full
            // timeout again.
            const int left = timeoutMs - static_cast<int>(clock.elapsed());
            ready = left > 0 ? ::poll(&waiter, 1, left) : 0;
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        // A socket also turns writable when its connection fails; only a pending error of 0 means
        // it opened.
        if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            connected = 1;
    }
    ::close(fd);
    return connected;
}
} // namespace

C_KVSocketReachability::C_KVSocketReachability(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{
}

I_KVReachability::e_Result C_KVSocketReachability::Query(
    const QByteArray& host, quint16 defaultPort, quint32& flags) const
{
    flags = 0;
    QByteArray name;
    quint16 port = 0;
    if (!SplitHost(host, defaultPort, name, port))
        return QUERY_NOT_MADE;

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    // A name that does not resolve is simply not reachable.
    if (::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &addresses) != 0)
        return QUERY_DONE;

    // Stays so only when no address could even get a socket, for instance when the system lacks
    // its address family.
    e_Result result = FLAGS_NOT_READ;
    // Each address gets the full timeout, so a name with several silent addresses takes a multiple
    // of it.
    for (const addrinfo* address = addresses; address; address = address->ai_next) {
        const int connected = TryConnect(address, m_timeoutMs);
        if (connected < 0)
            continue;
        result = QUERY_DONE;
        if (connected > 0) {
            flags = FLAG_REACHABLE;
            if (IsLoopback(address->ai_addr))
                flags |= FLAG_LOCAL_ADDRESS | FLAG_DIRECT;
            break;
        }
    }
    ::freeaddrinfo(addresses);
    return result;
}
