// A small HTTP proxy of the tests on loopback, served by the test thread's event loop: CONNECT opens a
// tunnel, a request in absolute form is passed on to its host with the connection closed after it.
// It keeps the Proxy-Authorization credentials it was given, decoded.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// Serves each client connection for one request. Accept hands the socket to ReadHead, which
// gathers the head, notes credentials and picks the target; Relay then copies bytes both ways
// until the target closes. All of it runs in slots on one thread, so the event loop must turn
// while a request is under way. The proxy owns its clients and each client owns its upstream
// socket, so deleting a client ends both.
class C_KVTestProxy : public QObject
{
public:
    inline C_KVTestProxy();
    inline ~C_KVTestProxy() override;

    inline bool Start();
    quint16 Port() const { return m_server.serverPort(); }
    // Counts every complete head, including those that are then refused.
    int Requests() const { return m_requests; }
    // "login:password" of each request that carried basic credentials.
    QStringList Credentials() const { return m_credentials; }

private:
    inline void Accept();
    inline void ReadHead(QTcpSocket* client);
    inline void Relay(QTcpSocket* client, QTcpSocket* upstream);

    QTcpServer m_server;
    int m_requests = 0;
    QStringList m_credentials;
};

C_KVTestProxy::C_KVTestProxy()
{
    connect(&m_server, &QTcpServer::newConnection, this, &C_KVTestProxy::Accept);
}

C_KVTestProxy::~C_KVTestProxy()
{
    m_server.close();
}

bool C_KVTestProxy::Start()
{
    // Port 0 lets the system choose a free port, so Port() is meaningful only after this has
    // succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void C_KVTestProxy::Accept()
{
    // Takes all the waiting connections until the server returns null.
    while (QTcpSocket* client = m_server.nextPendingConnection()) {
        // The server owns the sockets it hands out; with the proxy as parent they no longer depend
        // on it.
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { ReadHead(client); });
    }
}

void C_KVTestProxy::ReadHead(QTcpSocket* client)
{
    // A head may come in several pieces. What has arrived so far waits in the "head" property and
    // is put before the new bytes on the next call.
    QByteArray buffer = client->property("head").toByteArray() + client->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        client->setProperty("head", buffer);
        return;
    }
    // From here on the client's bytes belong to Relay and must not be parsed as another head. The
    // link from disconnected to deleteLater stays, as its receiver is the client itself.
    disconnect(client, &QTcpSocket::readyRead, this, nullptr);
    ++m_requests;
    QList<QByteArray> lines = buffer.left(end).split('\n');
    const QByteArray rest = buffer.mid(end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // A request line needs a method, a target and a version; with less the client is dropped
    // without an answer.
    if (first.size() < 3) {
        client->disconnectFromHost();
        return;
    }
    QByteArrayList kept;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.toLower().startsWith("proxy-authorization:")) {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            // Skips the six characters of "basic ": "Basic dTpw" is kept as "u:p". The header is
            // meant for the proxy, so it is not passed on, whatever its scheme.
            if (value.toLower().startsWith("basic "))
                m_credentials << QString::fromUtf8(QByteArray::fromBase64(value.mid(6)));
            continue;
        }
        // Dropped because the forwarded head gets its own "Connection: close".
        if (line.toLower().startsWith("proxy-connection:") || line.toLower().startsWith("connection:"))
            continue;
        kept << line;
    }
    auto* upstream = new QTcpSocket(client);
    const bool tunnel = first.at(0) == "CONNECT";
    QByteArray forward;
    QString host;
    quint16 port = 0;
    if (tunnel) {
        const QList<QByteArray> target = first.at(1).split(':');
        host = QString::fromLatin1(target.value(0));
        port = quint16(target.value(1).toUInt());
    } else {
        const QUrl url(QString::fromLatin1(first.at(1)));
        host = url.host();
        port = quint16(url.port(80));
        QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
        if (path.isEmpty())
            path = "/";
        if (url.hasQuery())
            path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        // The absolute target is cut down to path and query: with path /a and query b=1 the line
        // reads "GET /a?b=1 HTTP/1.1". Body bytes that arrived with the head follow it.
        forward = first.at(0) + ' ' + path + ' ' + first.at(2) + "\r\n" + kept.join("\r\n")
            + "\r\nConnection: close\r\n\r\n" + rest;
    }
    // Only loopback: the tests never reach another address.
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) {
        client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
        return;
    }
    // Nothing is sent before the target has accepted: a tunnel is confirmed only then. The
    // captures are copies, since ReadHead has returned by that time.
    connect(upstream, &QTcpSocket::connected, this, [client, upstream, tunnel, forward] {
        if (tunnel)
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        else
            upstream->write(forward);
    });
    connect(upstream, &QTcpSocket::errorOccurred, this, [client](QAbstractSocket::SocketError) {
        client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    });
    // Wired before connecting, so that no signal of the upstream socket is missed.
    Relay(client, upstream);
    upstream->connectToHost(host, port);
}

void C_KVTestProxy::Relay(QTcpSocket* client, QTcpSocket* upstream)
{
    connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
    connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
    // Passes on what is still unread before closing; disconnectFromHost first sends the bytes
    // waiting to be written.
    connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
}
