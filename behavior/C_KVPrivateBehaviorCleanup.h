// The clean-up behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorCleanup.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorCleanup : public C_KVBehaviorCleanup, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorCleanup();
    ~C_KVPrivateBehaviorCleanup() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
