/*
 * Stores the vault pointer as given, null included, without owning it.
 */
#include "vault/C_KVVaultCachePysicalInfo.h"

C_KVVaultCachePysicalInfo::C_KVVaultCachePysicalInfo(I_KVVault* vault)
    : m_vault(vault)
{
}

C_KVVaultCachePysicalInfo::~C_KVVaultCachePysicalInfo() = default;
