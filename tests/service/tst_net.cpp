// The transport against the real stand-in on loopback, closed ports and canned replies: request
// forms, sign-in cookies, status and libcurl outcomes, the load state, reply files, secrets in logs.
#include "service/C_KVInternetCheckConnexion.h"
#include "service/C_KVNet.h"
#include "service/KVServiceAccess.h"
#include "tests/service/ServiceTestKit.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/C_IDDravonix.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "tests/support/KVCannedHttpServer.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"
#include "tests/support/KVTestCentre.h"
#include "tests/support/KVTestLayers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <future>

using namespace kvtest;

namespace {
// A loopback port on which nothing listens.
int ClosedPort()
{
    int port = 0;
    {
        // The server lives just long enough to be given a port. Leaving the scope closes it, so a
        // connection to that port finds no listener.
        C_KVCannedHttpServer server("");
        port = server.Port();
    }
    return port;
}

QString WriteFile(const QString& path, int size, char fill = 'x')
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(size, fill));
    return path;
}
} // namespace

class NetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(kvtest::InstallCoreLayer());
        // Commands carry the process's format identity; the application sets it at start-up.
        SetDravonixID(15, 0);
        // Checkers made here start probe threads; their waits need not last real seconds.
        C_KVInternetCheckConnexion::m_probeSecondMs = 10;
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start()) << s_standin->Output().toStdString();
        ASSERT_TRUE(s_standin->AddAccount(kLogin, kPassword));
    }
    static void TearDownTestSuite()
    {
        delete s_standin;
        s_standin = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_standin->ClearFaults());
        C_KVNet::SetResultUtf8(true);
        C_KVNet::SetVexgarTicket(QString());
        C_KVNet::SetUserAgent(QStringLiteral("KVBackup/1.0 test"));
        C_KVNet::SetBandWidthUploadLimit(-1);
        C_KVNet::SetBandWidthDownloadLimit(-1);
        SetInternetCheckConnexion(&m_checker);
        SetServiceCommandSwitch(&m_switch);
        m_switch.AddReceive(&m_recorder, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id : { CMD_TOOL_NETWORK_STATUS, CMD_TOOL_NET_UPLOAD_PROGRESS, CMD_TOOL_NET_DOWNLOAD_PROGRESS })
            m_switch.RegisterCommandID(id, &m_recorder);
    }
    void TearDown() override
    {
        // Both globals point at members of this fixture, so they must be cleared before the
        // members are destroyed.
        SetServiceCommandSwitch(nullptr);
        SetInternetCheckConnexion(nullptr);
    }
    QString Main() const { return s_standin->GateUrl(QStringLiteral("gate/vexgargate.php")); }
    QString Ping() const { return s_standin->GateUrl(QStringLiteral("gate/ping.php")); }

    static C_KVStandinLauncher* s_standin;
    C_KVTestCentre m_centre;
    // Before the bus: its delivery thread has ended by the time a recorder goes.
    C_KVCommandRecorder m_recorder;
    C_KVCommandSwitch m_switch;
    C_KVInternetCheckConnexion m_checker;
    QTemporaryDir m_dir;
};
C_KVStandinLauncher* NetTest::s_standin = nullptr;

TEST_F(NetTest, GetWithoutFieldsSendsNoFormTicketOrExpect)
{
    // Set although it must not be sent: with null fields the request is a plain GET, and the
    // missing field lines below prove that the ticket stayed out.
    C_KVNet::SetVexgarTicket(QStringLiteral("T-123"));
    C_KVNet net;
    QString reply;
    EXPECT_EQ(net.RequestForm(0, Ping(), nullptr, nullptr, QString(), reply, QString(), false), KVNET_OK);
    EXPECT_EQ(reply, QStringLiteral("1"));
    const QStringList request = s_standin->LastRequest(QStringLiteral("ping"));
    EXPECT_TRUE(request.contains(QStringLiteral("method GET")));
    EXPECT_TRUE(Lines(request, QStringLiteral("field")).isEmpty());
    EXPECT_TRUE(Lines(request, QStringLiteral("header")).filter(QStringLiteral("Expect")).isEmpty());
    EXPECT_TRUE(request.contains(QStringLiteral("header User-Agent: KVBackup/1.0 test")));
}

