// The stand-in's backup-set requests: backup accounts made and removed with the credentials, sets
// listed, added, renamed and removed, the set of the session measured, and whether its folders
// changed since the session last asked.
#pragma once

#include "standin/I_KVStandinGate.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class C_KVStandinAccounts;
class C_KVStandinStore;
class C_KVStandinTree;

class C_KVStandinBackupSetGate : public I_KVStandinGate
{
public:
    C_KVStandinBackupSetGate(
        C_KVStandinStore& store, C_KVStandinTree& tree, C_KVStandinAccounts& accounts, int64_t quota, int points);

    void Answer(C_KVStandinCall& call) override;

private:
    void BackupAccount(C_KVStandinCall& call, bool create);
    void List(C_KVStandinCall& call);
    void Add(C_KVStandinCall& call);
    void Update(C_KVStandinCall& call);
    void Modified(C_KVStandinCall& call);
    void Info(C_KVStandinCall& call);
    int64_t UsedBytes(int64_t account);

    C_KVStandinStore& m_store;
    C_KVStandinTree& m_tree;
    C_KVStandinAccounts& m_accounts;
    const int64_t m_quota;
    const int m_points;
    std::mutex m_mutex;
    // What each session saw of its stored items when it last asked whether they changed.
    std::map<std::string, std::string> m_seen;
};
