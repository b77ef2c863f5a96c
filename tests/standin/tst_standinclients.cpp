// The stand-in under slow, idle and greedy clients: idle connections never delay a ping, an address
// past its limit of connections loses the one silent longest, a request's head must come within the
// read time-out, bodies the gate would not take are refused on their length alone, and the log gate
// takes only so much per request and per address and hour.
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTestCertificates.h"
#include "tests/support/KVWaitUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A client on a bare loopback socket, to send a request only in part and see what comes back.
class C_RawClient
{
public:
    // From a loopback address of its own when one is given (127.0.0.2, ...), else from 127.0.0.1.
    explicit C_RawClient(int port, const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in source {};
            source.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &source.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&source), sizeof(source));
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~C_RawClient() { ::close(m_fd); }
    C_RawClient(const C_RawClient&) = delete;
    C_RawClient& operator=(const C_RawClient&) = delete;

    bool Connected() const { return m_connected; }
    bool Send(const QByteArray& bytes)
    {
        return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // What arrives until the peer closes, the text until is in it, or ms pass.
    QByteArray Receive(int ms, const QByteArray& until = QByteArray())
    {
        const QDeadlineTimer deadline(ms);
        while (!m_closed && (until.isEmpty() || !m_received.contains(until))) {
            pollfd entry { m_fd, POLLIN, 0 };
            if (::poll(&entry, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime()))) <= 0)
                break;
            char buffer[4096];
            const ssize_t got = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (got <= 0)
                m_closed = true;
            else
                m_received.append(buffer, static_cast<int>(got));
        }
        return m_received;
    }
    // Whether the peer has closed, looking without waiting.
    bool ClosedByPeer()
    {
        Receive(0);
        return m_closed;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
    QByteArray m_received;
};

size_t Append(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, static_cast<int>(size * count));
    return size * count;
}

struct s_Reply {
    long status = 0;
    QByteArray body;
    QByteArray headers;
};

// A multipart POST with libcurl: fields, and a file part of the given size when size >= 0.
s_Reply Post(const QString& url, const std::vector<std::pair<QByteArray, QByteArray>>& fields, int fileSize = -1,
    bool expectContinue = false)
{
    s_Reply reply;
    CURL* curl = curl_easy_init();
    const QByteArray address = url.toUtf8();
    const QByteArray file(std::max(fileSize, 0), 'x');
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_slist* headers = curl_slist_append(nullptr, expectContinue ? "Expect: 100-continue" : "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_mime* mime = curl_mime_init(curl);
    for (const auto& field : fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, field.first.constData());
        curl_mime_data(part, field.second.constData(), static_cast<size_t>(field.second.size()));
    }
    if (fileSize >= 0) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, "tmp_name");
        curl_mime_filename(part, "SendLog.gz");
        curl_mime_data(part, file.constData(), static_cast<size_t>(file.size()));
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// Milliseconds a ping took; -1 when it was not answered "1".
qint64 TimedPing(C_KVStandinLauncher& standin, const QString& caFile = QString())
{
    QElapsedTimer timer;
    timer.start();
    long status = 0;
    const QByteArray body = C_KVStandinLauncher::Fetch(standin.GateUrl("gate/ping.php"), &status, caFile);
    return body == "1" && status == 200 ? timer.elapsed() : -1;
}

int StatusOf(const QByteArray& reply)
{
    return reply.startsWith("HTTP/1.1 ") ? reply.mid(9, 3).toInt() : 0;
}

} // namespace

