#include "sources/contacts/KVContactSources.h"

#include "sources/contacts/C_KVVaultContactMac.h"
#include "vault/KVSourceVaults.h"

bool KVInstallContactSources()
{
    bool ok = true;
    ok = KVRegisterSourceVault(114, []() -> I_KVVault* { return new C_KVVaultContactMac; }) && ok;
    return ok;
}
