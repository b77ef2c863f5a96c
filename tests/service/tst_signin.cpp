// Sign-in against the stand-in: the legacy and FLU forms and their replies, single sign-on with its
// pending phase, automatic sign-in, the external hook, the start-login-error notice, one sign-in at
// a time, and nothing of an old account serving a new one.
#include "service/C_KVDeepwynResult.h"
#include "service/I_KVExternalLogin.h"
#include "service/KVServiceLayer.h"
#include "tests/service/ServerTestKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTestLayers.h"

#include "core/KVCentreHooks.h"
#include "foundation/C_KVFLU.h"

#include <QElapsedTimer>

#include <thread>

using kvtest::ServerFixture;

namespace {
// Runs the sign-in paths of C_KVServer and checks the result, the ticket held by C_KVNet, the form
// that was posted and the notices that followed. Ticket, signed-in record and file key are reached
// through static functions, so one server object sees what another one's sign-in left behind.
// Faults are armed right before the sign-in they are meant for, and Settle comes before recorded
// commands are read. The tests with two threads stall the first sign-in, so that the second is
// sure to meet it in progress.
class SignIn : public ServerFixture
{
};

// Stands in for an external sign-in and reports success at once. The reply handed out is its own
// member, so the caller must not delete it and the object has to outlive the sign-in.
class C_FixedLogin : public I_KVExternalLogin
{
public:
    e_KVNetResult Login(C_KVDataLoginInfo*, C_KVDeepwynResult*& reply) override
    {
        reply = &m_reply;
        return KVNET_OK;
    }
    C_KVDeepwynResult m_reply;
};

// Waits until the main gate is holding a sign-in request (the stand-in records it before it stalls).
bool WaitForStalledLogin(C_KVStandinLauncher& standin)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Compares whole entries, so only the legacy form is found: the FLU form carries its
        // command inside ZORMIT, and LOGIN_BY_SSO is a different entry.
        if (standin.LastRequest(QStringLiteral("main")).contains(QStringLiteral("field command=LOGIN")))
            return true;
        QThread::msleep(10);
    }
    return false;
}
} // namespace

TEST_F(SignIn, LegacyRepliesMapToResultsAndNotices)
{
    C_KVServer server;
    C_KVDataLoginInfo good = Record(m_login);
    ASSERT_EQ(server.Req_LOGIN(&good), KVNET_OK);
    EXPECT_TRUE(C_KVNet::IsSessionActive());
    EXPECT_TRUE(C_KVServer::IsSignedIn());
    const QStringList posted = s_standin->LastRequest(QStringLiteral("main"));
    // The legacy form ends its identity with code 3 and sends command and parameters as separate
    // fields; the FLU form has 8 there and puts everything into ZORMIT.
    EXPECT_TRUE(posted.contains(QStringLiteral("field ZORMIT=KV\\x05\\x03")));
    EXPECT_TRUE(posted.contains(QStringLiteral("field command=LOGIN")));
    EXPECT_TRUE(posted.contains(QStringLiteral("field param1=") + m_login));
    EXPECT_TRUE(posted.contains(QStringLiteral("field param2=pass-word1")));
    EXPECT_TRUE(posted.filter(QStringLiteral("field init=")).isEmpty()) << "a sign-in carries no init";
    EXPECT_TRUE(posted.filter(QStringLiteral("VEXGARTICKET")).isEmpty());

    C_KVDataLoginInfo bad = Record(m_login, QStringLiteral("wrong"));
    EXPECT_EQ(server.Req_LOGIN(&bad), KVNET_LOGIN_REFUSED);
    EXPECT_FALSE(C_KVNet::IsSessionActive()) << "a failed sign-in drops the ticket";
    EXPECT_EQ(m_centre.GetConfValue(QStringLiteral("START_LOGIN_ERROR")), QStringLiteral("1"));

    // An answer of 2 is a general failure, unlike the refusal that a wrong password brings.
    ASSERT_TRUE(
        s_standin->SetFault(QStringLiteral("login"), { { "status", "200" }, { "body", "2" }, { "count", "1" } }));
    EXPECT_EQ(server.Req_LOGIN(&good), KVNET_FAILURE);
    // Status 200 with an empty body still counts as an HTTP error.
    ASSERT_TRUE(
        s_standin->SetFault(QStringLiteral("login"), { { "status", "200" }, { "body", "" }, { "count", "1" } }));
    EXPECT_EQ(server.Req_LOGIN(&good), KVNET_HTTP_ERROR);
    Settle();
    // The probe thread may already have moved the status on: what counts is that the error was told.
    EXPECT_TRUE(Values(CMD_TOOL_NETWORK_STATUS).contains(KVCHECK_HTTP_ERROR));
    // The unclassified failure raises the notice only because the service answered at that time.
    EXPECT_EQ(Values(CMD_TOOL_START_LOGIN_ERROR), (QVector<uint64_t> { 17, 1 }));
}