TEST_F(NetTest, FormCarriesTicketDeviceThenFieldsByNameAndFileParts)
{
    C_KVNet::SetVexgarTicket(QStringLiteral("T-123"));
    // Larger than libcurl's threshold for asking 100-continue, so the empty Expect header matters.
    const QString big = WriteFile(m_dir.filePath(QStringLiteral("big.bin")), 3 << 20);
    const QString small = WriteFile(m_dir.filePath(QStringLiteral("small.txt")), 10);
    // A QMap is walked in key order, so the order written here does not matter: afile goes before
    // file, alpha before zeta.
    const QMap<QString, QString> files { { QStringLiteral("file"), big }, { QStringLiteral("afile"), small } };
    // curlHeaderRange is not sent as a form field. Its value becomes a request header instead,
    // Range:bytes=0-99 arriving as "Range: bytes=0-99".
    const QMap<QString, QString> fields { { QStringLiteral("zeta"), QStringLiteral("last") },
        { QStringLiteral("alpha"), QStringLiteral("été") },
        { QStringLiteral("curlHeaderRange"), QStringLiteral("Range:bytes=0-99") } };
    C_KVNet net;
    QString reply;
    net.RequestForm(0, Main(), &files, &fields, QString(), reply, QString(), false);
    const QStringList request = s_standin->LastRequest(QStringLiteral("main"));
    EXPECT_EQ(Lines(request, QStringLiteral("field")),
        (QStringList { "VEXGARTICKET=T-123", "VEXGARDEVICE=KVR83fbq29wmn5y1", "alpha=été", "zeta=last" }));
    EXPECT_EQ(Lines(request, QStringLiteral("file")),
        (QStringList { "afile small.txt 10", QStringLiteral("file big.bin %1").arg(3 << 20) }));
    EXPECT_TRUE(request.contains(QStringLiteral("header Range: bytes=0-99")));
    EXPECT_TRUE(Lines(request, QStringLiteral("header")).filter(QStringLiteral("Expect")).isEmpty());
}

TEST_F(NetTest, EmptyFieldsWithTicketStillSendTicketAndDevice)
{
    C_KVNet::SetVexgarTicket(QStringLiteral("T-9"));
    m_centre.SetCoreOption(QStringLiteral("VEXGAR_DEVICE"), QStringLiteral("DEVICE-FROM-OPTION"));
    // An empty map is not the same as a null pointer: it still asks for a form, which then holds
    // the ticket and the device alone. The device is read from the core option here, ahead of the
    // default.
    const QMap<QString, QString> fields;
    C_KVNet net;
    QString reply;
    net.RequestForm(0, Main(), nullptr, &fields, QString(), reply, QString(), false);
    EXPECT_EQ(Lines(s_standin->LastRequest(QStringLiteral("main")), QStringLiteral("field")),
        (QStringList { "VEXGARTICKET=T-9", "VEXGARDEVICE=DEVICE-FROM-OPTION" }));
}

TEST_F(NetTest, RangeWithoutAnyPartIsDropped)
{
    // SetUp left the ticket empty, so with the device empty too, the range is all that remains and
    // the form has no part. Such a request goes out as a plain GET, without the Range header.
    C_KVNet::SetVexgarDevice(QString());
    const QMap<QString, QString> fields { { QStringLiteral("curlHeaderRange"), QStringLiteral("Range:bytes=0-9") } };
    C_KVNet net;
    QString reply;
    net.RequestForm(0, Main(), nullptr, &fields, QString(), reply, QString(), false);
    const QStringList request = s_standin->LastRequest(QStringLiteral("main"));
    // Restored by hand, since the device is static and SetUp does not reset it.
    C_KVNet::SetVexgarDevice(QString::fromLatin1(C_KVNet::kDefaultDevice));
    EXPECT_TRUE(Lines(request, QStringLiteral("header")).filter(QStringLiteral("Range")).isEmpty());
    EXPECT_TRUE(request.contains(QStringLiteral("method GET")));
}

