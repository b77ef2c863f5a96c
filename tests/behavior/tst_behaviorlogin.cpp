// The Login behaviour on a real switch, the service workers' answers sent as they send them: the login
// errors of each service result, the requests it answers itself, the sign-in answer meant for it, the
// sign-in again after a refused start, the account list, the password change, the single-sign-on
// login change and what the interface is offered when it attaches.
#include "behavior/C_KVPrivateBehaviorLogin.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "data/C_KVDataBackupInfo.h"
#include "service/C_KVInternetCheckConnexion.h"
#include "service/I_KVSignInProbe.h"
#include "tests/behavior/KVBehaviorTestKit.h"

using namespace kvbehaviortest;

namespace {

// Plays the service side for the login behaviour: tests call its methods, inspect the commands it
// sends, then answer them and watch its signals. Two stored records carry state between the steps,
// UserInfo for the signed-in login and LoginInfo for the login with its backup set, and tests
// prepare or read them as serialised text. A refused start changes how the next sign-in is
// treated, so the order of refusal, sign-in and answer matters in those tests. Answers are drained
// before they are checked.
class BehaviorLogin : public BehaviorTest
{
protected:
    C_KVPrivateBehaviorLogin& Login() { return *static_cast<C_KVPrivateBehaviorLogin*>(Manager().GetBehaviorLogin()); }
    uint64_t Identity() { return KVIdentity(static_cast<I_KVCommandReceive*>(&Login())); }
    // Gives the text form used both for stored records and for answers from the service. The email
    // equals the login, and the set name stays empty unless given, as in a login that has not
    // chosen its set yet.
    static QString LoginText(const QString& login, const QString& password, const QString& set = QString())
    {
        C_KVDataLoginInfo record(login, password);
        record.SetEmail(login);
        C_KVDataBackupInfo backup;
        backup.m_name = set;
        record.SetBackupInfo(&backup);
        return record.Serialize();
    }
    // Returns null when the text cannot be read, which includes a record that was never stored if
    // its empty text does not parse; tests check the pointer where that outcome matters.
    static std::unique_ptr<C_KVDataLoginInfo> Parse(QString text)
    {
        auto record = std::make_unique<C_KVDataLoginInfo>();
        return record->DeSerialize(text) ? std::move(record) : nullptr;
    }
    // The record is turned from text back into an object, because the command takes a serialisable
    // object. An empty text sends the result alone. The switch is drained before returning, so a
    // caller can check signals and stored values at once.
    void AnswerLogin(uint16_t result, const QString& record, uint64_t receiver)
    {
        C_KVCommand answer(CMD_TOOL_RET_LOGIN);
        answer.AddParam(result);
        if (!record.isEmpty()) {
            const std::unique_ptr<C_KVDataLoginInfo> parsed = Parse(record);
            answer.AddParam(static_cast<const I_KVSerialize*>(parsed.get()));
        }
        answer.SetReceiverID(receiver);
        Send(answer);
        Drain();
    }
    static s_KVLoginInfo Plain(const QString& login, const QString& password)
    {
        s_KVLoginInfo plain;
        plain.login = login;
        plain.password = password;
        plain.email = login;
        return plain;
    }
};

TEST_F(BehaviorLogin, EachServiceResultGivesItsLoginError)
{
    // The listed codes are all tried while connected. Code 999 is repeated with only the status
    // changing, and its error follows that status: 101 after an HTTP error, 100 when unused or
    // without an answer, 1 when connected or obsolete.
    struct Case {
        int result;
        e_KVInternetConnexionCheckStatus status;
        int error;
    };
    const Case cases[] = { { 0, KVCHECK_CONNECTED, 0 }, { 147, KVCHECK_CONNECTED, 0 }, { 8, KVCHECK_CONNECTED, 100 },
        { 15, KVCHECK_CONNECTED, 101 }, { 17, KVCHECK_CONNECTED, 1 }, { 57, KVCHECK_CONNECTED, 1 },
        { 58, KVCHECK_CONNECTED, 1 }, { 71, KVCHECK_CONNECTED, 1 }, { 59, KVCHECK_CONNECTED, 2 },
        { 51, KVCHECK_CONNECTED, 3 }, { 60, KVCHECK_CONNECTED, 3 }, { 177, KVCHECK_CONNECTED, 5 },
        { 999, KVCHECK_HTTP_ERROR, 101 }, { 999, KVCHECK_CONNECTED, 1 }, { 999, KVCHECK_UNUSED, 100 },
        { 999, KVCHECK_NO_ANSWER, 100 }, { 999, KVCHECK_OBSOLETE_VERSION, 1 } };
    // An HTTP error starts the checker's probe at once; it must find the error again rather than race
    // the answer with a status of its own.
    struct C_StillFailing : I_KVSignInProbe {
        e_KVNetResult SignInAgain() override { return KVNET_HTTP_ERROR; }
    } stillFailing;
    auto* checker = dynamic_cast<C_KVInternetCheckConnexion*>(GetAppCenter()->GetInternetCheckConnexion());
    ASSERT_NE(checker, nullptr);
    // The probe has to be in place before the loop sets KVCHECK_HTTP_ERROR, since that status
    // starts it.
    checker->SetSignInProbe(&stillFailing);
    QSignalSpy answers(&Login(), &C_KVBehaviorLogin::Ret_AskPassword);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << " with status " << c.status);
        // The status is set before the answer goes out because the 999 rows are decided by the
        // status found when the answer is handled.
        GetAppCenter()->GetInternetCheckConnexion()->SetStatus(c.status);
        answers.clear();
        C_KVCommand answer(CMD_TOOL_RET_WHEREISMYPASS);
        answer.AddParam(uint16_t(c.result));
        Send(answer);
        Drain();
        // Comparing the whole list also proves that each answer gives exactly one signal.
        EXPECT_EQ(First<e_KVLoginError>(answers), QList<e_KVLoginError>({ static_cast<e_KVLoginError>(c.error) }));
    }
    GetAppCenter()->GetInternetCheckConnexion()->SetStatus(KVCHECK_CONNECTED);
    // The probe is a local object, so the checker must let go of it before the test returns.
    checker->SetSignInProbe(nullptr);
}

