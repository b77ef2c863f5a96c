#include "engine/KVEngineLayer.h"

#include "core/KVCentreHooks.h"
#include "core/KVCoreLayer.h"
#include "data/KVSelectionParts.h"
#include "foundation/C_KVLayerParts.h"
#include "foundation/KVCoreParts.h"
#include "selection/KVSelectionLayer.h"
#include "service/KVServiceLayer.h"
#include "vault/KVVaultLayer.h"

namespace {

C_KVLayerParts<s_KVEngineParts>& Parts()
{
    static C_KVLayerParts<s_KVEngineParts> parts;
    return parts;
}

} // namespace

bool KVInstallEngineParts(const s_KVEngineParts& parts)
{
    return Parts().Install(parts, "KVInstallEngineParts()", KVGetSelectionParts() != nullptr);
}

const s_KVEngineParts* KVGetEngineParts()
{
    return Parts().Get();
}

void KVUninstallEngineParts()
{
    Parts().Uninstall();
}

bool KVInstallEngineLayers()
{
    // The core's machine key must be in place before any settings file is read.
    return (KVGetCoreParts() || KVInstallCoreLayer()) && (KVGetServiceParts() || KVInstallServiceLayer())
        && (KVGetVaultParts() || KVInstallVaultLayer()) && (KVGetSelectionParts() || KVInstallSelectionLayer())
        && (KVGetEngineParts() || KVInstallEngineParts(s_KVEngineParts()));
}
