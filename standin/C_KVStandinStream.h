// One connection of the stand-in as cpp-httplib reads and writes it, in plain text or TLS, with
// every wait bounded: a request's head must arrive whole within the read time-out, a body or an
// answer may pause longer, and a body must keep a minimum pace. While it waits for the client the
// connection is marked silent, so that the limit of its address can close the one silent longest.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>

class C_KVStandinStream : public httplib::Stream
{
public:
    struct s_Timeouts {
        // Between requests of a kept-alive connection (and before the first).
        int keepAliveMs = 5000;
        // From the first byte of a request to the end of its head; also bounds the TLS handshake.
        int headMs = 5000;
        // Longest silence within a body, and longest wait to write.
        int bodyMs = 30000;
        // The time a body has from the end of its head, lengthened by a second for each KiB that
        // arrives: a body that trickles in cannot hold a worker for ever, a slow but steady one goes.
        int bodyTotalMs = 30000;
    };

    // silentSince receives the steady-clock milliseconds at which the current wait for the client
    // began, 0 while not waiting. The socket stays the caller's to close.
    C_KVStandinStream(int fd, const s_Timeouts& timeouts, std::atomic<int64_t>& silentSince);
    ~C_KVStandinStream() override;
    C_KVStandinStream(const C_KVStandinStream&) = delete;
    C_KVStandinStream& operator=(const C_KVStandinStream&) = delete;

    // Accepts a TLS session in this context; true at once without one (plain text).
    bool Handshake(SSL_CTX* tls);
    // Waits for the first byte of the next request; false when none comes in time or the peer left.
    bool WaitForRequest();
    // After an answer that ends the connection with a body perhaps still coming: stops writing, then
    // reads and drops what is still sent for up to ms, so that the peer sees the answer, not a reset.
    void Linger(int ms);

    // Whether a read failed: a head came too late, or the connection broke.
    bool Failed() const { return m_failed; }

    static int64_t NowMs();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fd; }

private:
    enum class e_Phase { Idle, Head, Body };
    using Clock = std::chrono::steady_clock;

    // Waits until the socket can be read (or written) or the deadline passes.
    bool Wait(bool forWrite, Clock::time_point deadline) const;
    // One read or write of the socket or the TLS session, waiting (marked silent) until it can go:
    // the bytes moved, 0 at the end of what the peer sends, -1 when the deadline passed or it broke.
    ssize_t Move(bool writing, char* ptr, size_t size, Clock::time_point deadline);
    // A read that marks the stream failed when it returns -1.
    ssize_t Receive(char* ptr, size_t size, Clock::time_point deadline);
    bool HasBuffered() const;
    Clock::time_point ReadDeadline() const;
    // Follows the bytes handed to the reader to see where the head of a request ends.
    void Track(const char* data, size_t size);

    int m_fd;
    SSL* m_ssl = nullptr;
    bool m_broken = false;
    mutable bool m_failed = false;
    s_Timeouts m_timeouts;
    std::atomic<int64_t>& m_silentSince;
    e_Phase m_phase = e_Phase::Idle;
    Clock::time_point m_headDeadline;
    Clock::time_point m_bodyDeadline;
    size_t m_lineBytes = 0;
    bool m_sawLine = false;
    char m_buffer[16384];
    size_t m_begin = 0;
    size_t m_end = 0;
};