TEST_F(BehaviorLogin, WhatTheBehaviourRefusesItselfIsAnsweredAtOnceAndSendsNothing)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_CHANGEPASSWORD, CMD_TOOL_ASK_LOGIN });
    QSignalSpy changed(&Login(), &C_KVBehaviorLogin::Ret_ChangePassword);
    QSignalSpy removed(&Login(), &C_KVBehaviorLogin::Ret_RemoveUser);
    // An empty old password and an empty new one are each refused. The answers are read without
    // draining because they are emitted during the call itself.
    Login().ChangePassword("", "new-pass");
    Login().ChangePassword("old-pass", "");
    EXPECT_EQ(First<e_KVLoginError>(changed), QList<e_KVLoginError>({ KVLOGIN_FAILED, KVLOGIN_FAILED }));
    Login().RemoveUser(Plain("anne@example.org", "pw"));
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).value<e_KVLoginError>(), KVLOGIN_NOT_AVAILABLE);
    EXPECT_EQ(removed.at(0).at(1).value<s_KVLoginInfo>().login, QString("anne@example.org"));
    Login().ChangeEmail("x@example.org");
    Login().ChangeEmailConfirm("hash");
    // A command still queued would be missed by the counts, so the switch is drained before they
    // are read.
    Drain();
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_CHANGEPASSWORD) + recorder.Count(CMD_TOOL_ASK_LOGIN), 0);
}