TEST(StandinClients, IdleConnectionsNeverDelayAPing)
{
    C_KVTestCertificates certificates;
    ASSERT_TRUE(certificates.Ok()) << certificates.Error().toStdString();
    // Half a TLS record header: the handshake waits for the rest.
    const QByteArray halfHello("\x16\x03\x01\x02", 4);
    const QByteArray halfHead("POST /gate/vexgargate.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
    const QByteArray halfBody("POST /gate/vexgargate.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n\r\n"
        + QByteArray(50, 'a'));
    struct s_Case {
        const char* name;
        bool tls;
        QStringList arguments;
        // Idle connections the stand-in is expected to close for the newcomers.
        int closed;
    };
    // A long read time-out keeps every idle connection held for the whole case.
    const s_Case cases[] = {
        { "plain, held", false, { "--read-timeout", "60" }, 0 },
        { "tls, held", true, { "--read-timeout", "60" }, 0 },
        { "plain, 8 per address", false, { "--read-timeout", "60", "--connections-per-address", "8" }, 24 },
    };
    for (const s_Case& test : cases) {
        SCOPED_TRACE(test.name);
        C_KVStandinLauncher standin;
        if (test.tls)
            standin.UseTls(certificates.ServerCertFile(), certificates.ServerKeyFile(), certificates.CaFile());
        ASSERT_TRUE(standin.Start(test.arguments)) << standin.Output().toStdString();
        std::vector<std::unique_ptr<C_RawClient>> idle;
        for (int i = 0; i < 32; ++i) {
            idle.push_back(std::make_unique<C_RawClient>(standin.Port()));
            ASSERT_TRUE(idle.back()->Connected());
            ASSERT_TRUE(idle.back()->Send(test.tls ? halfHello : i % 2 ? halfBody : halfHead));
        }
        qint64 slowest = 0;
        for (int i = 0; i < 5; ++i) {
            const qint64 ms = TimedPing(standin, test.tls ? certificates.CaFile() : QString());
            ASSERT_GE(ms, 0) << standin.Output().toStdString();
            slowest = std::max(slowest, ms);
        }
        EXPECT_LT(slowest, 1000);
        ::testing::Test::RecordProperty(
            std::string("slowest_ping_ms_") + (test.tls ? "tls" : "plain") + (test.closed ? "_limited" : ""),
            static_cast<int>(slowest));

        auto closedByPeer = [&idle] {
            int closed = 0;
            for (const auto& client : idle)
                closed += client->ClosedByPeer() ? 1 : 0;
            return closed;
        };
        int closed = closedByPeer();
        for (const QDeadlineTimer deadline(10000); closed < test.closed && !deadline.hasExpired();
             closed = closedByPeer())
            QThread::msleep(20);
        if (test.closed == 0) {
            EXPECT_EQ(closed, 0);
        } else {
            EXPECT_GE(closed, test.closed);
            EXPECT_TRUE(standin.Output().contains("connection limit: closed the one silent"));
        }
    }
}

// A client that keeps its connection open sends every request on it, as a web server allows,
// plain and over TLS.
TEST(StandinClients, OneConnectionCarriesManyRequests)
{
    C_KVTestCertificates certificates;
    ASSERT_TRUE(certificates.Ok()) << certificates.Error().toStdString();
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls ? "tls" : "plain");
        C_KVStandinLauncher standin;
        if (tls)
            standin.UseTls(certificates.ServerCertFile(), certificates.ServerKeyFile(), certificates.CaFile());
        ASSERT_TRUE(standin.Start()) << standin.Output().toStdString();
        CURL* curl = curl_easy_init();
        ASSERT_NE(curl, nullptr);
        const QByteArray url = standin.GateUrl("gate/ping.php").toUtf8();
        const QByteArray ca = certificates.CaFile().toLocal8Bit();
        QByteArray body;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        if (tls)
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        long connections = 0;
        for (int i = 0; i < 50; ++i) {
            body.clear();
            ASSERT_EQ(curl_easy_perform(curl), CURLE_OK) << i;
            EXPECT_EQ(body, "1") << i;
            long made = 0;
            curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &made);
            connections += made;
        }
        curl_easy_cleanup(curl);
        EXPECT_EQ(connections, 1);
    }
}

