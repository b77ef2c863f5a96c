#include "behavior/C_KVPrivateBehaviorRestore.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorRestore::C_KVPrivateBehaviorRestore()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_RESTORE_STARTED, CMD_TOOL_RESTORE_ENDED,
            CMD_TOOL_DOWNLOAD_PROGRESS, CMD_TOOL_RESTORE_PROGRESS, CMD_TOOL_RESTORE_FILE_END,
            CMD_TOOL_RESTORE_FILE_START, CMD_TOOL_ASK_CLOSE_MAIL, CMD_TOOL_ASK_CLOSE_FIREFOX, CMD_TOOL_ASK_CLOSE_SAFARI,
            CMD_TOOL_ASK_CLOSE_CHROME, CMD_TOOL_ASK_LOW_SPACE_CONTINUE, CMD_TOOL_ASK_FOR_PATH,
            CMD_TOOL_ASK_FOR_MAILER_RESTORATION, CMD_TOOL_ASK_MAILER_IDENTIFICATION });
    qRegisterMetaType<e_KVRoot>("e_KVRoot");
}

C_KVPrivateBehaviorRestore::~C_KVPrivateBehaviorRestore()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorRestore::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorRestore::UIConnected() { }
