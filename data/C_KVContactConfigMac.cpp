/*
 * Passes the Mac contact type and the root to C_KVVaultMailConfig unchanged.
 */
#include "data/C_KVContactConfigMac.h"

C_KVContactConfigMac::C_KVContactConfigMac(const QString& root)
    : C_KVVaultMailConfig(KVTYPE_CONTACT_CONFIG_MAC, root)
{
}

C_KVContactConfigMac::~C_KVContactConfigMac() = default;
