/*
 * Puts one shared mail-client detector and the makers of two mail vaults in place, and tells which
 * requests such vaults serve.
 */
#include "sources/mail/KVMailSources.h"

#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVVaultMailMacMail.h"
#include "sources/mail/C_KVVaultMailThunderbird.h"
#include "vault/KVSourceVaults.h"

namespace {

I_KVVault* MakeThunderbirdMailVault()
{
    return new C_KVVaultMailThunderbird;
}

// A maker installed already by an earlier install of these sources is kept.
bool Register(int type, KVSourceVaultMaker maker)
{
    // A different maker already held for the type goes on to KVRegisterSourceVault, whose answer
    // then decides.
    return KVSourceVaultMakerFor(type) == maker || KVRegisterSourceVault(type, maker);
}

} // namespace

bool KVInstallMailSources()
{
    // Static, so that the address handed over stays valid after this call returns.
    static C_KVMailers mailers;
    if (!SetMailClients(&mailers))
        return false;
    // Both makers are tried before the results are joined, so a failure of the first does not skip
    // the second.
    const bool macMail = Register(C_KVVaultMailMacMail::kConfigType, &C_KVVaultMailMacMail::Make);
    const bool thunderbird = Register(C_KVVaultMailThunderbird::kType, &MakeThunderbirdMailVault);
    return macMail && thunderbird;
}

bool KVMailVaultCapability(e_KVVaultCap cap)
{
    switch (static_cast<int>(cap)) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 15:
        return true;
    default:
        return false;
    }
}
