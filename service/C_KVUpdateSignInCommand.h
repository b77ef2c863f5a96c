// The updater's sign-in over the command bus: CMD_TOOL_ASK_LOGIN with the login record, answered by
// CMD_TOOL_RET_LOGIN (result first, session ticket third) from whoever serves sign-ins on the bus.
#pragma once

#include "service/I_KVUpdateSignIn.h"

class C_KVUpdateSignInCommand : public I_KVUpdateSignIn
{
public:
    bool SignInAndWait(const C_KVDataLoginInfo& login, unsigned long timeoutMs, QString& ticket) override;
};
