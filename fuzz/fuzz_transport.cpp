// The transport's reading of a reply: the input is the whole answer a loopback peer gives to a
// sign-in (status line, header lines, cookies, body). Whatever it holds, the request ends with a
// result, and a session ticket taken from its cookies can go back out in a header line unchanged.
#include "fuzz/KVFuzzCheck.h"
#include "fuzz/KVFuzzEnvironment.h"

#include "service/C_KVNet.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

int g_listen = -1;
int g_port = 0;

bool Listen()
{
    g_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (g_listen < 0 || ::bind(g_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(g_listen, 4) != 0 || ::getsockname(g_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    g_port = ntohs(address.sin_port);
    return true;
}

// Reads what the client sends until it pauses (its head and body are out by then), answers, closes.
void Answer(const QByteArray& reply)
{
    pollfd waiting { g_listen, POLLIN, 0 };
    if (::poll(&waiting, 1, 5000) != 1)
        return;
    const int peer = ::accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0)
        return;
    QByteArray request;
    char buffer[4096];
    pollfd readable { peer, POLLIN, 0 };
    while (!request.contains("\r\n\r\n") || ::poll(&readable, 1, 20) == 1) {
        if (::poll(&readable, 1, 2000) != 1)
            break;
        const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, static_cast<int>(got));
    }
    for (qsizetype sent = 0; sent < reply.size();) {
        const ssize_t wrote
            = ::send(peer, reply.constData() + sent, static_cast<size_t>(reply.size() - sent), MSG_NOSIGNAL);
        if (wrote <= 0)
            break;
        sent += wrote;
    }
    ::shutdown(peer, SHUT_WR);
    ::close(peer);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KVFuzzSetUp();
    if (!Listen())
        std::abort();
    C_KVNet::SetResultUtf8(true);
    C_KVNet::SetUserAgent(QStringLiteral("KVBackup/1.0 fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray reply(reinterpret_cast<const char*>(data), static_cast<int>(size));
    C_KVNet::SetVexgarTicket(QString());
    C_KVNet net;
    const QMap<QString, QString> fields { { QStringLiteral("login"), QStringLiteral("fuzz@example.org") } };
    QByteArray body;
    std::thread peer([&reply] { Answer(reply); });
    const QString url = QStringLiteral("http://127.0.0.1:%1/gate/vexgargate.php").arg(g_port);
    net.RequestForm(0, url, nullptr, &fields, QString(), body, QString(), true);
    peer.join();
    const QString ticket = C_KVNet::GetVexgarTicket();
    for (const QChar c : ticket)
        KV_FUZZ_CHECK(c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0),
            "a ticket from the reply's cookies holds no line end");
    for (const QString& line : net.GetHeaderLines())
        KV_FUZZ_CHECK(!line.isNull(), "every header line is kept");
    net.GetRetryAfter();
    return 0;
}
