#include "sources/mail/KVMailSources.h"

#include "sources/mail/C_KVMailers.h"
#include "sources/mail/C_KVVaultMailMacMail.h"
#include "vault/KVSourceVaults.h"

bool KVInstallMailSources()
{
    static C_KVMailers mailers;
    const bool macMail = KVRegisterSourceVault(C_KVVaultMailMacMail::kConfigType, &C_KVVaultMailMacMail::Make);
    return SetMailClients(&mailers) && macMail;
}
