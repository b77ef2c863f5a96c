#include "core/C_KVGenericFactory.h"

#include "core/KVCentreHooks.h"

I_KVVault* C_KVGenericFactory::CreateRemoteVault()
{
    const KVRemoteVaultMaker maker = GetRemoteVaultMaker();
    return maker ? maker() : nullptr;
}
