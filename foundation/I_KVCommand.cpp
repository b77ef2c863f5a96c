/*
 * Creates commands through the installed core parts, so this layer needs no link to the class that
 * implements them.
 */
#include "foundation/I_KVCommand.h"

#include "foundation/C_KVLayerParts.h"
#include "foundation/KVCoreParts.h"

I_KVCommand* KVNewCommand(uint32_t id)
{
    const s_KVCoreParts* parts = KVGetCoreParts();
    if (!parts || !parts->makeCommand) {
        KVReportSeamError(QStringLiteral("KVNewCommand() > no command maker installed"));
        return nullptr;
    }
    return parts->makeCommand(id);
}