TEST(StandinClients, PastItsLimitAnAddressKeepsItsBusyConnectionsAndTheNewcomerIsTurnedAway)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start({ "--connections-per-address", "2" })) << standin.Output().toStdString();
    ASSERT_TRUE(standin.SetFault("ping", { { "stall_ms", "8000" }, { "count", "2" } }));
    const QByteArray ping("GET /gate/ping.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");

    // Pings come until one is turned away: by then two are held in their answer, whichever they are.
    std::vector<std::unique_ptr<C_RawClient>> clients;
    QByteArray refused;
    qint64 took = 0;
    for (const QDeadlineTimer deadline(6000); StatusOf(refused) != 503 && !deadline.hasExpired();) {
        QElapsedTimer timer;
        timer.start();
        clients.push_back(std::make_unique<C_RawClient>(standin.Port()));
        ASSERT_TRUE(clients.back()->Send(ping));
        refused = clients.back()->Receive(1500, "\r\n\r\n");
        took = timer.elapsed();
    }
    EXPECT_EQ(StatusOf(refused), 503) << refused.toStdString() << standin.Output().toStdString();
    EXPECT_TRUE(refused.contains("Retry-After: 1"));
    // Not made to wait for a worker, nor for the held ones.
    EXPECT_LT(took, 2000);

    // Busy, the held ones were not closed for the newcomer: both are answered.
    int answered = 0;
    for (const auto& client : clients) {
        const QByteArray answer = client->Receive(20000, "\r\n\r\n1");
        answered += StatusOf(answer) == 200 && answer.endsWith("\r\n\r\n1") ? 1 : 0;
    }
    EXPECT_EQ(answered, 2) << standin.Output().toStdString();
    EXPECT_GE(TimedPing(standin), 0);
}

TEST(StandinClients, TheHeadOfARequestMustComeWithinTheReadTimeOutItsBodyMayPause)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start({ "--read-timeout", "1" })) << standin.Output().toStdString();

    // Half a head is refused once its time is out, and the connection ends there.
    QElapsedTimer timer;
    timer.start();
    C_RawClient half(standin.Port());
    ASSERT_TRUE(half.Send("GET /gate/ping.php HTTP/1.1\r\nHo"));
    EXPECT_EQ(half.Receive(10000).count("HTTP/1.1 400"), 1);
    EXPECT_TRUE(half.ClosedByPeer());
    EXPECT_LT(timer.elapsed(), 4000);

    // A byte now and then does not keep a head alive past its time-out.
    C_RawClient trickle(standin.Port());
    ASSERT_TRUE(trickle.Send("GET /gate/ping.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    timer.restart();
    while (!trickle.ClosedByPeer() && timer.elapsed() < 10000) {
        trickle.Send("a");
        QThread::msleep(200);
    }
    EXPECT_TRUE(trickle.ClosedByPeer());
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(trickle.Receive(0).count("HTTP/1.1 400"), 1);

    C_RawClient slowBody(standin.Port());
    ASSERT_TRUE(slowBody.Send("POST /gate/ping.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\n\r\nx=123"));
    QThread::msleep(1500);
    ASSERT_TRUE(slowBody.Send("45678"));
    const QByteArray answer = slowBody.Receive(10000, "\r\n\r\n1");
    EXPECT_EQ(StatusOf(answer), 200) << answer.toStdString();
}

// Clients that send a head and then a body byte now and then, as many from each of two addresses as
// an address may hold, together as many as there are workers: a ping from a third address is still
// answered at once, and the trickling bodies run out of time however steadily they trickle.
TEST(StandinClients, TricklingBodiesFromTwoAddressesNeverHoldBackAThird)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start({ "--connections-per-address", "8", "--body-timeout", "3" }))
        << standin.Output().toStdString();
    const QByteArray head("POST /gate/vexgargate.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n\r\na");
    const QByteArray ping("GET /gate/ping.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Each first has a ping answered, so that a worker holds its connection, then starts its body.
    std::vector<std::unique_ptr<C_RawClient>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<C_RawClient>(standin.Port(), i % 2 ? "127.0.0.2" : "127.0.0.3"));
        ASSERT_TRUE(slow.back()->Connected());
        ASSERT_TRUE(slow.back()->Send(ping));
        ASSERT_TRUE(slow.back()->Receive(10000, "\r\n\r\n1").endsWith("\r\n\r\n1")) << standin.Output().toStdString();
        ASSERT_TRUE(slow.back()->Send(head));
    }
    std::atomic<bool> stop { false };
    std::thread trickle([&] {
        while (!stop) {
            for (const auto& client : slow)
                client->Send("a");
            QThread::msleep(250);
        }
    });
    qint64 slowest = 0;
    for (int i = 0; i < 5; ++i) {
        const qint64 ms = TimedPing(standin);
        slowest = ms < 0 ? 99999 : std::max(slowest, ms);
    }
    // Past their time every trickling body is cut off, though none was ever silent for long.
    const bool allCut = kvtest::WaitUntil(
        [&] {
            for (const auto& client : slow)
                if (!client->ClosedByPeer())
                    return false;
            return true;
        },
        20000);
    stop = true;
    trickle.join();
    EXPECT_LT(slowest, 1000) << standin.Output().toStdString();
    // The last ones of the two came in for older ones, and so did the third address.
    EXPECT_GE(standin.Output().count("worker reserve: closed the one silent"), 2) << standin.Output().toStdString();
    ::testing::Test::RecordProperty("slowest_ping_ms_beside_trickles", static_cast<int>(slowest));
    EXPECT_TRUE(allCut);
    EXPECT_GE(TimedPing(standin), 0);
}

