// The listing behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorList.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorList : public C_KVBehaviorList, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorList();
    ~C_KVPrivateBehaviorList() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
