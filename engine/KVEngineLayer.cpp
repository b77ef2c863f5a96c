#include "engine/KVEngineLayer.h"

#include "core/KVCentreHooks.h"
#include "core/KVCoreLayer.h"
#include "data/KVSelectionParts.h"
#include "foundation/C_KVLayerParts.h"
#include "foundation/KVCoreParts.h"
#include "selection/KVSelectionLayer.h"
#include "service/KVServiceLayer.h"
#include "sources/contacts/C_KVVaultContactThunderbird.h"
#include "sources/contacts/KVContactSources.h"
#include "sources/mail/C_KVVaultMailThunderbird.h"
#include "sources/mail/KVMailSources.h"
#include "vault/KVSourceVaults.h"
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
    // The core's machine key must be in place before any settings file is read. The mail, contact
    // and bookmark sources give the meta vault its makers of their vaults: without them no mail,
    // contact or bookmark item could be backed up or restored.
    return (KVGetCoreParts() || KVInstallCoreLayer()) && (KVGetServiceParts() || KVInstallServiceLayer())
        && (KVGetVaultParts() || KVInstallVaultLayer()) && (KVGetSelectionParts() || KVInstallSelectionLayer())
        && (KVSourceVaultMakerFor(C_KVVaultMailThunderbird::kType) || KVInstallMailSources())
        && (KVSourceVaultMakerFor(C_KVVaultContactThunderbird::kConfigType) || KVInstallContactSources())
        && (KVGetEngineParts() || KVInstallEngineParts(s_KVEngineParts()));
}
