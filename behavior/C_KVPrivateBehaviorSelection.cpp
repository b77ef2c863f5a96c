#include "behavior/C_KVPrivateBehaviorSelection.h"

#include "behavior/KVBehaviorBus.h"
#include "foundation/KVCommandID.h"

#include <QMetaType>

C_KVPrivateBehaviorSelection::C_KVPrivateBehaviorSelection()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_SELECTION_CALC_START, CMD_TOOL_SELECTION_CALC_END, CMD_TOOL_CALC_END, CMD_TOOL_CALC_FOUND,
            CMD_TOOL_SELECTION_UPDATED });
    qRegisterMetaType<e_KVBackupCategory>("e_KVBackupCategory");
    qRegisterMetaType<e_KVBackupSelectMode>("e_KVBackupSelectMode");
    qRegisterMetaType<e_KVBackupAutoManualMode>("e_KVBackupAutoManualMode");
    qRegisterMetaType<s_KVData>("s_KVData");
    qRegisterMetaType<s_KVDataSelection>("s_KVDataSelection");
}

C_KVPrivateBehaviorSelection::~C_KVPrivateBehaviorSelection()
{
    kvbehavior::Detach(this);
}

bool C_KVPrivateBehaviorSelection::ReceiveCommand(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVPrivateBehaviorSelection::UIConnected() { }
