// cpp-httplib's server, plain or TLS, whose connections are served by C_KVStandinConnections: the
// library still reads and answers each request, while the waits and the per-address limit are ours.
#pragma once

#include "standin/C_KVStandinConnections.h"

#include <httplib.h>

#include <string>
#include <sys/socket.h>
#include <type_traits>
#include <utility>

template <class Base> class C_KVStandinHttpServer : public Base
{
public:
    template <class... Arguments>
    explicit C_KVStandinHttpServer(C_KVStandinConnections& connections, Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...)
        , m_connections(connections)
    {
    }

    // Binds as the library does (port 0: any free one), then lets many connections wait to be
    // accepted: in a queue of five a burst of clients would wait a second for each retried SYN.
    // The bound port, or -1.
    int Bind(const std::string& host, int port)
    {
        const int bound = port == 0 ? this->bind_to_any_port(host) : (this->bind_to_port(host, port) ? port : -1);
        if (bound > 0)
            ::listen(this->svr_sock_, SOMAXCONN);
        return bound;
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        SSL_CTX* tls = nullptr;
        if constexpr (std::is_base_of_v<httplib::SSLServer, Base>)
            tls = this->ssl_context();
        m_connections.Serve(
            sock, tls,
            [this](httplib::Stream& stream, bool closeConnection, bool& connectionClosed) {
                return this->process_request(stream, closeConnection, connectionClosed, nullptr);
            },
            [this] { return this->svr_sock_ != INVALID_SOCKET; }, this->keep_alive_max_count_,
            static_cast<int>(this->keep_alive_timeout_sec_));
        return true;
    }

    C_KVStandinConnections& m_connections;
};
