/*
 * Serves fixed bytes on a loopback TCP port, one connection at a time, on its own thread. The
 * constructor binds, learns the port and starts the thread, which reads each request up to the
 * blank line after its headers, sends the reply and closes. The destructor sets the stop flag and
 * joins the thread before closing the socket it polls.
 */
#include "tests/support/KVCannedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

C_KVCannedHttpServer::C_KVCannedHttpServer(QByteArray reply)
    : m_reply(std::move(reply))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is 0, so the kernel picks a free one and getsockname reads it back.
    // On failure Port() stays 0 and no thread starts.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

C_KVCannedHttpServer::~C_KVCannedHttpServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void C_KVCannedHttpServer::Serve()
{
    while (!m_stop) {
        pollfd waiting { m_listen, POLLIN, 0 };
        // The short timeout lets an idle loop notice m_stop.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            continue;
        ++m_connections;
        QByteArray request;
        while (!request.contains("\r\n\r\n") && request.size() < (1 << 20)) {
            pollfd readable { client, POLLIN, 0 };
            if (::poll(&readable, 1, 2000) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::read(client, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            request.append(buffer, static_cast<int>(got));
        }
        const char* data = m_reply.constData();
        size_t left = static_cast<size_t>(m_reply.size());
        while (left > 0) {
            // MSG_NOSIGNAL turns a client that has gone into an error instead of a SIGPIPE.
            const ssize_t sent = ::send(client, data, left, MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            data += sent;
            left -= static_cast<size_t>(sent);
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }
}