TEST_F(BehaviorLogin, OnlyTheSignInAnswerMeantForItCountsAndASuccessIsStored)
{
    // The configured domain must win over the typed one: the request below has to carry
    // corp.example although typed.example was entered.
    StartCentre({ Option("SSO_DOMAIN", "\"corp.example\"") });
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_LOGIN, CMD_ACTION_BACKUP_INIT });
    QSignalSpy answers(&Login(), &C_KVBehaviorLogin::Ret_SetCurrentUser);
    s_KVLoginInfo typed = Plain("anne@example.org", "pass-word1");
    typed.domain = "typed.example";
    Login().SetCurrentUser(typed);
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_LOGIN, 1));
    const auto ask = recorder.Received(CMD_TOOL_ASK_LOGIN).first();
    EXPECT_EQ(ask.receiver, Identity());
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(ask.command->GetParam(0, &object));
    // The object read from the command belongs to the test from here on, so it goes straight into
    // a unique_ptr.
    const std::unique_ptr<C_KVDataLoginInfo> sent(dynamic_cast<C_KVDataLoginInfo*>(object));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetDomain(), QString("corp.example"));
    EXPECT_EQ(sent->GetPass(), QString("pass-word1"));

    // The content is that of a valid success; only the receiver is wrong. Neither a signal nor a
    // stored login may come of it.
    AnswerLogin(0, LoginText("anne@example.org", "pass-word1"), Identity() + 1);
    EXPECT_EQ(answers.count(), 0) << "meant for another receiver";
    EXPECT_TRUE(Conf("UserInfo").isEmpty());

    AnswerLogin(147, LoginText("anne@example.org", "pass-word1"), Identity());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.at(0).at(0).value<e_KVLoginError>(), KVLOGIN_OK) << "147 is a success";
    EXPECT_EQ(answers.at(0).at(1).value<s_KVLoginInfo>().login, QString("anne@example.org"));
    const std::unique_ptr<C_KVDataLoginInfo> user = Parse(Conf("UserInfo"));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->GetLogin(), QString("anne@example.org"));
    // The login is kept as a local value, so its configuration type is checked as well as its
    // text.
    EXPECT_EQ(GetAppCenter()->GetConfType("UserInfo"), KVCONF_LOCAL);
    // An ordinary first sign-in does not start the backup; the next test shows the case that does.
    EXPECT_EQ(recorder.Count(CMD_ACTION_BACKUP_INIT), 0);
}

TEST_F(BehaviorLogin, AfterARefusedStartTheStoredLoginSignsInAgainAndTheStartGoesOn)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_LOGIN, CMD_ACTION_BACKUP_INIT, CMD_TOOL_ASK_ACCOUNT_LIST });
    // The stored login with its set "Home" is what turns the sign-in after the refusal into a
    // repeated one. Without it the start does not go on, as the following test shows.
    SetConf("LoginInfo", LoginText("old@example.org", "old-pass", "Home"));
    QSignalSpy answers(&Login(), &C_KVBehaviorLogin::Ret_SetCurrentUser);
    C_KVCommand refused(CMD_TOOL_START_LOGIN_ERROR);
    refused.AddParam(uint16_t(58));
    Send(refused);
    Drain();

    // This request is made while the sign-in is pending and must be dropped, not delayed: the
    // count is still zero after the sign-in has succeeded.
    Login().AskAccountList();
    Login().SetCurrentUser(Plain("new@example.org", "new-pass"));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_LOGIN, 1));
    I_KVSerialize* object = nullptr;
    ASSERT_TRUE(recorder.First(CMD_TOOL_ASK_LOGIN)->GetParam(0, &object));
    const std::unique_ptr<C_KVDataLoginInfo> sent(dynamic_cast<C_KVDataLoginInfo*>(object));
    ASSERT_NE(sent, nullptr);
    // The request mixes two sources: login and password come from what was typed, the backup set
    // from the stored record.
    EXPECT_EQ(sent->GetLogin(), QString("new@example.org"));
    EXPECT_EQ(sent->GetPass(), QString("new-pass"));
    ASSERT_NE(sent->GetBackupInfo(), nullptr);
    EXPECT_EQ(sent->GetBackupInfo()->m_name, QString("Home")) << "the stored record with its set";

    AnswerLogin(0, LoginText("new@example.org", "new-pass", "Home"), Identity());
    ASSERT_TRUE(recorder.WaitFor(CMD_ACTION_BACKUP_INIT, 1));
    const auto init = recorder.First(CMD_ACTION_BACKUP_INIT);
    uint32_t reason = 0;
    // The reason is the second parameter of the start command, and 47 is the value expected for a
    // start resumed this way.
    EXPECT_TRUE(init->GetParam(1, &reason));
    EXPECT_EQ(reason, 47u);
    EXPECT_TRUE(Conf("UserInfo").isEmpty()) << "the start-up action stores the login";
    EXPECT_EQ(First<e_KVLoginError>(answers), QList<e_KVLoginError>({ KVLOGIN_OK }));
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_ACCOUNT_LIST), 0) << "nothing is listed while the sign-in is pending";

    // The same call as before the sign-in now goes out, which shows that success ended the
    // waiting.
    Login().AskAccountList();
    EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_ACCOUNT_LIST, 1)) << "the pending sign-in is over";
}

