// The account information behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorAccountInfo.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorAccountInfo : public C_KVBehaviorAccountInfo, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorAccountInfo();
    ~C_KVPrivateBehaviorAccountInfo() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
