// The layers' start-up install calls for the benchmarks that run the bus, the service client or the
// vaults: made once, as a program makes them, before main runs.
#pragma once

#include "core/KVCoreLayer.h"
#include "service/KVServiceLayer.h"
#include "vault/KVVaultLayer.h"

namespace kvbench {

inline bool InstallLayers()
{
    return KVInstallCoreLayer() && KVInstallServiceLayer() && KVInstallVaultLayer();
}

} // namespace kvbench
