/*
 * Carries the bytes of one client socket, plain or TLS, under deadlines that depend on how far the
 * request has come. WaitForRequest takes the first bytes into m_buffer and starts the head's
 * clock; read hands bytes out and lets Track watch them for the empty line that switches the phase
 * to Body; ReadDeadline turns that phase into a time limit. Reads and writes both go through Move,
 * which tries first and waits only when the socket would block. With TLS, Handshake has to succeed
 * before any of this.
 */
#include "standin/C_KVStandinStream.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The pace below which a body runs out of time: a second for each KiB beyond its first time.
constexpr ssize_t kBodyPaceBytesPerSecond = 1024;

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &in4.sin_addr, text, sizeof(text));
        port = ntohs(in4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof(text));
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}
} // namespace

// The stream keeps a reference to silentSince and still writes to it in the destructor, so the
// atomic must outlive the stream.
C_KVStandinStream::C_KVStandinStream(int fd, const s_Timeouts& timeouts, std::atomic<int64_t>& silentSince)
    : m_fd(fd)
    , m_timeouts(timeouts)
    , m_silentSince(silentSince)
{
    // Every wait goes through poll with its own deadline, so the socket itself never blocks.
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
}

C_KVStandinStream::~C_KVStandinStream()
{
    m_silentSince = 0;
    if (m_ssl) {
        // After a fatal error TLS forbids the orderly close.
        if (!m_broken)
            SSL_shutdown(m_ssl);
        // Frees the session only; SSL_set_fd leaves the descriptor open for its owner to close.
        SSL_free(m_ssl);
    }
}

int64_t C_KVStandinStream::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool C_KVStandinStream::Wait(bool forWrite, Clock::time_point deadline) const
{
    for (;;) {
        // Worked out afresh on each turn, so a signal that interrupts poll does not lengthen the
        // wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd entry { m_fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0 };
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        // Also true for a hang-up or socket error; the read or write that follows reports it.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool C_KVStandinStream::Handshake(SSL_CTX* tls)
{
    if (!tls)
        return true;
    m_ssl = SSL_new(tls);
    if (!m_ssl || SSL_set_fd(m_ssl, m_fd) != 1) {
        m_broken = true;
        return false;
    }
    // One deadline for the whole handshake: a client that sends it in small pieces gains no time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_timeouts.headMs);
    m_silentSince = NowMs();
    for (;;) {
        const int result = SSL_accept(m_ssl);
        if (result == 1)
            break;
        const int error = SSL_get_error(m_ssl, result);
        if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
            || !Wait(error == SSL_ERROR_WANT_WRITE, deadline)) {
            // A session that never began cannot be shut down in order.
            m_broken = true;
            return false;
        }
    }
    m_silentSince = 0;
    return true;
}

bool C_KVStandinStream::HasBuffered() const
{
    // Bytes that TLS has already decrypted no longer show in poll, so waiting on the socket could
    // time out with data at hand.
    return m_begin < m_end || (m_ssl && SSL_pending(m_ssl) > 0);
}

ssize_t C_KVStandinStream::Move(bool writing, char* ptr, size_t size, Clock::time_point deadline)
{
    for (;;) {
        bool forWrite = writing;
        if (m_ssl) {
            // A TLS call that must wait is made again with the same bytes, as TLS asks.
            const int length = static_cast<int>(std::min<size_t>(size, 1 << 30));
            // TLS lengths are int, hence the cap of 1 GiB on one call.
            const int moved = writing ? SSL_write(m_ssl, ptr, length) : SSL_read(m_ssl, ptr, length);
            if (moved > 0)
                return moved;
            const int error = SSL_get_error(m_ssl, moved);
            if (!writing && error == SSL_ERROR_ZERO_RETURN)
                return 0;
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
                // Keeps the destructor and Linger from trying an orderly close on this session.
                m_broken = true;
                return -1;
            }
            // TLS may need to write in order to read, or the reverse, so the wait follows what it
            // asked for, not the caller's direction.
            forWrite = error == SSL_ERROR_WANT_WRITE;
        } else {
            // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by
            // default ends the process.
            const ssize_t moved = writing ? ::send(m_fd, ptr, size, MSG_NOSIGNAL) : ::recv(m_fd, ptr, size, 0);
            if (moved >= 0)
                return moved;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -1;
        }
        // A peer that stops reading holds the connection as much as one that stops sending.
        m_silentSince = NowMs();
        const bool ready = Wait(forWrite, deadline);
        m_silentSince = 0;
        if (!ready)
            return -1;
    }
}

ssize_t C_KVStandinStream::Receive(char* ptr, size_t size, Clock::time_point deadline)
{
    const ssize_t got = Move(false, ptr, size, deadline);
    // Stays set once set. An orderly end, 0, does not count as a failure.
    m_failed = m_failed || got < 0;
    return got;
}

