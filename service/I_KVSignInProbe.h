// Signs in again with the last login that succeeded, for the connectivity probe after an HTTP
// error. The server session installs it; without one the probe counts as failed (nothing stored).
#pragma once

#include "foundation/KVNetResult.h"

class I_KVSignInProbe
{
public:
    virtual ~I_KVSignInProbe() = default;
    virtual e_KVNetResult SignInAgain() = 0;
};