TEST_F(SignIn, FluFormCarriesOptionsAndTakesTheSessionOfItsReply)
{
    // Version 6 for LOGIN selects the FLU form.
    C_KVServer::SetSessionVersion(6, QStringLiteral("LOGIN"));
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login, QStringLiteral("pass-word1"), QStringLiteral("Docs"));
    record.SetDomain(QStringLiteral("corp"));
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    // Each name and value follows its own length, as in 8|password|10|pass-word1, which is why the
    // login's size is filled in as well. The third argument of Record travels as backup_name and
    // the domain as ringname.
    const QString expected
        = QStringLiteral("KV\\x05\\x08command=LOGIN#parameters=4|user|%1|%2|8|password|10|pass-word1|"
                         "#options=11|backup_name|4|Docs|8|ringname|4|corp|#;")
              .arg(m_login.size())
              .arg(m_login);
    EXPECT_EQ(LastZormit(), expected);
    const QString ticket = C_KVNet::GetVexgarTicket();
    EXPECT_FALSE(ticket.isEmpty());

    const QString metaWithoutSession = QStringLiteral("type=META#n=1|1|#;");
    ASSERT_TRUE(s_standin->SetFault(
        QStringLiteral("login"), { { "status", "200" }, { "body", metaWithoutSession }, { "count", "1" } }));
    EXPECT_EQ(server.Req_NORMAL_LOGIN(&record), KVNET_OK);
    EXPECT_EQ(C_KVNet::GetVexgarTicket(), ticket) << "no session in the reply leaves the ticket";

    // Two META records in one reply make the sign-in fail and drop the ticket, although a single
    // one was accepted just before.
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("login"),
        { { "status", "200" }, { "body", metaWithoutSession + metaWithoutSession }, { "count", "1" } }));
    EXPECT_EQ(server.Req_NORMAL_LOGIN(&record), KVNET_FAILURE);
    EXPECT_FALSE(C_KVNet::IsSessionActive());
}

TEST_F(SignIn, SingleSignOnWaitsWhilePendingThenSignsIn)
{
    // The first two attempts are answered as pending, so the third one opens the session.
    ASSERT_TRUE(s_standin->Control({ { "action", "sso" }, { "login", m_login }, { "pending", "2" } }));
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login);
    record.SetSSOMode(QStringLiteral("saml"));
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    EXPECT_GE(timer.elapsed(), 1500) << "waits of 0, 500 and 1000 ms before the three attempts";
    EXPECT_EQ(Requests(QStringLiteral("LOGIN_BY_SSO")), 3);
    // Single sign-on uses the FLU form without a version being set in this test. Only the mode is
    // a parameter; login and password go along as options.
    EXPECT_EQ(LastZormit(),
        QStringLiteral("KV\\x05\\x08command=LOGIN_BY_SSO#parameters=8|sso_mode|4|saml|#options=5|login|%1|%2|8|"
                       "password|10|pass-word1|#;")
            .arg(m_login.size())
            .arg(m_login));
    EXPECT_TRUE(C_KVNet::IsSessionActive());
    Settle();
    // One notice for the whole sign-in, not one for each pending attempt.
    EXPECT_EQ(Values(CMD_TOOL_GUI_NOTIFY), (QVector<uint64_t> { 8 }));
}

TEST_F(SignIn, ReloginNeedsAStoredRecord)
{
    C_KVServer server;
    const int before = Requests(QStringLiteral("LOGIN"));
    // A null record asks for the stored one. None has been stored yet, so the call fails before
    // anything is posted, as it does for an empty record.
    EXPECT_EQ(server.Req_LOGIN(nullptr), KVNET_BAD_PARAMETER);
    C_KVDataLoginInfo empty;
    EXPECT_EQ(server.Req_NORMAL_LOGIN(&empty), KVNET_BAD_PARAMETER);
    EXPECT_EQ(Requests(QStringLiteral("LOGIN")), before);
}

