/*
 * Answers the five small commands of a signed-in client: file key, service time, load state, and
 * writing or reading the account's settings. Answer leaves a call alone when the command is not
 * one of these, and checks the session before doing any work. Control works from the other side:
 * it changes the clock offset, the separator and stored settings that later answers report. Both
 * sides may run at once, so the offset is atomic and the separator is read and written under
 * m_mutex.
 */
#include "standin/C_KVStandinSessionGate.h"

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinStore.h"

#include <cstdlib>
#include <ctime>

namespace {
using P = C_KVStandinProtocol;
constexpr int kBadRequest = 3;
} // namespace

C_KVStandinSessionGate::C_KVStandinSessionGate(C_KVStandinStore& store, C_KVStandinAccounts& accounts, LoadState load)
    : m_store(store)
    , m_accounts(accounts)
    , m_load(std::move(load))
{
}

// Returns a copy made under the lock, so the caller never reads a string that Control is
// replacing.
std::string C_KVStandinSessionGate::Separator()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_separator;
}

void C_KVStandinSessionGate::Answer(C_KVStandinCall& call)
{
    const std::string& command = call.command;
    // This test comes before the session check, so a command of another gate is not refused here
    // for lack of a session.
    if (command != "GETCRYPTKEY" && command != "GETTIMESTAMP" && command != "GETLOAD" && command != "SETCONFIGURATION"
        && command != "VIEWCONFIGURATION")
        return;
    if (call.NeedsSession())
        return;
    if (command == "GETCRYPTKEY") {
        const std::string cipher = call.Param("crypt");
        const std::string key = m_accounts.FileKey(call.account);
        // Both cipher names get the same key; an account whose key comes back empty is refused
        // like an unknown cipher.
        if ((cipher != "KV3DES2" && cipher != "KV3DESCBC") || key.empty())
            call.Error(kBadRequest, "no key for this cipher");
        else
            call.Reply(key + "\n");
    } else if (command == "GETTIMESTAMP") {
        // The offset moves only the time reported here: with 3600 the reply is one hour ahead,
        // while the store still ends sessions by the real clock.
        const std::time_t now = std::time(nullptr) + m_clockOffset.load();
        if (call.Param("time_difference") == "2") {
            std::tm local {};
            localtime_r(&now, &local);
            char text[32];
            std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
            call.Reply(std::string(text) + "\n");
        } else {
            call.Reply(std::to_string(static_cast<long long>(now)) + "\n");
        }
    } else if (command == "GETLOAD") {
        // Without a load callback the state is 0.
        call.Reply(std::to_string(m_load ? m_load() : 0));
    } else if (command == "SETCONFIGURATION") {
        SetConfiguration(call);
    } else {
        ViewConfiguration(call);
    }
}

void C_KVStandinSessionGate::SetConfiguration(C_KVStandinCall& call)
{
    const auto keys = P::SplitJoined(call.Param("keys"), ',');
    const auto values = P::SplitJoined(call.Param("values"), ',');
    // Keys and values pair up by position, so unequal counts are refused before the first setting
    // is stored and the loop can index both lists.
    if (keys.empty() || keys.size() != values.size()) {
        call.Error(kBadRequest, "keys and values differ");
        return;
    }
    // The request carries no multi flag, so -1 is passed where Control passes 0 or 1.
    for (size_t i = 0; i < keys.size(); ++i)
        m_accounts.SetSetting(call.account, keys[i], values[i], -1);
    call.Reply(
        P::ReplyRecord("META", { { "updated", { std::to_string(keys.size()) } }, { "session", { call.Ticket() } } }));
}

void C_KVStandinSessionGate::ViewConfiguration(C_KVStandinCall& call)
{
    // One snapshot serves both the count in META and the READ records after it, so the two agree.
    const auto settings = m_accounts.Settings(call.account);
    std::string reply = P::ReplyRecord(
        "META", { { "multi_separator", { Separator() } }, { "count", { std::to_string(settings.size()) } } });
    for (const auto& setting : settings)
        reply += P::ReplyRecord("READ",
            { { "id_configuration", { setting.key } }, { "value", { setting.value } },
                { "multi", { setting.multi ? "1" : "0" } } });
    call.Reply(reply);
}

// True means the action belongs to this gate, even when it failed; the outcome is in answer, which
// stays untouched on false.
bool C_KVStandinSessionGate::Control(const std::string& action, const Param& param, std::string& answer)
{
    if (action == "clock") {
        // Replaces the earlier offset instead of adding to it; empty or non-numeric text gives 0,
        // which puts the clock back.
        m_clockOffset = std::atol(param("offset").c_str());
    } else if (action == "separator") {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_separator = param("value");
    } else if (action == "setting") {
        // AccountByEmail matches a login as well as an address, so either works here.
        const int64_t account = m_store.AccountByEmail(param("login"));
        if (account == 0) {
            answer = "no such account";
            return true;
        }
        m_accounts.SetSetting(account, param("key"), param("value"), param("multi") == "1" ? 1 : 0);
    } else {
        return false;
    }
    answer = "ok";
    return true;
}
