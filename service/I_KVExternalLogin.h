// The sign-in of a customer-specific login provider, which the client factory may hand to the service
// session in place of the service's own sign-in.
#pragma once

#include "foundation/KVNetResult.h"

class C_KVDataLoginInfo;
class C_KVDeepwynResult;

class I_KVExternalLogin
{
public:
    virtual ~I_KVExternalLogin() = default;
    // Signs the record in; the provider keeps the reply it hands back (null when it has none).
    virtual e_KVNetResult Login(C_KVDataLoginInfo* record, C_KVDeepwynResult*& reply) = 0;
};
