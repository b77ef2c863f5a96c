#include "behavior/C_KVPrivateBehaviorList.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorList::C_KVPrivateBehaviorList()
{
    kvbehavior::Attach(this, { CMD_TOOL_RET_VAULT_ISEMPTY, CMD_TOOL_RET_LIST });
    qRegisterMetaType<QList<s_KVData>>("QList<s_KVData>");
}

C_KVPrivateBehaviorList::~C_KVPrivateBehaviorList()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorList::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorList::UIConnected() { }
