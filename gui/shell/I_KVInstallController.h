// What the behaviour manager asks of the install wizard's controller, wherever the wizard is built:
// the engine's start result, and the flag it raises while its own log-in dialog signs in again.
#pragma once

#include "behavior/KVBridgeRecords.h"

class I_KVInstallController
{
public:
    virtual ~I_KVInstallController() = default;
    virtual void SetInstallMessageError(e_KVStart start) = 0;
    virtual void SetInitState(e_KVStart start) = 0;
    // While set, the next sign-in answer is the log-in dialog's, not the wizard's.
    virtual void SetReloginPending(bool pending) = 0;
};