TEST_F(NetTest, RawBodyReplacesTheFormButKeepsTheHeaderLines)
{
    C_KVNet::SetVexgarTicket(QStringLiteral("T-1"));
    const QMap<QString, QString> fields { { QStringLiteral("curlHeaderRange"), QStringLiteral("Range:bytes=5-9") },
        { QStringLiteral("x"), QStringLiteral("y") } };
    C_KVNet net;
    QString reply;
    // A raw body is posted as it stands: x, the ticket and the device are not added as fields.
    // curlHeaderRange still counts, because it ends up as a header.
    net.RequestForm(0, s_standin->GateUrl(QStringLiteral("gate/download.php")), nullptr, &fields, QString(), reply,
        QStringLiteral("id=1&ticket=T-1"), false);
    const QStringList request = s_standin->LastRequest(QStringLiteral("download"));
    EXPECT_TRUE(request.contains(QStringLiteral("method POST")));
    EXPECT_TRUE(request.contains(QStringLiteral("body id=1&ticket=T-1")));
    EXPECT_TRUE(request.contains(QStringLiteral("header Range: bytes=5-9")));
    EXPECT_TRUE(Lines(request, QStringLiteral("field")).isEmpty());
}

TEST_F(NetTest, SignInTakesTheTicketFromCookiesInMemoryAndSendsNoTicket)
{
    // An old ticket is set so that the test can see it neither sent with the sign-in nor left in
    // place afterwards.
    C_KVNet::SetVexgarTicket(QStringLiteral("OLD"));
    ASSERT_EQ(SignIn(*s_standin), KVNET_OK);
    const QString ticket = C_KVNet::GetVexgarTicket();
    EXPECT_EQ(ticket.size(), 40);
    EXPECT_TRUE(C_KVNet::IsSessionActive());
    EXPECT_TRUE(Lines(s_standin->LastRequest(QStringLiteral("main")), QStringLiteral("field"))
                    .filter(QStringLiteral("VEXGARTICKET"))
                    .isEmpty());
    // No cookie jar is ever written.
    EXPECT_FALSE(QFile::exists(tmppath() + QStringLiteral("~pcookie.tmp")));

    C_KVNet::SetVexgarTicket(QStringLiteral("KEPT"));
    EXPECT_EQ(SignIn(*s_standin, kLogin, QStringLiteral("wrong")), KVNET_LOGIN_REFUSED);
    EXPECT_EQ(C_KVNet::GetVexgarTicket(), QStringLiteral("KEPT"));
}

TEST_F(NetTest, SecretsNeverReachTheLog)
{
    m_centre.SetDebugOption(QStringLiteral("LogHttpJson"), QStringLiteral("YES"));
    C_KVReportCapture capture;
    // Signed in while the capture runs, so the texts searched below cover the password being sent
    // and the ticket being received.
    ASSERT_EQ(SignIn(*s_standin), KVNET_OK);
    const QString ticket = C_KVNet::GetVexgarTicket();
    const QMap<QString, QString> fields = LegacyFields(QStringLiteral("NOPE"));
    C_KVNet net;
    QString reply;
    // The ticket is placed in the raw body too, where it is part of a longer text and not a field
    // of its own.
    net.RequestForm(0, Main(), nullptr, &fields, QString(), reply, QStringLiteral("id=3&ticket=") + ticket, false);
    const QString all = capture.Texts().join(QLatin1Char('\n'));
    EXPECT_FALSE(all.contains(kPassword));
    EXPECT_FALSE(all.contains(ticket));
    EXPECT_FALSE(all.contains(QLatin1String(C_KVNet::kDefaultDevice)));
    // These two texts must be found, or the checks above would also pass on an empty log. The
    // device is logged by name, with its value masked.
    EXPECT_TRUE(all.contains(QStringLiteral("\"gate\":\"vexgargate.php\"")));
    EXPECT_TRUE(all.contains(QStringLiteral("{\"VEXGARDEVICE\":\"****\"}")));
}

