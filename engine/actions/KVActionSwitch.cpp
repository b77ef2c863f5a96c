#include "engine/actions/KVActionSwitch.h"

#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCentreAccess.h"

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