TEST(StandinClients, ABodyTheGateWouldNotTakeIsRefusedOnItsLengthAlone)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start({ "--log-upload-max", "1000" })) << standin.Output().toStdString();
    const QByteArray multipart("Content-Type: multipart/form-data; boundary=b\r\n");
    const QByteArray form("Content-Type: application/x-www-form-urlencoded\r\n");
    struct s_Case {
        QByteArray head;
        int status;
    };
    const s_Case cases[] = {
        { "POST /gate/debug.php HTTP/1.1\r\nContent-Length: 1001\r\n" + multipart, 413 },
        { "POST /gate/debug.php HTTP/1.1\r\nContent-Length: 1001\r\nExpect: 100-continue\r\n" + multipart, 413 },
        { "POST /gate/debug.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + multipart, 411 },
        { "POST /gate/ping.php HTTP/1.1\r\nContent-Length: 1048577\r\n" + form, 413 },
        { "POST /gate/vexgargate.php HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n" + multipart, 413 },
        { "POST /gate/vexgargate.php HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n" + multipart, 400 },
        { "POST /gate/vexgargate.php HTTP/1.1\r\nContent-Length: -1\r\n" + multipart, 400 },
        { "POST /gate/vexgargate.php HTTP/1.1\r\nContent-Length: 12abc\r\n" + multipart, 400 },
        { "POST /gate/vexgargate.php HTTP/1.1\r\nContent-Length: 10\r\nContent-Length: 20\r\n" + multipart, 400 },
        { "POST /gate/vexgargate.php HTTP/1.1\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n" + multipart,
            400 },
    };
    for (const s_Case& test : cases) {
        SCOPED_TRACE(test.head.toStdString());
        C_RawClient client(standin.Port());
        QElapsedTimer timer;
        timer.start();
        // No byte of the body is sent: the answer cannot wait for it, nor for a time-out.
        ASSERT_TRUE(client.Send(test.head + "Host: 127.0.0.1\r\n\r\n"));
        const QByteArray answer = client.Receive(20000, "\r\n\r\n");
        EXPECT_EQ(StatusOf(answer), test.status) << answer.toStdString();
        EXPECT_FALSE(answer.contains("100 Continue"));
        EXPECT_TRUE(answer.contains("Connection: close"));
        client.Receive(5000);
        EXPECT_TRUE(client.ClosedByPeer());
        EXPECT_LT(timer.elapsed(), 5000);
    }

    // A body that gives no length is cut off once it passes what the gate takes.
    C_RawClient chunked(standin.Port());
    ASSERT_TRUE(chunked.Send(
        "POST /gate/ping.php HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n" + form + "\r\n"));
    const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
    for (int i = 0; i < 17 && !chunked.ClosedByPeer(); ++i)
        chunked.Send(chunk);
    const QByteArray cut = chunked.Receive(10000, "\r\n\r\n");
    EXPECT_EQ(StatusOf(cut), 413) << cut.toStdString();
    EXPECT_TRUE(cut.contains("Connection: close"));

    // A body the gate takes is still read, after leave to send it when the client asks.
    C_RawClient client(standin.Port());
    ASSERT_TRUE(client.Send("POST /gate/ping.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n"
                            "Content-Type: application/x-www-form-urlencoded\r\nExpect: 100-continue\r\n\r\n"));
    EXPECT_TRUE(client.Receive(5000, "\r\n\r\n").startsWith("HTTP/1.1 100 Continue"));
    ASSERT_TRUE(client.Send("x=1"));
    EXPECT_TRUE(client.Receive(5000, "\r\n\r\n1").endsWith("\r\n\r\n1"));
}

