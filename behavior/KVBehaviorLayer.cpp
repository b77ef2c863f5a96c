/*
 * Installs whichever of the core, service, vault and selection layers is not yet in place, in that
 * order, then gives the engine a function that creates behaviour managers.
 */
#include "behavior/KVBehaviorLayer.h"

#include "behavior/C_KVPrivateBehaviorManager.h"
#include "core/KVCentreHooks.h"
#include "core/KVCoreLayer.h"
#include "data/KVSelectionParts.h"
#include "engine/KVEngineLayer.h"
#include "foundation/KVCoreParts.h"
#include "selection/KVSelectionLayer.h"
#include "service/KVServiceLayer.h"
#include "vault/KVVaultLayer.h"

namespace {

I_KVBehaviorManager* MakeManager()
{
    return new C_KVPrivateBehaviorManager;
}

} // namespace

bool KVInstallBehaviorLayer()
{
    // A layer whose parts are present is not installed again, and the first failure skips the
    // rest.
    if ((KVGetCoreParts() || KVInstallCoreLayer()) && (KVGetServiceParts() || KVInstallServiceLayer())
        && (KVGetVaultParts() || KVInstallVaultLayer()) && (KVGetSelectionParts() || KVInstallSelectionLayer())) {
        s_KVEngineParts parts;
        parts.makeBehaviorManager = &MakeManager;
        return KVInstallEngineParts(parts);
    }
    return false;
}
