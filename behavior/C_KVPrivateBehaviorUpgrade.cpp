#include "behavior/C_KVPrivateBehaviorUpgrade.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorUpgrade::C_KVPrivateBehaviorUpgrade()
{
    kvbehavior::Attach(
        this, { CMD_TOOL_UPGRADE_AVAILABLE, CMD_TOOL_DOWNLOAD_START, CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS });
}

C_KVPrivateBehaviorUpgrade::~C_KVPrivateBehaviorUpgrade()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorUpgrade::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorUpgrade::UIConnected() { }