TEST_F(BehaviorLogin, ARefusalWithNoStoredLoginLeavesTheNextSignInAFirstOne)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_LOGIN, CMD_ACTION_BACKUP_INIT, CMD_TOOL_ASK_ACCOUNT_LIST });
    QSignalSpy answers(&Login(), &C_KVBehaviorLogin::Ret_SetCurrentUser);
    C_KVCommand refused(CMD_TOOL_START_LOGIN_ERROR);
    refused.AddParam(uint16_t(17));
    Send(refused);
    Drain();

    // No LoginInfo was set, so there is no set to resume with, and a success is handled as in a
    // first sign-in: the login goes into UserInfo and no start is sent.
    Login().SetCurrentUser(Plain("new@example.org", "new-pass"));
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_LOGIN, 1));
    AnswerLogin(0, LoginText("new@example.org", "new-pass"), Identity());
    EXPECT_EQ(First<e_KVLoginError>(answers), QList<e_KVLoginError>({ KVLOGIN_OK }));
    EXPECT_EQ(recorder.Count(CMD_ACTION_BACKUP_INIT), 0) << "no start on a login without its set";
    const std::unique_ptr<C_KVDataLoginInfo> user = Parse(Conf("UserInfo"));
    ASSERT_NE(user, nullptr) << "the set chosen next is handed over with this login";
    EXPECT_EQ(user->GetLogin(), QString("new@example.org"));
    // The refusal must not leave the behaviour waiting once this sign-in has succeeded, or the
    // list request would be dropped.
    Login().AskAccountList();
    EXPECT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_ACCOUNT_LIST, 1)) << "the wizard can list the sets";
}

TEST_F(BehaviorLogin, AnUnreadableStoredLoginDuringASignInAgainIsAnsweredAsAFailure)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_LOGIN });
    // The text is present but cannot be read, which differs from having no stored login: there the
    // sign-in goes out as a first one, here it fails before any request is sent.
    SetConf("LoginInfo", "type=17|not a login record");
    QSignalSpy answers(&Login(), &C_KVBehaviorLogin::Ret_SetCurrentUser);
    C_KVCommand refused(CMD_TOOL_START_LOGIN_ERROR);
    refused.AddParam(uint16_t(17));
    Send(refused);
    Drain();
    Login().SetCurrentUser(Plain("new@example.org", "new-pass"));
    Drain();
    EXPECT_EQ(First<e_KVLoginError>(answers), QList<e_KVLoginError>({ KVLOGIN_FAILED }))
        << "the interface is told instead of waiting for good";
    EXPECT_EQ(recorder.Count(CMD_TOOL_ASK_LOGIN), 0);
}

TEST_F(BehaviorLogin, TheAccountListSkipsMissingSetsAndCancelledAnswers)
{
    QSignalSpy lists(&Login(), &C_KVBehaviorLogin::Ret_AskAccountList);
    // Builds a reply whose header stays the same, whatever the number of names: it announces 3
    // sets even when fewer records follow.
    const auto answer = [&](uint16_t result, QStringList names) {
        C_KVCommand list(CMD_TOOL_RET_ACCOUNT_LIST);
        list.AddParam(result);
        list.AddParam(uint32_t(5));
        list.AddParam(uint32_t(3));
        list.AddParam(uint64_t(1000));
        list.AddParam(uint64_t(400));
        list.AddParam(false);
        for (const QString& name : names) {
            C_KVDataBackupInfo set;
            set.m_name = name;
            list.AddParam(static_cast<const I_KVSerialize*>(&set));
        }
        Send(list);
        Drain();
    };
    // All three sets are present, so only result 6 can be the reason for silence.
    answer(6, { "A", "B", "C" });
    EXPECT_EQ(lists.count(), 0) << "a cancelled request answers nothing";
    // Two records follow an announcement of three. The list must close up to A and C, without an
    // empty entry for the missing one.
    answer(0, { "A", "C" });
    ASSERT_EQ(lists.count(), 1);
    const QList<QVariant>& got = lists.at(0);
    EXPECT_EQ(got.at(0).value<e_KVLoginError>(), KVLOGIN_OK);
    const QList<s_KVBackupInfo> sets = got.at(1).value<QList<s_KVBackupInfo>>();
    ASSERT_EQ(sets.size(), 2) << "three announced, one missing";
    EXPECT_EQ(sets.at(0).name, QString("A"));
    EXPECT_EQ(sets.at(1).name, QString("C"));
    // The signal puts the list before the figures, so the 5 sent as second parameter arrives as
    // argument 2, and the sizes 1000 and 400 as arguments 4 and 5.
    EXPECT_EQ(got.at(2).toInt(), 5);
    EXPECT_FALSE(got.at(3).toBool());
    EXPECT_EQ(got.at(4).value<ulong64>(), 1000u);
    EXPECT_EQ(got.at(5).value<ulong64>(), 400u);
}

