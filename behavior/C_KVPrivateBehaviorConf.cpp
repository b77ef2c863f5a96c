#include "behavior/C_KVPrivateBehaviorConf.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorConf::C_KVPrivateBehaviorConf()
{
    kvbehavior::Attach(this, { CMD_TOOL_CONF_CHANGED });
    qRegisterMetaType<s_KVSSO_Conf>("s_KVSSO_Conf");
}

C_KVPrivateBehaviorConf::~C_KVPrivateBehaviorConf()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorConf::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorConf::UIConnected() { }
