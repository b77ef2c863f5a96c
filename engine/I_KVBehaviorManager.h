// The core-side behaviour manager as the engine sees it: created by InitCore through the behaviour
// layer's maker, deleted by ShutCore, and asked to sign in for the install wizard.
#pragma once

class C_KVDataLoginInfo;

class I_KVBehaviorManager
{
public:
    virtual ~I_KVBehaviorManager() = default;
    // Signs in with the login (the login behaviour) and reports the result to the interface.
    virtual void SetCurrentUser(const C_KVDataLoginInfo& login) = 0;
};
