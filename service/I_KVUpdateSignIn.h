// What the updater needs of the sign-in: sign in with the stored login and wait for the session
// ticket, for a bounded time. The server session answers it; tests put a double in its place.
#pragma once

#include <QString>

class C_KVDataLoginInfo;

class I_KVUpdateSignIn
{
public:
    virtual ~I_KVUpdateSignIn() = default;
    // True with the new session ticket once signed in; false on a refusal, a failure or when no
    // answer came within timeoutMs.
    virtual bool SignInAndWait(const C_KVDataLoginInfo& login, unsigned long timeoutMs, QString& ticket) = 0;
};
