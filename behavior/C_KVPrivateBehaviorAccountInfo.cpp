#include "behavior/C_KVPrivateBehaviorAccountInfo.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorAccountInfo::C_KVPrivateBehaviorAccountInfo()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_BACKUP_COUNTERS, CMD_TOOL_PURGE_COUNTERS, CMD_TOOL_CALCULATE_END, CMD_TOOL_CALC_END,
            CMD_TOOL_CALC_FOUND, CMD_TOOL_RET_BACKUP_INFO, CMD_TOOL_START_LOGIN_ERROR, CMD_RET_CREATE_BACKUP,
            CMD_RET_REMOVE_BACKUP, CMD_RET_UPDATE_BACKUP });
    qRegisterMetaType<s_computerInfo>("s_computerInfo");
    qRegisterMetaType<s_KVBackupInfo>("s_KVBackupInfo");
    qRegisterMetaType<e_KVAccountError>("e_KVAccountError");
}

C_KVPrivateBehaviorAccountInfo::~C_KVPrivateBehaviorAccountInfo()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorAccountInfo::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorAccountInfo::UIConnected() { }
