#include "behavior/C_KVPrivateBehaviorSave.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorSave::C_KVPrivateBehaviorSave()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED,
            CMD_TOOL_ADD_DATA_TO_UPLOAD, CMD_TOOL_UPLOAD_PROGRESS, CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_FILE_START,
            CMD_TOOL_BACKUP_ITEM_NOW });
    qRegisterMetaType<e_KVRoot>("e_KVRoot");
}

C_KVPrivateBehaviorSave::~C_KVPrivateBehaviorSave()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorSave::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorSave::UIConnected() { }
