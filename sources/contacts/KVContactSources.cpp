#include "sources/contacts/KVContactSources.h"

bool KVInstallContactSources()
{
    bool ok = true;
    return ok;
}