bool C_KVStandinStream::WaitForRequest()
{
    m_phase = e_Phase::Idle;
    // Bytes of the next request may have come in with the previous one; then there is nothing to
    // wait for.
    if (!HasBuffered()) {
        const ssize_t got
            = Receive(m_buffer, sizeof(m_buffer), Clock::now() + std::chrono::milliseconds(m_timeouts.keepAliveMs));
        if (got <= 0)
            return false;
        m_begin = 0;
        m_end = static_cast<size_t>(got);
    }
    m_phase = e_Phase::Head;
    m_headDeadline = Clock::now() + std::chrono::milliseconds(m_timeouts.headMs);
    m_lineBytes = 0;
    m_sawLine = false;
    return true;
}

C_KVStandinStream::Clock::time_point C_KVStandinStream::ReadDeadline() const
{
    if (m_phase != e_Phase::Body)
        return m_headDeadline;
    // With the defaults, a body 10 s old that has brought nothing gets min(40, 30) = 30 s after
    // its head; had it brought 100 KiB, it would be min(40, 130) = 40 s.
    return std::min(Clock::now() + std::chrono::milliseconds(m_timeouts.bodyMs), m_bodyDeadline);
}

void C_KVStandinStream::Track(const char* data, size_t size)
{
    for (size_t i = 0; i < size && m_phase != e_Phase::Body; ++i) {
        if (data[i] == '\n') {
            // In "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the lines count 14, 7 and 0 bytes, and the 0
            // ends the head. m_sawLine keeps an empty line ahead of the request line from ending
            // it too early.
            if (m_lineBytes == 0 && m_sawLine) {
                m_phase = e_Phase::Body;
                m_bodyDeadline = Clock::now() + std::chrono::milliseconds(m_timeouts.bodyTotalMs);
            }
            m_sawLine = true;
            m_lineBytes = 0;
        } else if (data[i] != '\r') {
            ++m_lineBytes;
        }
    }
}

bool C_KVStandinStream::is_readable() const
{
    if (HasBuffered() || Wait(false, ReadDeadline()))
        return true;
    m_failed = true;
    return false;
}

bool C_KVStandinStream::is_writable() const
{
    return Wait(true, Clock::now() + std::chrono::milliseconds(m_timeouts.bodyMs));
}

ssize_t C_KVStandinStream::read(char* ptr, size_t size)
{
    if (size == 0)
        return 0;
    ssize_t got;
    if (m_begin < m_end) {
        got = static_cast<ssize_t>(std::min(size, m_end - m_begin));
        std::memcpy(ptr, m_buffer + m_begin, static_cast<size_t>(got));
        m_begin += static_cast<size_t>(got);
    } else if (size >= sizeof(m_buffer)) {
        // Reached only with the buffer empty, so going past it cannot put bytes out of order.
        got = Receive(ptr, size, ReadDeadline());
    } else {
        // The head is read a byte at a time: fill the buffer once instead of a call per byte.
        got = Receive(m_buffer, sizeof(m_buffer), ReadDeadline());
        if (got <= 0)
            return got;
        m_begin = 0;
        m_end = static_cast<size_t>(got);
        // Goes one level deep, since the buffer now holds bytes; pace and tracking are then
        // counted once, for what is handed out.
        return read(ptr, size);
    }
    if (got > 0) {
        // Checked before Track, so the bytes that end the head earn no time. 512 body bytes add
        // 500000 microseconds.
        if (m_phase == e_Phase::Body)
            m_bodyDeadline += std::chrono::microseconds(got * 1000000 / kBodyPaceBytesPerSecond);
        Track(ptr, static_cast<size_t>(got));
    }
    return got;
}

ssize_t C_KVStandinStream::write(const char* ptr, size_t size)
{
    // Only read from when writing.
    return Move(true, const_cast<char*>(ptr), size, Clock::now() + std::chrono::milliseconds(m_timeouts.bodyMs));
}

void C_KVStandinStream::Linger(int ms)
{
    // The TLS close has to be sent before the write side shuts; clearing m_ssl keeps the
    // destructor from freeing the session twice.
    if (m_ssl) {
        if (!m_broken)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
        m_ssl = nullptr;
    }
    ::shutdown(m_fd, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    char scratch[16384];
    // Closing a socket with unread input makes TCP send a reset, which can cost the peer the
    // answer. The deadline is fixed, so a peer that keeps sending cannot prolong this.
    while (Wait(false, deadline)) {
        const ssize_t got = ::recv(m_fd, scratch, sizeof(scratch), 0);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            break;
    }
}

void C_KVStandinStream::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        AddressOf(address, ip, port);
}

void C_KVStandinStream::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        AddressOf(address, ip, port);
}
