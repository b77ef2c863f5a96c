/*
 * Keeps one process-wide holder of the core parts, built on first use, and passes the install,
 * lookup and uninstall calls to it.
 */
#include "foundation/KVCoreParts.h"

#include "foundation/C_KVLayerParts.h"

namespace {
C_KVLayerParts<s_KVCoreParts>& Parts()
{
    static C_KVLayerParts<s_KVCoreParts> parts;
    return parts;
}
} // namespace

bool KVInstallCoreParts(const s_KVCoreParts& parts)
{
    return Parts().Install(parts, "KVInstallCoreParts()", true);
}

const s_KVCoreParts* KVGetCoreParts()
{
    return Parts().Get();
}

void KVUninstallCoreParts()
{
    Parts().Uninstall();
}
