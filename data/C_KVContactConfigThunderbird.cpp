/*
 * Passes the Thunderbird contact type and the root on to C_KVVaultMailConfig unchanged.
 */
#include "data/C_KVContactConfigThunderbird.h"

C_KVContactConfigThunderbird::C_KVContactConfigThunderbird(const QString& root)
    : C_KVVaultMailConfig(KVTYPE_CONTACT_CONFIG_THUNDERBIRD, root)
{
}

C_KVContactConfigThunderbird::~C_KVContactConfigThunderbird() = default;
