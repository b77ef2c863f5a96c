#include "vault/KVVaultLayer.h"

#include "core/KVCentreHooks.h"
#include "vault/C_KVMetaVaultInfo.h"
#include "vault/C_KVVault.h"

namespace {
I_KVVault* MakeRemoteVault()
{
    return new C_KVVault;
}
} // namespace

I_KVMetaVaultInfo* KVMakeMetaVaultInfo()
{
    auto* registry = new C_KVMetaVaultInfo;
    // The records ask the same registry for the data type of their vault.
    KVSetMetaVaultInfo(registry);
    return registry;
}

bool KVInstallVaultLayer()
{
    s_KVVaultParts parts;
    parts.makeMetaVaultInfo = &KVMakeMetaVaultInfo;
    parts.makeRemoteVault = &MakeRemoteVault;
    return KVInstallVaultParts(parts);
}