TEST_F(NetTest, StatusCodesAndFaultsMapToResults)
{
    struct Case {
        const char* name;
        QMap<QString, QString> fault;
        e_KVNetResult result;
        int retryAfter;
    };
    // A 503 alone is a plain HTTP error. With a retry time it becomes KVNET_SERVICE_BUSY, and the
    // 120 seconds can be read from GetRetryAfter. Codes 510 and 302 count as success.
    const Case cases[] = {
        { "404", { { "status", "404" } }, KVNET_NOT_FOUND, 0 },
        { "400", { { "status", "400" } }, KVNET_HTTP_ERROR, 0 },
        { "500", { { "status", "500" } }, KVNET_HTTP_ERROR, 0 },
        { "503", { { "status", "503" } }, KVNET_HTTP_ERROR, 0 },
        { "503 retry", { { "status", "503" }, { "retry_after", "120" } }, KVNET_SERVICE_BUSY, 120 },
        { "510 is no error", { { "status", "510" } }, KVNET_OK, 0 },
        { "302 is no error", { { "status", "302" }, { "body", "moved" } }, KVNET_OK, 0 },
        { "dropped body", { { "drop", "1" } }, KVNET_FAILURE, 0 },
    };
    for (const Case& c : cases) {
        QMap<QString, QString> fault = c.fault;
        fault.insert(QStringLiteral("count"), QStringLiteral("1"));
        ASSERT_TRUE(s_standin->SetFault(QStringLiteral("ping"), fault)) << c.name;
        C_KVNet net;
        QString reply;
        EXPECT_EQ(net.RequestForm(0, Ping(), nullptr, nullptr, QString(), reply, QString(), false), c.result) << c.name;
        EXPECT_EQ(net.GetRetryAfter(), c.retryAfter) << c.name;
    }
    // An HTTP error makes the service unusable until a probe says otherwise.
    EXPECT_TRUE(m_recorder.WaitFor(CMD_TOOL_NETWORK_STATUS, 1, 5000));
    // The value is 3 for an HTTP error. Just the first announcement is checked, because a probe
    // may change the status later.
    EXPECT_EQ(m_recorder.Received(CMD_TOOL_NETWORK_STATUS).first().numbers.value(0), 3u);
}

TEST_F(NetTest, LibcurlOutcomesMapToResults)
{
    struct Case {
        QString url;
        e_KVNetResult result;
    };
    // None of these cases reaches a service: a URL without a host and an unclosed IPv6 bracket are
    // bad URLs, a port with no listener gives no connection, and an unknown scheme falls to the
    // general failure.
    const Case cases[] = {
        { QStringLiteral("http://"), KVNET_BAD_URL },
        { QStringLiteral("http://127.0.0.1:%1/gate/ping.php").arg(ClosedPort()), KVNET_NO_CONNECTION },
        { QStringLiteral("gopherx://127.0.0.1/"), KVNET_FAILURE },
        { QStringLiteral("http://[::1/gate/ping.php"), KVNET_BAD_URL },
    };
    for (const Case& c : cases) {
        C_KVNet net;
        QString reply;
        EXPECT_EQ(net.RequestForm(0, c.url, nullptr, nullptr, QString(), reply, QString(), false), c.result)
            << c.url.toStdString();
    }
}

