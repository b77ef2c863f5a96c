// The configuration behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorConf.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorConf : public C_KVBehaviorConf, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorConf();
    ~C_KVPrivateBehaviorConf() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
