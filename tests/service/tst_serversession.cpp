// The server session against the stand-in: a lost session renewed by exactly one re-login and one
// repeat, the 503 retries with their counts, waits and notices, the service clock offset and the
// protocol settings taken from the core options.
#include "tests/service/ServerTestKit.h"

#include "foundation/C_KVFLU.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using kvtest::ServerFixture;

namespace {
class ServerSession : public ServerFixture
{
protected:
    // A failed ASSERT leaves only this helper, so the calling test would go on without a session.
    void SignedIn(C_KVServer& server)
    {
        C_KVDataLoginInfo record = Record(m_login);
        ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    }
    // Names neither status nor body: set for the login, it lets the re-login be answered normally
    // while a fault on the main gate is armed. The count of -1 keeps it in force without limit.
    QMap<QString, QString> Passthrough() { return { { "count", "-1" } }; }
};
} // namespace

TEST_F(ServerSession, ExpiredSessionIsRenewedOnceAndTheRequestRepeated)
{
    C_KVServer server;
    SignedIn(server);
    // Counted after the first sign-in, so the differences below are re-logins alone.
    const int logins = Requests(QStringLiteral("LOGIN"));
    ASSERT_TRUE(s_standin->Control({ { "action", "expire" }, { "login", m_login } }));
    QList<QString> keys, values;
    QList<e_KVNetResult> results;
    EXPECT_EQ(server.Req_GETCONF(keys, values, results), KVNET_OK);
    // One post refused for the expired session and its repeat after the re-login.
    EXPECT_EQ(Requests(QStringLiteral("VIEWCONFIGURATION")), 2);
    EXPECT_EQ(Requests(QStringLiteral("LOGIN")), logins + 1);

    // The legacy form the same way: the repeat meets the service's own answer for a missing item.
    ASSERT_TRUE(s_standin->Control({ { "action", "expire" }, { "login", m_login } }));
    QString reply;
    EXPECT_EQ(server.Req_Http(0, { "GET", "/Docs/", "none.txt" }, QString(), QString(), reply, 0, true, false),
        KVNET_ITEM_MISSING);
    EXPECT_EQ(Requests(QStringLiteral("LOGIN")), logins + 2);
    // Pending notices must arrive before they are counted; two expiries give two.
    Settle();
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_SESSION_EXPIRED), 2);
}

TEST_F(ServerSession, ASecondLossIsReturnedUnchanged)
{
    C_KVServer server;
    SignedIn(server);
    const int logins = Requests(QStringLiteral("LOGIN"));
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("login"), Passthrough()));
    // With a count of -1 the repeat loses its session as well, although the re-login in between
    // succeeds. There is no third post, and the caller gets the loss as the result.
    ASSERT_TRUE(s_standin->SetFault(
        QStringLiteral("main"), { { "status", "200" }, { "body", "ERROR:KVVDP1:E29:lost" }, { "count", "-1" } }));
    quint32 points = 0, used = 0;
    quint64 quota = 0, space = 0;
    bool unlimited = false;
    QList<C_KVDataBackupInfo*> sets;
    EXPECT_EQ(server.Req_LIST_BACKUPS(points, used, quota, space, unlimited, sets), KVNET_SESSION_LOST);
    EXPECT_EQ(Requests(QStringLiteral("LSMYBACKUPS")), 2);
    EXPECT_EQ(Requests(QStringLiteral("LOGIN")), logins + 1);
}

TEST_F(ServerSession, ReplyFileKeepsItsFirstLineWithoutTheIdentityOnTheRepeat)
{
    C_KVServer server;
    SignedIn(server);
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("login"), Passthrough()));
    // Used up by the first post. The login entry covers the re-login, which leaves the one-time
    // "any" fault below for the repeat.
    ASSERT_TRUE(s_standin->SetFault(
        QStringLiteral("main"), { { "status", "200" }, { "body", "ERROR:KVVDP1:E29:lost" }, { "count", "1" } }));
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("any"),
        { { "status", "200" }, { "body", QString("KV") + QChar(5) + QChar(3) + "1\nrest\n" }, { "count", "1" } }));
    QTemporaryDir dir;
    const QString file = dir.filePath("reply");
    QString reply;
    EXPECT_EQ(server.Req_Http(0, { "MKDIR", "/a/" }, file, QString(), reply, 0, true, false), KVNET_OK);
    // The four identity characters, KV and the codes 5 and 3, are cut off, and the second line of
    // the body is not handed over.
    EXPECT_EQ(reply, QStringLiteral("1\n"));
}

TEST_F(ServerSession, BusyServiceIsAskedUpToTheLimit)
{
    C_KVServer server;
    SignedIn(server);
    C_KVServer::SetMaxRetryOn503(2);
    // A zero retry_after keeps the test short, and the unlimited count makes the 503 outlast the
    // limit of 2.
    ASSERT_TRUE(s_standin->SetFault(
        QStringLiteral("main"), { { "status", "503" }, { "retry_after", "0" }, { "count", "-1" } }));
    int state = 0;
    EXPECT_EQ(server.Req_GETLOAD(&state), KVNET_RETRIES_EXHAUSTED);
    EXPECT_EQ(Requests(QStringLiteral("GETLOAD")), 3) << "the first post and two retries";

    ASSERT_TRUE(s_standin->ClearFaults());
    server.SetReceive(&m_recorder);
    ASSERT_TRUE(
        s_standin->SetFault(QStringLiteral("main"), { { "status", "503" }, { "retry_after", "1" }, { "count", "1" } }));
    EXPECT_EQ(server.Req_GETLOAD(&state), KVNET_OK);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_RETRY_WAIT_BEGIN), 0) << "a short wait is not announced";
    // The end notice comes even when no beginning was announced, so a receiver cannot rely on
    // pairs.
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_RETRY_WAIT_END), 1);
}