TEST_F(NetTest, StatusIsJudgedByTheCodeWhateverTheStatusLine)
{
    struct Case {
        const char* reply;
        e_KVNetResult result;
        int status;
    };
    // The replies are raw bytes, to control the status line. A 503 has further readings: the
    // phrase "Obsolete Version" gives KVNET_OBSOLETE_VERSION, and a retry-after header, here in
    // lower case, gives KVNET_SERVICE_BUSY. In the fourth case the interim 100 is passed over and
    // the 500 after it counts. A status of 0 marks the empty reply, where no announcement is
    // checked.
    const Case cases[] = {
        { "HTTP/1.1 503 Obsolete Version\r\nContent-Length: 0\r\n\r\n", KVNET_OBSOLETE_VERSION, 4 },
        { "HTTP/1.0 404 Not Found\r\nContent-Length: 2\r\n\r\nno", KVNET_NOT_FOUND, 3 },
        { "HTTP/1.0 503 Service Unavailable\r\nretry-after: 7\r\nContent-Length: 0\r\n\r\n", KVNET_SERVICE_BUSY, 3 },
        { "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
            KVNET_HTTP_ERROR, 3 },
        { "", KVNET_FAILURE, 0 },
    };
    for (const Case& c : cases) {
        // Without this, the announcements of earlier cases would be taken for this one's.
        m_recorder.Clear();
        C_KVInternetCheckConnexion checker;
        SetInternetCheckConnexion(&checker);
        C_KVCannedHttpServer server(c.reply);
        C_KVNet net;
        QString reply;
        EXPECT_EQ(net.RequestForm(0, QStringLiteral("http://127.0.0.1:%1/gate/ping.php").arg(server.Port()), nullptr,
                      nullptr, QString(), reply, QString(), false),
            c.result)
            << c.reply;
        // The probe thread may move the status on at once: the first announcement is the reply's.
        // An obsolete version is an HTTP error first, then the refusal, perhaps with a probe between.
        if (c.status != 0) {
            // Each pass waits up to a second for one command more than it has seen, then builds
            // the list anew from the recorder. For the obsolete version it may hold 3 after the
            // first pass, then 3 and 4, which ends the loop; 20 seconds is the limit.
            QVector<uint64_t> announced;
            QDeadlineTimer deadline(20000);
            while (!announced.contains(uint64_t(c.status)) && !deadline.hasExpired()) {
                m_recorder.WaitFor(CMD_TOOL_NETWORK_STATUS, announced.size() + 1, 1000);
                announced.clear();
                for (const auto& command : m_recorder.Received(CMD_TOOL_NETWORK_STATUS))
                    announced << command.numbers.value(0);
            }
            ASSERT_FALSE(announced.isEmpty()) << c.reply;
            EXPECT_EQ(announced.first(), 3u) << c.reply;
            EXPECT_TRUE(announced.contains(uint64_t(c.status))) << c.reply;
        }
        // The checker is a local of this loop and must be unhooked before it is destroyed.
        SetInternetCheckConnexion(nullptr);
    }
}

TEST_F(NetTest, LoadStateComesFromTheReplyHeader)
{
    struct Case {
        QByteArray header;
        bool known;
        int state;
    };
    const Case cases[] = {
        { "Morvex-status: 3", true, 3 },
        { "Morvex-status: x", false, 0 },
        { "X-Other: 1", false, 0 },
    };
    for (const Case& c : cases) {
        // The load is static and kept between requests. If it were not cleared, the 3 of the first
        // case would make the next two look known.
        C_KVNet::SetLoad(QDateTime(), 0);
        C_KVCannedHttpServer server("HTTP/1.1 200 OK\r\n" + c.header + "\r\nContent-Length: 1\r\n\r\n1");
        C_KVNet net;
        QString reply;
        ASSERT_EQ(net.RequestForm(0, QStringLiteral("http://127.0.0.1:%1/gate/ping.php").arg(server.Port()), nullptr,
                      nullptr, QString(), reply, QString(), false),
            KVNET_OK);
        QDateTime at;
        int state = -1;
        EXPECT_EQ(C_KVNet::GetLoad(at, state), c.known) << c.header.constData();
        if (c.known) {
            EXPECT_EQ(state, c.state);
            EXPECT_LE(at.secsTo(QDateTime::currentDateTime()), 5);
        }
    }
    // The stand-in sends its own load state with every reply.
    ASSERT_TRUE(s_standin->Control({ { "action", "load" }, { "value", "7" } }));
    C_KVNet net;
    QString reply;
    QStringList headers;
    ASSERT_EQ(net.RequestForm(0, Ping(), nullptr, nullptr, QString(), reply, QString(), false, &headers), KVNET_OK);
    ASSERT_TRUE(s_standin->Control({ { "action", "load" }, { "value", "1" } }));
    QDateTime at;
    int state = 0;
    ASSERT_TRUE(C_KVNet::GetLoad(at, state));
    EXPECT_EQ(state, 7);
    EXPECT_TRUE(headers.first().startsWith(QStringLiteral("HTTP/1.1 200")));
    EXPECT_TRUE(headers.first().endsWith(QStringLiteral("\r\n")));
}

