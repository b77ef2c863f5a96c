// The backup behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorSave.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorSave : public C_KVBehaviorSave, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorSave();
    ~C_KVPrivateBehaviorSave() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