TEST_F(ServerSession, CancelEndsALongRetryWait)
{
    C_KVServer server;
    SignedIn(server);
    server.SetReceive(&m_recorder);
    ASSERT_TRUE(s_standin->SetFault(
        QStringLiteral("main"), { { "status", "503" }, { "retry_after", "30" }, { "count", "1" } }));
    // Written by the request thread and read only after join, so it needs no lock.
    e_KVNetResult result = KVNET_OK;
    std::thread request([&] {
        int state = 0;
        result = server.Req_GETLOAD(&state);
    });
    // The notice shows that the request is inside its 30-second wait; cancelling earlier could
    // catch it while still posting.
    EXPECT_TRUE(m_recorder.WaitFor(CMD_TOOL_RETRY_WAIT_BEGIN, 1, 20000));
    server.Cancel_old(0);
    request.join();
    EXPECT_EQ(result, KVNET_CANCELLED);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_RETRY_WAIT_END), 1);
}

TEST_F(ServerSession, SignInWaitsAtMostItsCapUnlessAllRequestsWaitInFull)
{
    C_KVServer::EnableWaitOnRetryForAllReq(false);
    C_KVServer server;
    server.SetReceive(&m_recorder);
    ASSERT_TRUE(s_standin->SetFault(
        QStringLiteral("login"), { { "status", "503" }, { "retry_after", "30" }, { "count", "1" } }));
    C_KVDataLoginInfo record = Record(m_login);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    // Half of the 30 seconds the service asks for, so only a shortened wait passes.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_RETRY_WAIT_BEGIN), 0);
    EXPECT_EQ(m_recorder.Count(CMD_TOOL_RETRY_WAIT_END), 1);
}

TEST_F(ServerSession, ServiceClockOffsetIsStoredAndApplied)
{
    // The text drops the milliseconds, so up to a second of the 90 is lost and the stored offset
    // may be 89.
    SetServerTime(QDateTime::currentDateTime().addSecs(90).toString("yyyy-MM-dd hh:mm:ss"));
    const qint64 delta = m_centre.GetConfValue("delta_server_time").toLongLong();
    EXPECT_GE(delta, 89);
    EXPECT_LE(delta, 90);
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(GetServerTime()), delta, 1);
    // A value that is not a number counts as no offset.
    m_centre.SetConfValue("delta_server_time", "none", 3);
    EXPECT_NEAR(QDateTime::currentDateTime().secsTo(GetServerTime()), 0, 1);
}

TEST_F(ServerSession, ProtocolSettingsComeFromTheCoreOptions)
{
    struct Case {
        QString protocol;
        QString retries;
        int defaultVersion;
        short maxRetry;
    };
    // Protocol 5 and an empty option both fall back to version 6, while 8 is taken as given. Retry
    // values of -1 and 600 both end at 512, and 3 is kept.
    for (const Case& c : { Case { "5", "-1", 6, 512 }, Case { "8", "3", 8, 3 }, Case { "", "600", 6, 512 } }) {
        // Drops the versions left by the previous case, so that ConfigureHttp alone decides the
        // outcome.
        C_KVServer::ClearSessionVersions();
        m_centre.SetCoreOption("KVVAULTPROTOCOL_KV5", c.protocol);
        m_centre.SetCoreOption("MAX_RETRY_ON503", c.retries);
        ConfigureHttp();
        // The versions of init and LOGIN stay at 1 and 3 whatever the protocol option says; other
        // commands take the default.
        EXPECT_EQ(C_KVServer::GetSessionVersion("init"), 1);
        EXPECT_EQ(C_KVServer::GetSessionVersion("LOGIN"), 3);
        EXPECT_EQ(C_KVServer::GetSessionVersion("anything"), c.defaultVersion);
        EXPECT_EQ(C_KVFLU::m_version.load(), c.defaultVersion);
        EXPECT_EQ(C_KVServer::GetMaxRetryOn503(), c.maxRetry);
    }
}

TEST_F(ServerSession, SessionsEndWhenTheirLifetimeIsOver)
{
    // Long enough that a sign-in and the request after it fit in one lifetime on a loaded machine.
    C_KVStandinLauncher shortLived;
    ASSERT_TRUE(shortLived.Start({ "--session-ttl", "3", "--account", m_login + ":pass-word1" }))
        << shortLived.Output().toStdString();
    C_KVServerUrls urls(shortLived.BaseUrl());
    SetServiceUrls(&urls);
    C_KVServer server;
    SignedIn(server);
    QMap<QString, QString> fields { { "ZORMIT", QString("KV") + QChar(5) + QChar(8) + "command=GETLOAD#;" } };
    QDeadlineTimer deadline(30000);
    QString reply;
    do {
        // Posts through C_KVNet directly, since C_KVServer would renew the session and hide the
        // loss being waited for.
        C_KVNet net;
        ASSERT_EQ(
            net.RequestForm(0, urls.GetUrl(KVGATE_VEXGARGATE), nullptr, &fields, QString(), reply, QString(), false),
            KVNET_OK);
        if (C_KVServer::IsResultError(reply) == KVNET_SESSION_LOST)
            break;
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    // Also fails when the loop ended by its deadline and not by a lost session.
    EXPECT_EQ(C_KVServer::IsResultError(reply), KVNET_SESSION_LOST);
    int state = 0;
    EXPECT_EQ(server.Req_GETLOAD(&state), KVNET_OK) << "renewed by a re-login";
    // The list used so far is a local of this test, so the fixture's own is put back before it
    // goes.
    SetServiceUrls(&m_urls);
}
