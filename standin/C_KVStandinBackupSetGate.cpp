#include "standin/C_KVStandinBackupSetGate.h"

#include "standin/C_KVStandinAccounts.h"
#include "standin/C_KVStandinCall.h"
#include "standin/C_KVStandinStore.h"
#include "standin/C_KVStandinTree.h"

namespace {
using P = C_KVStandinProtocol;
using S = C_KVStandinAccounts::s_BackupSet;
constexpr int kBadRequest = 3;
// The service's code for a backup-set name that is taken (the client reads it as 145).
constexpr int kNameTaken = 129;
constexpr int kMissing = 31;
// The identifier of the root folder of a backup set's tree.
constexpr const char* kRootFolder = "10000";
} // namespace

C_KVStandinBackupSetGate::C_KVStandinBackupSetGate(
    C_KVStandinStore& store, C_KVStandinTree& tree, C_KVStandinAccounts& accounts, int64_t quota, int points)
    : m_store(store)
    , m_tree(tree)
    , m_accounts(accounts)
    , m_quota(quota)
    , m_points(points)
{
}

// The empty set name measures the whole account, so free space is worked out from all its sets
// together.
int64_t C_KVStandinBackupSetGate::UsedBytes(int64_t account)
{
    int64_t files = 0;
    int64_t bytes = 0;
    m_tree.Measure(account, std::string(), files, bytes);
    return bytes;
}

void C_KVStandinBackupSetGate::Answer(C_KVStandinCall& call)
{
    const std::string& command = call.command;
    // Handled ahead of the session check because these commands sign in by their own parameters.
    if (command == "CREATE_BACKUP_ACCOUNT" || command == "DELETE_BACKUP_ACCOUNT") {
        BackupAccount(call, command == "CREATE_BACKUP_ACCOUNT");
        return;
    }
    // This list and the chain below must name the same commands: the last else stands for LSUSER,
    // so a command added only here would get LSUSER's answer. A command not listed returns without
    // a reply.
    if (command != "LSMYBACKUPS" && command != "ADDBACKUP" && command != "UPDATEBACKUP" && command != "REMOVEBACKUP"
        && command != "ISBACKUPDIRMODIFIED" && command != "LSBACKUP" && command != "LSUSER")
        return;
    if (call.NeedsSession())
        return;
    if (command == "LSMYBACKUPS") {
        List(call);
    } else if (command == "ADDBACKUP") {
        Add(call);
    } else if (command == "UPDATEBACKUP") {
        Update(call);
    } else if (command == "REMOVEBACKUP") {
        if (m_accounts.RemoveSet(call.account, call.Param("backup_name")))
            call.Reply(P::ReplyRecord("META", { { "removed", { "1" } } }));
        else
            call.Error(kMissing, "no such backup set");
    } else if (command == "ISBACKUPDIRMODIFIED") {
        Modified(call);
    } else if (command == "LSBACKUP") {
        Info(call);
    } else {
        const int64_t used = UsedBytes(call.account);
        call.Reply(P::ReplyRecord("READ",
            { { "login", { m_store.AccountLogin(call.account) } }, { "space_max", { std::to_string(m_quota) } },
                { "space_used", { std::to_string(used) } } }));
    }
}

// Answers only "1" or "0": a refused login, an empty name, a taken name and an unknown set all
// give "0".
void C_KVStandinBackupSetGate::BackupAccount(C_KVStandinCall& call, bool create)
{
    const int64_t account = m_store.CheckLogin(call.Param("login"), call.Param("password"));
    const std::string name = call.Param("backup_name");
    bool done = false;
    if (account != 0 && !name.empty()) {
        if (create) {
            S set;
            set.name = name;
            set.workstationId = call.Param("workstation");
            done = m_accounts.AddSet(account, set);
        } else {
            done = m_accounts.RemoveSet(account, name);
        }
    }
    call.Reply(done ? "1" : "0");
}

void C_KVStandinBackupSetGate::List(C_KVStandinCall& call)
{
    const auto sets = m_accounts.Sets(call.account);
    const int64_t used = UsedBytes(call.account);
    // One META record for the account comes first, then one READ record for each set. Each set
    // counts as one used backup point. Free space stops at 0: a quota of 100 with 130 used gives
    // 0, not -30.
    std::string reply = P::ReplyRecord("META",
        { { "backup_point_quota", { std::to_string(m_points) } },
            { "backup_point_used", { std::to_string(sets.size()) } },
            { "user_space_quota", { std::to_string(m_quota) } },
            { "user_space_free", { std::to_string(m_quota > used ? m_quota - used : 0) } },
            { "backup_unlimited", { "0" } } });
    for (const S& set : sets) {
        int64_t files = 0;
        int64_t bytes = 0;
        m_tree.Measure(call.account, set.name, files, bytes);
        reply += P::ReplyRecord("READ",
            { { "backup_name", { set.name } }, { "workstation_id", { set.workstationId } },
                { "workstation_name", { set.workstationName } }, { "session_name", { set.session } },
                { "network_name", { set.network } }, { "nb_files", { std::to_string(files) } },
                { "backup_space_used", { std::to_string(bytes) } }, { "date_last_used", { set.lastUse } } });
    }
    call.Reply(reply);
}