TEST_F(BehaviorLogin, AnAcceptedPasswordChangeIsWrittenIntoTheStoredLogin)
{
    C_KVCommandRecorder& recorder = Record({ CMD_TOOL_ASK_CHANGEPASSWORD });
    SetConf("LoginInfo", LoginText("anne@example.org", "old-pass", "Home"));
    QSignalSpy changed(&Login(), &C_KVBehaviorLogin::Ret_ChangePassword);
    Login().ChangePassword("old-pass", "new-pass");
    ASSERT_TRUE(recorder.WaitFor(CMD_TOOL_ASK_CHANGEPASSWORD, 1));
    // The old password goes first and the new one second; both are texts, so swapping them would
    // not be caught by their types.
    EXPECT_EQ(recorder.Received(CMD_TOOL_ASK_CHANGEPASSWORD).first().texts, QStringList({ "old-pass", "new-pass" }));
    C_KVCommand refused(CMD_TOOL_RET_CHANGEPASSWORD);
    // This reply carries its result in 32 bits, while the login replies in these tests use 16.
    refused.AddParam(uint32_t(17));
    Send(refused);
    Drain();
    // The stored password may change only on acceptance, never when the request is sent or
    // refused.
    EXPECT_EQ(Parse(Conf("LoginInfo"))->GetPass(), QString("old-pass"));
    // No second request is made: the acceptance refers to the same change, so the new password
    // must still be remembered after the refusal.
    C_KVCommand accepted(CMD_TOOL_RET_CHANGEPASSWORD);
    accepted.AddParam(uint32_t(0));
    Send(accepted);
    Drain();
    EXPECT_EQ(First<e_KVLoginError>(changed), QList<e_KVLoginError>({ KVLOGIN_FAILED, KVLOGIN_OK }));
    const std::unique_ptr<C_KVDataLoginInfo> stored = Parse(Conf("LoginInfo"));
    EXPECT_EQ(stored->GetPass(), QString("new-pass"));
    // Only the password is replaced in the stored record; its backup set has to survive the
    // rewrite.
    EXPECT_EQ(stored->GetBackupInfo()->m_name, QString("Home"));
}

TEST_F(BehaviorLogin, ASingleSignOnLoginChangeUpdatesBothRecordsAndTellsOnce)
{
    SetConf("UserInfo", LoginText("old@corp.example", "pw"));
    SetConf("LoginInfo", LoginText("old@corp.example", "pw", "Home"));
    QSignalSpy updates(&Login(), &C_KVBehaviorLogin::Update_CurrentUser);
    C_KVCommand changed(CMD_TOOL_CONF_CHANGED);
    // Changes arrive as a flat row of names and values. The login is deliberately the second pair,
    // so looking at the first one alone would miss it.
    for (const char* text : { "bandwith", "40", "sso_user_login", "new@corp.example" })
        changed.AddParam(QString(text));
    Send(changed);
    Drain();
    // Two records are rewritten but the interface is told once.
    ASSERT_EQ(updates.count(), 1);
    EXPECT_EQ(updates.at(0).at(0).value<s_KVLoginInfo>().login, QString("new@corp.example"));
    for (const char* key : { "UserInfo", "LoginInfo" }) {
        const std::unique_ptr<C_KVDataLoginInfo> stored = Parse(Conf(key));
        ASSERT_NE(stored, nullptr) << key;
        EXPECT_EQ(stored->GetLogin(), QString("new@corp.example")) << key;
        // The email follows the login here, so both fields must change in both records.
        EXPECT_EQ(stored->GetEmail(), QString("new@corp.example")) << key;
    }
    // A change that does not name sso_user_login must leave the count at 1.
    C_KVCommand other(CMD_TOOL_CONF_CHANGED);
    other.AddParam(QString("bandwith"));
    other.AddParam(QString("50"));
    Send(other);
    Drain();
    EXPECT_EQ(updates.count(), 1);
}

