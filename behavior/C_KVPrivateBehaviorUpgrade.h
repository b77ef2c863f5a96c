// The upgrade behaviour's engine side: on the command switch for its commands.
#pragma once

#include "behavior/C_KVBehaviorUpgrade.h"
#include "foundation/I_KVCommandReceive.h"

class C_KVPrivateBehaviorUpgrade : public C_KVBehaviorUpgrade, public I_KVCommandReceive
{
    Q_OBJECT
public:
    C_KVPrivateBehaviorUpgrade();
    ~C_KVPrivateBehaviorUpgrade() override;

    bool ReceiveCommand(I_KVCommand* command) override;
    void UIConnected();
};