TEST_F(SignIn, AutomaticSignInAndExternalHook)
{
    // A static setting, switched off again below so that later sign-ins do not ask for a hash.
    C_KVServer::SetAutoLogin(true);
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login);
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    const QString hash = record.GetAutoTicket();
    ASSERT_FALSE(hash.isEmpty()) << "the sign-in asked for an automatic sign-in hash";
    // Drops what the first sign-in stored, so that the next one depends on the record it is given.
    C_KVServer::ForgetSignIn();
    // The password is wrong on purpose: only the hash can make this sign-in succeed.
    C_KVDataLoginInfo byHash = Record(m_login, QStringLiteral("forgotten"));
    byHash.SetAutoTicket(hash);
    ASSERT_EQ(server.Req_LOGIN(&byHash), KVNET_OK);
    int state = 0;
    EXPECT_EQ(server.Req_GETLOAD(&state), KVNET_OK) << "the hash opened a session";
    EXPECT_EQ(server.Req_REMOVE_AUTO_LOGIN(), KVNET_OK);
    C_KVServer::SetAutoLogin(false);

    C_FixedLogin external;
    ASSERT_EQ(external.m_reply.SetResultString(QStringLiteral("type=META#session=5|abcde|#;")), KVNET_OK);
    C_KVServer::SetExternalLogin(&external);
    // The ticket abcde exists only in the external reply, so finding it proves that the hook was
    // used and not the service.
    EXPECT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    EXPECT_EQ(C_KVNet::GetVexgarTicket(), QStringLiteral("abcde"));
}

TEST_F(SignIn, StartLoginErrorNoticeOnlyForRefusalsOrAnAnsweringService)
{
    // None of these three raises the notice: 12 and 0 do not even when the service answers, and 1
    // does not when it is silent.
    C_KVServer::TestBadLogin(12, true);
    C_KVServer::TestBadLogin(0, true);
    C_KVServer::TestBadLogin(1, false);
    EXPECT_TRUE(m_centre.GetConfValue(QStringLiteral("START_LOGIN_ERROR")).isEmpty());
    // 17 and 725 are reported although the service is said not to answer; 300 is given with an
    // answering one.
    C_KVServer::TestBadLogin(17, false);
    C_KVServer::TestBadLogin(725, false);
    C_KVServer::TestBadLogin(300, true);
    Settle();
    EXPECT_EQ(Values(CMD_TOOL_START_LOGIN_ERROR), (QVector<uint64_t> { 17, 725, 300 }));
    EXPECT_EQ(m_centre.GetConfValue(QStringLiteral("START_LOGIN_ERROR")), QStringLiteral("1"));
}

TEST_F(SignIn, ConcurrentReloginsSendOneSignIn)
{
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login);
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    // Clears the ticket but not the stored record, which is what lets the next request sign in
    // again by itself.
    C_KVNet::SetVexgarTicket(QString());
    int load = 0;
    ASSERT_EQ(server.Req_GETLOAD(&load), KVNET_OK) << "signed in again on the way";
    // Taken after that renewal, so that it is not counted among the concurrent sign-ins.
    const int before = Requests(QStringLiteral("LOGIN"));
    C_KVNet::SetVexgarTicket(QString());

    // Holds the first sign-in for 1.5 seconds, long enough for the second to start meanwhile.
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("login"), { { "stall_ms", "1500" }, { "count", "1" } }));
    e_KVNetResult first = KVNET_FAILURE;
    std::thread signingIn([&] { first = server.Req_LOGIN(nullptr); });
    // Without this wait the second sign-in could get ahead and become the one that is sent.
    ASSERT_TRUE(WaitForStalledLogin(*s_standin));
    C_KVServer other;
    // Waits for the running sign-in, finds the session it opened and returns its success.
    EXPECT_EQ(other.Req_LOGIN(nullptr), KVNET_OK);
    signingIn.join();
    EXPECT_EQ(first, KVNET_OK);
    EXPECT_EQ(Requests(QStringLiteral("LOGIN")), before + 1) << "the waiting sign-in sent nothing";
}

