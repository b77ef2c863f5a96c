/*
 * Fills the foundation's core parts with two function pointers and returns the install's result.
 */
#include "core/KVCoreLayer.h"

#include "core/command/C_KVCommand.h"
#include "foundation/KVCoreParts.h"
#include "foundation/KVMachineID.h"

bool KVInstallCoreLayer()
{
    s_KVCoreParts parts;
    parts.makeCommand = &C_KVCommand::Make;
    parts.machineKey = &GetOldMachineID;
    return KVInstallCoreParts(parts);
}