TEST_F(NetTest, ReplyIntoAFileAndAFileThatCannotBeOpened)
{
    ASSERT_EQ(SignIn(*s_standin), KVNET_OK);
    const QString source = WriteFile(m_dir.filePath(QStringLiteral("put.bin")), 300000, 'p');
    QMap<QString, QString> fields = LegacyFields(QStringLiteral("PUT"));
    fields.insert(QStringLiteral("param1"), QStringLiteral("/docs/"));
    fields.insert(QStringLiteral("param2"), QStringLiteral("put.bin"));
    fields.insert(QStringLiteral("option1"), QStringLiteral("O"));
    const QMap<QString, QString> files { { QStringLiteral("file"), source } };
    C_KVNet put;
    QString line;
    ASSERT_EQ(put.RequestForm(0, Main(), &files, &fields, QString(), line, QString(), false), KVNET_OK);
    // Before protocol version 4 the service answers the stored name.
    EXPECT_EQ(line, QStringLiteral("put.bin"));

    QMap<QString, QString> get = LegacyFields(QStringLiteral("GET"));
    get.insert(QStringLiteral("param1"), QStringLiteral("/docs/"));
    get.insert(QStringLiteral("param2"), QStringLiteral("put.bin"));
    const QString target = m_dir.filePath(QStringLiteral("got.bin"));
    // The target already holds 5 other bytes, so the comparison below also shows that the download
    // replaces a file's content and does not append to it.
    WriteFile(target, 5);
    C_KVNet net;
    QByteArray reply;
    ASSERT_EQ(net.RequestForm(0, Main(), nullptr, &get, target, reply, QString(), false), KVNET_OK);
    // With a target path the body goes to the file, and the reply stays empty.
    EXPECT_TRUE(reply.isEmpty());
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray(300000, 'p'));

    // The parent directory does not exist, so the target cannot be opened. That is reported as a
    // local error, apart from the network results.
    EXPECT_EQ(net.RequestForm(
                  0, Main(), nullptr, &get, m_dir.filePath(QStringLiteral("no/such/dir/f")), reply, QString(), false),
        KVNET_LOCAL_FILE_ERROR);
}

TEST_F(NetTest, ABusyObjectCancelsTheRunningRequestAndRefusesTheSecond)
{
    // The stall of 4000 ms is for one request: the first is held, and the second can be answered
    // normally if it gets through.
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("ping"), { { "stall_ms", "4000" }, { "count", "1" } }));
    C_KVNet net;
    net.m_progress = true;
    const QString target = m_dir.filePath(QStringLiteral("stalled"));
    // The first request runs on its own thread and uses net and target by reference. Both must
    // outlive it, which first.get() ensures by waiting for its end.
    auto first = std::async(std::launch::async, [&] {
        QByteArray reply;
        return net.RequestForm(1, Ping(), nullptr, nullptr, target, reply, QString(), false);
    });
    // Wait until the stand-in holds the first request.
    for (int i = 0; i < 200 && s_standin->LastRequest(QStringLiteral("ping")).isEmpty(); ++i)
        QThread::msleep(10);
    QElapsedTimer timer;
    timer.start();
    QString reply;
    // Using the same object again is what cancels the first request; nothing else in the test
    // does.
    const e_KVNetResult second = net.RequestForm(2, Ping(), nullptr, nullptr, QString(), reply, QString(), false);
    EXPECT_EQ(first.get(), KVNET_CANCELLED);
    // Either the cancelled request let go within the second, or the second request was refused.
    EXPECT_TRUE(second == KVNET_OK || second == KVNET_TRANSPORT_BUSY);
    // Less than the 4000 ms stall, so the first request was broken off and not waited out.
    EXPECT_LT(timer.elapsed(), 3500);
}

TEST_F(NetTest, TextRepliesAreDecodedAsUtf8OrLatin1)
{
    // The two bytes are one character in UTF-8, é, but two in Latin-1, so the decoded text shows
    // which was used.
    C_KVCannedHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n\xC3\xA9");
    const QString url = QStringLiteral("http://127.0.0.1:%1/gate/ping.php").arg(server.Port());
    C_KVNet net;
    QString reply;
    ASSERT_EQ(net.RequestForm(0, url, nullptr, nullptr, QString(), reply, QString(), false), KVNET_OK);
    EXPECT_EQ(reply, QStringLiteral("é"));
    C_KVNet::SetResultUtf8(false);
    ASSERT_EQ(net.RequestForm(0, url, nullptr, nullptr, QString(), reply, QString(), false), KVNET_OK);
    EXPECT_EQ(reply, QString::fromLatin1("\xC3\xA9"));
}
