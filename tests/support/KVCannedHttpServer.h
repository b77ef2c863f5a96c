// A loopback server that answers every connection with the same bytes, for the reply forms the
// stand-in's HTTP library cannot produce (custom reason phrases, HTTP/1.0, no reply at all).
#pragma once

#include <QByteArray>
#include <atomic>
#include <thread>

class C_KVCannedHttpServer
{
public:
    // The reply is sent once the request's headers have arrived; an empty reply closes at once.
    explicit C_KVCannedHttpServer(QByteArray reply);
    ~C_KVCannedHttpServer();
    C_KVCannedHttpServer(const C_KVCannedHttpServer&) = delete;
    C_KVCannedHttpServer& operator=(const C_KVCannedHttpServer&) = delete;

    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }

private:
    void Serve();

    QByteArray m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_connections { 0 };
    std::thread m_thread;
};
