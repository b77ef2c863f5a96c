// The stand-in's small requests of a session: the account's file key, the service clock (which a
// test may move ahead), the load state, and the settings the service keeps for the account.
#pragma once

#include "standin/I_KVStandinGate.h"

#include <atomic>
#include <mutex>
#include <string>

class C_KVStandinAccounts;
class C_KVStandinStore;

class C_KVStandinSessionGate : public I_KVStandinGate
{
public:
    using LoadState = std::function<int()>;

    C_KVStandinSessionGate(C_KVStandinStore& store, C_KVStandinAccounts& accounts, LoadState load);

    void Answer(C_KVStandinCall& call) override;
    // "clock" (offset seconds); "separator" (value) of multi-valued settings; "setting" (login, key,
    // value, multi) stores a setting as the service's own pages would.
    bool Control(const std::string& action, const Param& param, std::string& answer) override;

private:
    void SetConfiguration(C_KVStandinCall& call);
    void ViewConfiguration(C_KVStandinCall& call);
    std::string Separator();

    C_KVStandinStore& m_store;
    C_KVStandinAccounts& m_accounts;
    LoadState m_load;
    std::atomic<long> m_clockOffset { 0 };
    std::mutex m_mutex;
    std::string m_separator = "|";
};