TEST(StandinClients, TheLogGateTakesOnlyItsSizePerRequestAndPerAddressAndHour)
{
    C_KVStandinLauncher standin;
    ASSERT_TRUE(standin.Start(
        { "--account", "ann@example.org:pa55", "--log-upload-max", "4000", "--log-upload-hourly", "10000" }))
        << standin.Output().toStdString();
    const s_Reply login = Post(standin.GateUrl("gate/vexgargate.php"),
        { { "ZORMIT", QByteArray("KV\x05\x03", 4) }, { "command", "LOGIN" }, { "param1", "ann@example.org" },
            { "param2", "pa55" } });
    const int at = login.headers.indexOf("VEXGARTICKET=");
    ASSERT_GE(at, 0) << login.headers.toStdString();
    const QByteArray ticket = login.headers.mid(at + 13, 40);
    const QString gate = standin.GateUrl("gate/debug.php?src=KVBACKUP");

    // Over the size of one request: refused, and nothing is taken from the hour.
    EXPECT_EQ(Post(gate, {}, 5000).status, 413);
    // About 2 700 bytes each with the form's framing: three fit in the hour, a fourth does not,
    // signed in or not. The budget is taken once also when the client waits for leave to send.
    for (bool expectContinue : { true, false, true }) {
        const s_Reply kept = Post(gate, {}, 2500, expectContinue);
        EXPECT_EQ(kept.status, 200);
        EXPECT_EQ(kept.body, QByteArray("1"));
    }
    for (const auto& fields : { std::vector<std::pair<QByteArray, QByteArray>> {},
             std::vector<std::pair<QByteArray, QByteArray>> { { "VEXGARTICKET", ticket } } }) {
        const s_Reply refused = Post(gate, fields, 2500);
        EXPECT_EQ(refused.status, 429);
        EXPECT_TRUE(refused.headers.contains("Retry-After: ")) << refused.headers.toStdString();
    }
    EXPECT_EQ(QDir(standin.DataDir() + "/debug").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
    // The rest of the service is not held to the log gate's budget.
    EXPECT_GE(TimedPing(standin), 0);
}

TEST(StandinClients, RefusesBadValuesOfItsLimits)
{
    for (const QStringList& arguments :
        { QStringList { "--read-timeout", "0" }, QStringList { "--connections-per-address", "5000" },
            QStringList { "--log-upload-max", "-1" }, QStringList { "--log-upload-hourly", "many" } }) {
        QProcess process;
        process.start(C_KVStandinLauncher::Program(), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().contains("usage: kvstandin"));
    }
}
