// The capability numbers a caller asks of a vault. Each vault answers from a fixed table; the
// numbers carry no names of their own.
#pragma once

#include <cstdint>

enum e_KVVaultCap : int32_t {
    KVVAULTCAP_FIRST = 0,
    // Asked of a fresh remote vault before a parallel backup.
    KVVAULTCAP_PARALLEL = 2,
    // Answered yes by the mail, contact and Firefox 3 bookmark vaults only.
    KVVAULTCAP_SOURCE = 15,
};

// Bit n of mask answers capability n, for n up to last; every higher number answers no.
constexpr bool KVCapabilityFromMask(uint32_t mask, int32_t last, e_KVVaultCap cap)
{
    return cap >= 0 && cap <= last && ((mask >> cap) & 1u) != 0;
}