TEST_F(SignIn, WaitingSignInForAnotherAccountSignsThatAccountInAndDropsTheOldKey)
{
    C_KVServer server;
    C_KVDataLoginInfo first = Record(m_login);
    ASSERT_EQ(server.Req_LOGIN(&first), KVNET_OK);
    ASSERT_EQ(server.Req_GETCRYPTKEY(KV3DESCBC), KVNET_OK);
    unsigned char firstKey[16];
    ASSERT_TRUE(C_KVServer::GetCryptKey(firstKey));

    const QString second = NewAccount(QStringLiteral("other-pass"));
    ASSERT_TRUE(s_standin->SetFault(QStringLiteral("login"), { { "stall_ms", "1500" }, { "count", "1" } }));
    // Renews the first account's session; the null record stands for the stored one.
    std::thread signingIn([&] { server.Req_LOGIN(nullptr); });
    ASSERT_TRUE(WaitForStalledLogin(*s_standin));
    C_KVServer other;
    C_KVDataLoginInfo secondRecord = Record(second, QStringLiteral("other-pass"));
    // The session opened meanwhile belongs to the first account, so this sign-in cannot adopt it
    // as a re-login would and has to send its own.
    EXPECT_EQ(other.Req_LOGIN(&secondRecord), KVNET_OK);
    signingIn.join();

    // The caller owns the returned record, hence the unique_ptr.
    std::unique_ptr<C_KVDataLoginInfo> stored(C_KVServer::GetSignedInLogin());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetLogin(), second);
    unsigned char key[16];
    EXPECT_FALSE(C_KVServer::GetCryptKey(key)) << "the first account's key does not serve the second";
    ASSERT_EQ(other.Req_GETCRYPTKEY(KV3DESCBC), KVNET_OK);
    ASSERT_TRUE(C_KVServer::GetCryptKey(key));
    // The explicit size of 16 matters because a key may contain zero bytes.
    EXPECT_NE(QByteArray(reinterpret_cast<char*>(key), 16), QByteArray(reinterpret_cast<char*>(firstKey), 16));
}

TEST_F(SignIn, PasswordsNeverReachTheLog)
{
    // Created before the first request, so that no sign-in escapes the capture.
    C_KVReportCapture capture;
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login, QStringLiteral("pass-word1"), QStringLiteral("Docs"));
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    // The same record now goes out in the FLU form and after that by single sign-on, so each way
    // of writing a password to the log is tried.
    C_KVServer::SetSessionVersion(6, QStringLiteral("LOGIN"));
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    record.SetSSOMode(QStringLiteral("saml"));
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    EXPECT_EQ(server.Req_CREATEACCOUNT(QStringLiteral("new@example.org"), QStringLiteral("pass-word2"),
                  QStringLiteral("new@example.org"), QString(), QString(), QString()),
        KVNET_OK);
    EXPECT_EQ(server.Req_CHANGEPASSWORD(QStringLiteral("pass-word1"), QStringLiteral("pass-word3")), KVNET_OK);
    // With nothing captured the loop below would pass without checking anything.
    ASSERT_FALSE(capture.Texts().isEmpty());
    for (const QString& line : capture.Texts())
        for (const char* secret : { "pass-word1", "pass-word2", "pass-word3" })
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
    // Shows that the password field was logged in masked form and not simply left out.
    EXPECT_TRUE(capture.Contains(QStringLiteral("password=****")));
}

TEST_F(SignIn, HooksTellTheCentreAndRenewForTheConnectivityProbe)
{
    ASSERT_TRUE(kvtest::InstallServiceLayer());
    m_checker.SetSignInProbe(KVServerSignInProbe());
    ASSERT_TRUE(GetSignedInTest());
    // The first call fetches the installed test function, the second pair of parentheses runs it.
    EXPECT_FALSE(GetSignedInTest()());
    C_KVServer server;
    C_KVDataLoginInfo record = Record(m_login);
    ASSERT_EQ(server.Req_LOGIN(&record), KVNET_OK);
    EXPECT_TRUE(GetSignedInTest()());
    const int before = Requests(QStringLiteral("LOGIN"));
    // The check starts from a status of HTTP error; it then signs in through the probe, which
    // needs the record stored by the sign-in above.
    m_checker.SetStatus(KVCHECK_HTTP_ERROR);
    m_checker.CheckInternetConnexion();
    EXPECT_EQ(Requests(QStringLiteral("LOGIN")), before + 1) << "the probe signed in again";
    m_checker.SetSignInProbe(nullptr);
}
