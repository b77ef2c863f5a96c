// The login behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorLogin.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorLogin : public C_KVBehaviorLogin, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorLogin();
    ~C_KVPrivateBehaviorLogin() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
