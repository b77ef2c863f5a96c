#include "sources/mail/KVMailSources.h"

#include "sources/mail/C_KVMailers.h"

bool KVInstallMailSources()
{
    static C_KVMailers mailers;
    return SetMailClients(&mailers);
}
