// The stand-in's sign-in and account requests: LOGIN in both forms, single sign-on with a pending
// phase, automatic sign-in hashes, account creation, the password reminder and the password change.
#pragma once

#include "standin/I_KVStandinGate.h"

#include <map>
#include <mutex>

class C_KVStandinAccounts;
class C_KVStandinStore;

class C_KVStandinSignInGate : public I_KVStandinGate
{
public:
    C_KVStandinSignInGate(C_KVStandinStore& store, C_KVStandinAccounts& accounts);

    void Answer(C_KVStandinCall& call) override;
    // "expire" (ticket or login): ends sessions; "sso" (login, pending): the next pending single
    // sign-on requests of that login are answered "still pending".
    bool Control(const std::string& action, const Param& param, std::string& answer) override;

private:
    void Login(C_KVStandinCall& call);
    void LoginBySso(C_KVStandinCall& call);
    // A META record with the new session, for the account on that backup set.
    void OpenSession(C_KVStandinCall& call, int64_t account, const std::string& backupSet);

    C_KVStandinStore& m_store;
    C_KVStandinAccounts& m_accounts;
    std::mutex m_mutex;
    std::map<std::string, int> m_ssoPending;
};
