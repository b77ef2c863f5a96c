// The layers' start-up install calls for tests: each installs its layer and the ones below it,
// unless a test installed them already, so that fixtures may call them in every set-up. Header only:
// a test links just the layers whose calls it makes.
#pragma once

#include "core/KVCentreHooks.h"
#include "core/KVCoreLayer.h"
#include "data/KVSelectionParts.h"
#include "foundation/KVCoreParts.h"
#include "selection/KVSelectionLayer.h"
#include "service/KVServiceLayer.h"
#include "vault/KVVaultLayer.h"

namespace kvtest {

inline bool InstallCoreLayer()
{
    return KVGetCoreParts() || KVInstallCoreLayer();
}

inline bool InstallServiceLayer()
{
    return InstallCoreLayer() && (KVGetServiceParts() || KVInstallServiceLayer());
}

inline bool InstallVaultLayer()
{
    return InstallServiceLayer() && (KVGetVaultParts() || KVInstallVaultLayer());
}

inline bool InstallSelectionLayer()
{
    return InstallVaultLayer() && (KVGetSelectionParts() || KVInstallSelectionLayer());
}

} // namespace kvtest