TEST_F(BehaviorLogin, TheAttachOffersTheStoredLoginOrTheBrowsersSignIn)
{
    const QString secret = "cookie-pass-7";
    // Writes one cookie as a property-list entry. Its domain has a leading dot while the option
    // below has none, and the two must still match. Passing both values to one arg call fills them
    // in a single pass, so a percent sign in a value is not taken for a placeholder.
    const auto entry = [](const QString& name, const QString& value) {
        return QString("\t<dict>\n\t\t<key>Domain</key>\n\t\t<string>.kv.example</string>\n\t\t<key>%1</key>\n\t\t"
                       "<string>%2</string>\n\t</dict>\n")
            .arg(name, value);
    };
    struct Case {
        const char* what;
        QString userInfo;
        QString loginInfo;
        QStringList cookies;
        QString offered;
    };
    const QStringList all
        = { entry("kvlogin", "cookie@example.org"), entry("kvpass", secret), entry("kvmail", "cookie@example.org") };
    // The rows follow the order of preference: UserInfo, then LoginInfo, then the browser. The
    // first three have every cookie, so a stored login must win over a usable one. The last leaves
    // out index 1, the password, and nothing may be offered.
    const Case cases[] = {
        { "the chosen login", "", LoginText("chosen@example.org", "pw", "Home"), all, "chosen@example.org" },
        { "the signed-in login", LoginText("user@example.org", "pw"), LoginText("chosen@example.org", "pw", "Home"),
            all, "user@example.org" },
        { "the browser's sign-in", "", "", all, "cookie@example.org" },
        { "a cookie missing", "", "", { all.at(0), all.at(2) }, "" },
    };
    const QStringList options = { Option("URL_COOKIES_DOMAIN", "\"kv.example\""), Option("COOKIE_NAME", "\"kvlogin\""),
        Option("COOKIE_PASSWORD", "\"kvpass\""), Option("COOKIE_EMAIL", "\"kvmail\"") };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cookie file is written before the centre starts and the attach runs, and each row
        // overwrites the previous one.
        ASSERT_TRUE(kvcentre::WriteFile(m_home.Sub("Library/Cookies/Cookies.plist"),
            ("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<array>\n" + c.cookies.join("")
                + "</array>\n</plist>\n")
                .toUtf8()));
        StartCentre(options);
        SetConf("UserInfo", c.userInfo);
        SetConf("LoginInfo", c.loginInfo);
        // A new spy for each row is made after the start, so it watches the behaviour this row
        // uses and begins at zero.
        QSignalSpy updates(&Login(), &C_KVBehaviorLogin::Update_CurrentUser);
        // The offer is emitted within this call, so it is read without draining.
        Login().UIConnected();
        if (c.offered.isEmpty()) {
            EXPECT_EQ(updates.count(), 0);
        } else {
            ASSERT_EQ(updates.count(), 1);
            EXPECT_EQ(updates.at(0).at(0).value<s_KVLoginInfo>().login, c.offered);
        }
        // Finding this line proves the capture is recording, which gives weight to the absence of
        // the password below.
        EXPECT_TRUE(m_capture->Contains("C_KVPrivateBehaviorLogin::UIConnected()"));
        EXPECT_FALSE(m_capture->Contains(secret)) << "the browser's password is never logged";
        // Only the two browser rows get here. The password does reach the interface with the
        // offer, yet neither record may be written.
        if (c.userInfo.isEmpty() && c.loginInfo.isEmpty()) {
            if (!c.offered.isEmpty()) {
                EXPECT_EQ(updates.at(0).at(0).value<s_KVLoginInfo>().password, secret);
            }
            EXPECT_TRUE(Conf("UserInfo").isEmpty()) << "an offer only: nothing is stored";
            EXPECT_TRUE(Conf("LoginInfo").isEmpty());
        }
    }
}

} // namespace
