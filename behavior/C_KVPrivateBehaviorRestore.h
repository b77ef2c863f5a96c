// The restore behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorRestore.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorRestore : public C_KVBehaviorRestore, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorRestore();
    ~C_KVPrivateBehaviorRestore() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
