/*
 * Turns credentials, single sign-on requests and automatic sign-in hashes into sessions, and
 * handles account creation, reminders and password changes. Each successful sign-in ends in
 * OpenSession, which has the store record a ticket and hands it to the client. Commands not
 * handled here leave the call unanswered. Control can end sessions or set how many single sign-on
 * requests of a login stay pending; LoginBySso counts that number down, and m_mutex guards the map
 * they share.
 */
#include "standin/C_KVStandinSignInGate.h"

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinStore.h"

#include <cstdlib>

namespace {
using P = C_KVStandinProtocol;
// Service codes: a refused sign-in, a request without what it needs, an existing account, single
// sign-on still pending.
constexpr int kRefused = 1;
constexpr int kBadRequest = 3;
constexpr int kExists = 30;
constexpr int kSsoPending = 161;
} // namespace

C_KVStandinSignInGate::C_KVStandinSignInGate(C_KVStandinStore& store, C_KVStandinAccounts& accounts)
    : m_store(store)
    , m_accounts(accounts)
{
}

// An empty ticket means the store could not record the session, so the call ends in an error with
// no cookie set.
void C_KVStandinSignInGate::OpenSession(C_KVStandinCall& call, int64_t account, const std::string& backupSet)
{
    const std::string ticket = m_store.OpenSession(account, backupSet);
    if (ticket.empty()) {
        call.Error(kBadRequest, "no session");
        return;
    }
    // The legacy form and AUTOCONNECT pass an empty set name, and then no backup set is marked as
    // used.
    if (!backupSet.empty())
        m_accounts.TouchSet(account, backupSet);
    // The legacy body is just "1", so the cookie is the only place where that form receives its
    // ticket.
    call.headers.push_back({ "Set-Cookie", "VEXGARTICKET=" + ticket + "; Path=/" });
    call.Reply(call.legacy ? "1" : P::ReplyRecord("META", { { "session", { ticket } } }));
}

void C_KVStandinSignInGate::Login(C_KVStandinCall& call)
{
    const std::string login = call.legacy ? call.Field("param1") : call.Param("user");
    const std::string password = call.legacy ? call.Field("param2") : call.Param("password");
    // An empty login never reaches the store; it ends as account 0, the same result as an unknown
    // login or a wrong password.
    const int64_t account = login.empty() ? 0 : m_store.CheckLogin(login, password);
    if (account == 0) {
        call.Reply(call.legacy ? "0" : P::ErrorRecord(kRefused));
        return;
    }
    // The legacy form has no backup set to name, so its session is opened without one.
    OpenSession(call, account, call.legacy ? std::string() : call.Option("backup_name"));
}

void C_KVStandinSignInGate::LoginBySso(C_KVStandinCall& call)
{
    const std::string login = call.Option("login");
    if (call.Param("sso_mode").empty() || login.empty()) {
        call.Error(kBadRequest, "no single sign-on mode");
        return;
    }
    {
        // The block ends the lock before the store is asked, so a slow password check does not
        // hold up other sign-ins.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto pending = m_ssoPending.find(login);
        // The pending phase comes before the password check, so even a wrong password is answered
        // as pending. With a count of 2, two requests leave 1 and then 0, and the third goes on to
        // the check. Using find keeps logins without a count out of the map.
        if (pending != m_ssoPending.end() && pending->second > 0) {
            --pending->second;
            call.Error(kSsoPending, "pending");
            return;
        }
    }
    const int64_t account = m_store.CheckLogin(login, call.Option("password"));
    if (account == 0) {
        call.Error(kRefused, "refused");
        return;
    }
    OpenSession(call, account, call.Option("backup_name"));
}

// Only the commands that act on an existing session's account call NeedsSession; the others must
// work before the client has a ticket.
void C_KVStandinSignInGate::Answer(C_KVStandinCall& call)
{
    const std::string& command = call.command;
    if (command == "LOGIN") {
        Login(call);
    } else if (command == "LOGIN_BY_SSO") {
        LoginBySso(call);
    } else if (command == "AUTOCONNECT") {
        const int64_t account = m_accounts.AutoLoginAccount(call.Param("hash"));
        if (account == 0)
            call.Error(kRefused, "refused");
        else
            OpenSession(call, account, std::string());
    } else if (command == "MKAUTOCONNECT") {
        if (call.NeedsSession())
            return;
        const std::string hash = m_accounts.MakeAutoLogin(call.account);
        call.Reply(hash.empty() ? P::ErrorRecord(kBadRequest) : P::ReplyRecord("META", { { "hash", { hash } } }));
    } else if (command == "RMAUTOCONNECT") {
        if (call.NeedsSession())
            return;
        // The "removed" value in the reply is a fixed 1, not the number of hashes taken away.
        m_accounts.RemoveAutoLogins(call.account);
        call.Reply(P::ReplyRecord("META", { { "removed", { "1" } } }));
    } else if (command == "CREATEACCOUNT") {
        const std::string login = call.Param("login");
        const std::string password = call.Param("password");
        if (login.empty() || password.empty()) {
            call.Error(kBadRequest, "login and password needed");
            return;
        }
        // Any false from CreateAccount is answered as an existing account; success is a bare "1",
        // not a META record.
        if (!m_store.CreateAccount(login, password, call.Param("email")))
            call.Error(kExists, "account exists");
        else
            call.Reply("1");
    } else if (command == "WHEREISMYPASS") {
        // The reminder would go out by mail; here it is only confirmed.
        call.Reply(m_store.AccountByEmail(call.Param("email")) != 0 ? "1" : "0");
    } else if (command == "CHUSERINFO") {
        if (call.NeedsSession())
            return;
        const std::string password = call.Option("password");
        // CheckLogin returns the account's id only for the right password, so comparing it with
        // the session's account proves the old password before anything changes.
        const bool old
            = m_store.CheckLogin(m_store.AccountLogin(call.account), call.Option("old_password")) == call.account;
        // A wrong old password or an empty new one skips the change; the client then gets updated
        // 0 and no error record.
        const bool updated = old && !password.empty() && m_store.ChangePassword(call.account, password);
        call.Reply(P::ReplyRecord("META", { { "updated", { updated ? "1" : "0" } } }));
    }
}

bool C_KVStandinSignInGate::Control(const std::string& action, const Param& param, std::string& answer)
{
    if (action == "expire") {
        // Sessions ended earlier are not counted, so repeating the same request answers "no
        // session".
        const int ended = m_store.ExpireSessions(param("ticket"), param("login"));
        answer = ended > 0 ? "ok" : "no session";
        return true;
    }
    if (action == "sso") {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sets the count afresh; 0, a negative number or text that is no number ends the pending
        // phase.
        m_ssoPending[param("login")] = std::atoi(param("pending").c_str());
        answer = "ok";
        return true;
    }
    return false;
}
