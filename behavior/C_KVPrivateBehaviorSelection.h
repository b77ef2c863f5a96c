// The selection behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorSelection.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorSelection : public C_KVBehaviorSelection, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorSelection();
    ~C_KVPrivateBehaviorSelection() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
