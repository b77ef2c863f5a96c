#include "behavior/C_KVPrivateBehaviorLogin.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorLogin::C_KVPrivateBehaviorLogin()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_RET_ACCOUNT_LIST, CMD_TOOL_RET_WHEREISMYPASS, CMD_TOOL_START_LOGIN_ERROR, CMD_TOOL_RET_LOGIN,
            CMD_TOOL_RET_CREATEACCOUNT, CMD_TOOL_RET_CHANGEPASSWORD, CMD_TOOL_CONF_CHANGED });
    qRegisterMetaType<e_KVUser_Type>("e_KVUser_Type");
    qRegisterMetaType<e_KVLoginError>("e_KVLoginError");
    qRegisterMetaType<s_KVLoginInfo>("s_KVLoginInfo");
    qRegisterMetaType<QList<s_KVBackupInfo>>("QList<s_KVBackupInfo>");
}

C_KVPrivateBehaviorLogin::~C_KVPrivateBehaviorLogin()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorLogin::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorLogin::UIConnected() { }
