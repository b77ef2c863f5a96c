#include "behavior/C_KVPrivateBehaviorCleanup.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorCleanup::C_KVPrivateBehaviorCleanup()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_PURGE_CALC_PROGRESS, CMD_TOOL_PURGE_READY, CMD_TOOL_PURGE_COUNTERS, CMD_TOOL_PURGE_START,
            CMD_TOOL_PURGE_END });
}

C_KVPrivateBehaviorCleanup::~C_KVPrivateBehaviorCleanup()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorCleanup::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorCleanup::UIConnected() { }