void C_KVStandinBackupSetGate::Add(C_KVStandinCall& call)
{
    S set;
    set.name = call.Param("backup_name");
    set.workstationId = call.Param("workstation_id");
    set.workstationName = call.Param("workstation_name");
    set.session = call.Option("session_name");
    set.network = call.Option("network_name");
    // Tested here because AddSet also answers false for an empty name, which would then go out as
    // kNameTaken.
    if (set.name.empty()) {
        call.Error(kBadRequest, "no backup name");
        return;
    }
    if (!m_accounts.AddSet(call.account, set)) {
        call.Error(kNameTaken, "backup set exists");
        return;
    }
    // Reads the stored row back, because AddSet filled in the time of last use only in the
    // database and set.lastUse is still empty here.
    m_accounts.FindSet(call.account, set.name, set);
    const int64_t used = UsedBytes(call.account);
    call.Reply(P::ReplyRecord("META",
        { { "user_space_quota", { std::to_string(m_quota) } },
            { "user_space_free", { std::to_string(m_quota > used ? m_quota - used : 0) } },
            { "user_space_used", { "0" } }, { "nb_files", { "0" } }, { "date_last_used", { set.lastUse } },
            { "backup_unlimited", { "0" } } }));
}

void C_KVStandinBackupSetGate::Update(C_KVStandinCall& call)
{
    const std::string name = call.Param("old_backup_name");
    S fields;
    fields.workstationId = call.Option("workstation_id");
    fields.workstationName = call.Option("workstation_name");
    fields.session = call.Option("session_name");
    fields.network = call.Option("network_name");
    S existing;
    // UpdateSet gives false both for an unknown set and for a taken name; looking the set up first
    // lets the two get different error codes.
    if (!m_accounts.FindSet(call.account, name, existing)) {
        call.Error(kMissing, "no such backup set");
        return;
    }
    if (!m_accounts.UpdateSet(call.account, name, call.Option("new_backup_name"), fields)) {
        call.Error(kNameTaken, "backup name taken");
        return;
    }
    call.Reply(P::ReplyRecord("META", { { "updated", { "1" } } }));
}

// Compares the account's present file count and size with what this session was told last. Asking
// also moves that mark, so a second call with nothing changed in between answers "0".
void C_KVStandinBackupSetGate::Modified(C_KVStandinCall& call)
{
    int64_t files = 0;
    int64_t bytes = 0;
    m_tree.Measure(call.account, std::string(), files, bytes);
    // The colon keeps the two numbers apart: 1 file of 23 bytes gives "1:23" and 12 files of 3
    // bytes give "12:3", which would otherwise both read "123".
    const std::string seen = std::to_string(files) + ":" + std::to_string(bytes);
    bool modified;
    {
        // Covers both the lookup and the store, since calls for several sessions share the map and
        // an insertion may rearrange it.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_seen.find(call.Ticket());
        // A session that never asked has seen nothing yet.
        modified = found == m_seen.end() || found->second != seen;
        m_seen[call.Ticket()] = seen;
    }
    if (!call.Builder()) {
        call.Reply(modified ? "1" : "0");
        return;
    }
    // The builder form wraps the flag in a record and, after a change, names the root folder,
    // since the measure does not tell which folder changed.
    std::string reply = P::ReplyRecord("META", { { "modified", { modified ? "1" : "0" } } });
    if (modified)
        reply += P::ReplyRecord("READ", { { "init", { kRootFolder } } });
    call.Reply(reply);
}

// Describes the set the session works on, in full for the builder form and in four fields
// otherwise.
void C_KVStandinBackupSetGate::Info(C_KVStandinCall& call)
{
    S set;
    const std::string current = m_accounts.CurrentSet(call.account, call.backupSet);
    // An account signed in without naming a set, and that has none, keeps one unnamed tree: the
    // whole account.
    if (!m_accounts.FindSet(call.account, current, set) && !current.empty()) {
        call.Error(kMissing, "no backup set");
        return;
    }
    int64_t files = 0;
    int64_t bytes = 0;
    // When no set was found, set.name is still empty and this measures the whole account.
    m_tree.Measure(call.account, set.name, files, bytes);
    const int64_t used = UsedBytes(call.account);
    // Free space depends on the whole account, not on this set: with a quota of 100, 20 bytes in
    // the set and 70 in the account, 30 are free.
    const std::string free = std::to_string(m_quota > used ? m_quota - used : 0);
    if (call.Builder()) {
        call.Reply(P::ReplyRecord("META",
            { { "backup_name", { set.name } }, { "workstation_id", { set.workstationId } },
                { "workstation_name", { set.workstationName } }, { "session_name", { set.session } },
                { "network_name", { set.network } }, { "nb_files", { std::to_string(files) } },
                { "backup_space_used", { std::to_string(bytes) } }, { "user_space_free", { free } },
                { "user_space_quota", { std::to_string(m_quota) } }, { "date_last_used", { set.lastUse } },
                { "backup_unlimited", { "0" } } }));
        return;
    }
    call.Reply(P::ReplyRecord("LSBACKUP",
        { { "backup_space", { std::to_string(bytes) } }, { "space_max", { std::to_string(m_quota) } },
            { "backup_nb_files", { std::to_string(files) } }, { "backup_unlimited", { "0" } } }));
}
