#include "standin/C_KVStandinListingGate.h"

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinStore.h"
#include "standin/C_KVStandinTree.h"

#include <cstdlib>

namespace {
long Number(const std::string& text)
{
    return text.empty() ? 0 : std::strtol(text.c_str(), nullptr, 10);
}
} // namespace

C_KVStandinListingGate::C_KVStandinListingGate(
    C_KVStandinTree& tree, C_KVStandinStore& store, C_KVStandinAccounts& accounts)
    : m_tree(tree)
    , m_store(store)
    , m_accounts(accounts)
{
}

void C_KVStandinListingGate::Answer(C_KVStandinCall& call)
{
    if (!call.legacy || (call.command != "LIST" && call.command != "LSVFILE"))
        return;
    if (call.NeedsSession())
        return;
    const std::string set = m_accounts.CurrentSet(call.account, call.backupSet);
    std::string reply;
    m_tree.Answer(
        call.command, [&](const std::string& name) { return call.Field(name); }, call.account, set, reply);
    call.Reply(reply);
}

bool C_KVStandinListingGate::Control(const std::string& action, const Param& param, std::string& answer)
{
    if (action != "treeitem" && action != "treeversion")
        return false;
    const int64_t account = m_store.CheckLogin(param("login"), param("password"));
    if (account == 0) {
        answer = "no such account";
        return true;
    }
    const std::string backup = param("backup").empty() ? m_accounts.CurrentSet(account, "") : param("backup");
    const long init = Number(param("init"));
    if (action == "treeversion") {
        C_KVStandinTree::s_Version version;
        version.id = param("vid");
        version.size = Number(param("size"));
        version.modified = param("modified");
        version.deposited = param("deposited");
        answer
            = m_tree.AddVersion(account, backup, init, param("path"), param("name"), version) ? "ok" : "no such file";
        return true;
    }
    C_KVStandinTree::s_Entry entry;
    entry.folder = param("kind") == "D";
    entry.path = param("path");
    entry.name = param("name");
    entry.size = Number(param("size"));
    entry.modified = param("modified");
    entry.deposited = param("deposited");
    entry.meta = param("meta");
    if (!param("rights").empty())
        entry.rights = param("rights");
    answer = m_tree.Put(account, backup, init, entry) ? "ok" : "bad path or name";
    return true;
}
