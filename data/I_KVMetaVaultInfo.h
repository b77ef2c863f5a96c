// The vault registry: the configuration behind each vault identifier and the kind of record its
// items are. The vault layer implements it; the application centre owns the one instance.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

class I_KVVaultInfo;

class I_KVMetaVaultInfo
{
public:
    virtual ~I_KVMetaVaultInfo() = default;

    // The identifier of a configuration, registering it when it is new; -1 for none.
    virtual long GetVaultID(const I_KVVaultInfo* config) = 0;
    // The record type of the vault's items; -2 when the vault has no configuration.
    virtual e_KVType GetDataType(long vaultID) = 0;
    // A new configuration owned by the caller; null when the identifier has none.
    virtual I_KVVaultInfo* GetVaultInfo(long vaultID) = 0;
};

// The registry the records consult. Until the application centre hands out its own, the vault layer
// (or a test) installs it here; null (the default) means no vault layer: records of a vault cannot
// be made then. Safe against concurrent readers.
void KVSetMetaVaultInfo(I_KVMetaVaultInfo* registry);
I_KVMetaVaultInfo* KVGetMetaVaultInfo();
