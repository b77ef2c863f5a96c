/*
 * Links an action to the command switch and turns the run's steering commands into calls on it.
 * The switch is looked up through the centre on each call and is not kept, so joining and leaving
 * both cope with an absent centre.
 */
#include "engine/actions/KVActionSwitch.h"

#include "core/command/I_KVAction.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

namespace {

constexpr unsigned long kGeneralTag = 1;

} // namespace

I_KVCommandSwitch* KVActionSwitch()
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetCmdSwitch() : nullptr;
}

bool KVJoinSwitch(I_KVCommandReceive* receiver, const QList<uint32_t>& ids)
{
    I_KVCommandSwitch* bus = KVActionSwitch();
    if (!bus)
        return false;
    const bool joined = bus->AddReceive(receiver, KVSWITCH_PRIORITY_NORMAL);
    for (uint32_t id : ids)
        bus->RegisterCommandID(id, receiver);
    return joined;
}

void KVLeaveSwitch(I_KVCommandReceive* receiver)
{
    if (I_KVCommandSwitch* bus = KVActionSwitch())
        bus->RemoveReceive(receiver);
}

bool KVTakeRunControl(I_KVAction& action, uint32_t id, bool uploadEndCancels, const QString& cancelLine)
{
    switch (id) {
    case CMD_TOOL_BACKUP_PARALLEL_ENDED:
        // Without uploadEndCancels the identifier is reported as not taken, just like an unknown
        // one.
        if (!uploadEndCancels)
            return false;
        [[fallthrough]];
    case CMD_TOOL_CANCEL_BACKUP:
        if (!cancelLine.isEmpty())
            KVReport(cancelLine, KVREPORT_PRIMARY, kGeneralTag);
        // The cancel is set before the pause is lifted: in the other order a paused worker could
        // wake, see no cancel yet and start more work.
        action.Cancel_old(0);
        action.Resume();
        return true;
    case CMD_TOOL_PAUSE_BACKUP:
        action.Pause();
        return true;
    case CMD_TOOL_RESUME_BACKUP:
        action.Resume();
        return true;
    default:
        return false;
    }
}
