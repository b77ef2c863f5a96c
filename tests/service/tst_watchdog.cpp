// The version gate against the stand-in's version gate: the reply grammar, the page opened (web
// addresses only), the answer chosen by user agent, and failing open.
#include "service/C_KVNet.h"
#include "service/C_KVWatchDog.h"
#include "service/I_KVUrlLauncher.h"

#include "tests/support/KVCannedHttpServer.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVStandinLauncher.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {
class C_RecordingLauncher : public I_KVUrlLauncher
{
public:
    bool Launch(const QString& url) override
    {
        opened << url;
        return true;
    }
    QStringList opened;
};
} // namespace

class WatchDogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The rule for version 0.9 is given once at start, so it holds for the whole suite and a
        // test picks it by changing only the user agent.
        s_standin = new C_KVStandinLauncher;
        ASSERT_TRUE(s_standin->Start(
            { QStringLiteral("--wardex-rule"), QStringLiteral("KVBackup/0.9=FOR|https://upgrade.example/") }))
            << s_standin->Output().toStdString();
    }
    static void TearDownTestSuite() { delete s_standin; }
    void SetUp() override
    {
        C_KVWatchDog::SetUrlLauncher(&m_launcher);
        // Version 1.0 does not fit the 0.9 rule, so by default a test gets the answer last set
        // through Control.
        C_KVNet::SetUserAgent(QStringLiteral("KVBackup/1.0"));
    }
    void TearDown() override
    {
        // The launcher is a member of the test object, which is destroyed after each test, so the
        // static pointer to it must be cleared first.
        C_KVWatchDog::SetUrlLauncher(nullptr);
        s_standin->Control({ { "action", "wardex" }, { "answer", "CUR" } });
    }
    QString Gate() const { return s_standin->GateUrl(QStringLiteral("gate/checkme.php")); }

    static C_KVStandinLauncher* s_standin;
    C_RecordingLauncher m_launcher;
};
C_KVStandinLauncher* WatchDogTest::s_standin = nullptr;

TEST_F(WatchDogTest, RepliesDecideWhetherTheApplicationRunsAndWhatOpens)
{
    const struct {
        QString reply;
        bool runs;
        QStringList opened;
        QString logged;
    } cases[] = {
        { "CUR", true, {}, "Wardex : current version. OK" },
        { "CUR\r\n", true, {}, "Wardex : current version. OK" },
        { "CUR\n", true, {}, "Wardex : current version. OK" },
        { "cur", true, {}, "Wardex : unknow result : cur" },
        { " CUR", true, {}, "Wardex : unknow result :  CUR" },
        { "MSG|http://news.example/v1", true, { "http://news.example/v1" }, "Wardex :  version need a message." },
        { "FOR|", false, {}, "Wardex : version forbiden !!" },
        { "FOR|https://a.example/x|https://b.example/y", false, { "https://a.example/x" }, "forbiden" },
        { "FOR|https://a.example/x||y", false, { "https://a.example/x|y" }, "forbiden" },
        // Only web pages are opened, whatever the service names.
        { "FOR|file:///etc/passwd", false, {}, "forbiden" },
        { "MSG|javascript:alert(1)", true, {}, "need a message" },
        { "MSG|/usr/bin/xterm", true, {}, "need a message" },
        { "", true, {}, "Wardex : unknow result : " },
    };
    for (const auto& c : cases) {
        m_launcher.opened.clear();
        ASSERT_TRUE(s_standin->Control({ { "action", "wardex" }, { "answer", c.reply } }));
        // A new capture for each case keeps a line logged by an earlier case from satisfying this
        // one, as several cases expect the same text.
        C_KVReportCapture capture;
        EXPECT_EQ(C_KVWatchDog::CheckApplicationCanRun(Gate()), c.runs) << c.reply.toStdString();
        EXPECT_EQ(m_launcher.opened, c.opened) << c.reply.toStdString();
        EXPECT_TRUE(capture.Contains(c.logged)) << c.reply.toStdString();
    }
}

TEST_F(WatchDogTest, TheAnswerFollowsTheClientVersionInTheUserAgent)
{
    // The agent carries a platform suffix that the rule lacks, so the version must be matched
    // within a longer text.
    C_KVNet::SetUserAgent(QStringLiteral("KVBackup/0.9 (X11; Linux)"));
    EXPECT_FALSE(C_KVWatchDog::CheckApplicationCanRun(Gate()));
    EXPECT_EQ(m_launcher.opened, QStringList { "https://upgrade.example/" });
    C_KVNet::SetUserAgent(QStringLiteral("KVBackup/1.0 (X11; Linux)"));
    EXPECT_TRUE(C_KVWatchDog::CheckApplicationCanRun(Gate()));
}

TEST_F(WatchDogTest, FailsOpenOnBadUrlsAndTransportErrors)
{
    ASSERT_TRUE(s_standin->ClearFaults());
    C_KVReportCapture capture;
    // Nine characters: refused as invalid without a request; ten go to the gate.
    const QString nine = QStringLiteral("http://ab");
    EXPECT_TRUE(C_KVWatchDog::CheckApplicationCanRun(nine));
    EXPECT_TRUE(capture.Contains(QStringLiteral("   -Error-Wardex : Invalid url http://ab")));
    EXPECT_TRUE(s_standin->LastRequest(QStringLiteral("version")).isEmpty());

    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("version"), { { "status", "500" }, { "count", "1" } }));
    EXPECT_TRUE(C_KVWatchDog::CheckApplicationCanRun(Gate()));
    EXPECT_TRUE(capture.Contains(QStringLiteral("   -Error-Wardex : network error")));

    int port = 0;
    {
        // The server is destroyed at the end of this block, which leaves a port number with no
        // server of the test behind it, so the request fails to connect.
        C_KVCannedHttpServer gone("");
        port = gone.Port();
    }
    EXPECT_TRUE(C_KVWatchDog::CheckApplicationCanRun(QStringLiteral("http://127.0.0.1:%1/gate/checkme.php").arg(port)));
    EXPECT_TRUE(m_launcher.opened.isEmpty());
}
