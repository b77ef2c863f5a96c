#include "sources/mail/KVMailSources.h"

#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVVaultMailThunderbird.h"
#include "vault/KVSourceVaults.h"

namespace {
I_KVVault* MakeThunderbirdMailVault()
{
    return new C_KVVaultMailThunderbird;
}
} // namespace

bool KVInstallMailSources()
{
    static C_KVMailers mailers;
    if (!SetMailClients(&mailers))
        return false;
    return KVSourceVaultMakerFor(C_KVVaultMailThunderbird::kType) == &MakeThunderbirdMailVault
        || KVRegisterSourceVault(C_KVVaultMailThunderbird::kType, &MakeThunderbirdMailVault);
}
