// What the service holds for the backup set beside what the listing caches say it holds: a service
// reset, or another service at the same address, leaves caches that claim files the service no
// longer has, and a run that trusted them would never upload those files again.
#pragma once

#include <cstdint>

class C_KVVaultToRestore;

struct s_KVServiceHoldings {
    // -1 for a figure that could not be had.
    int64_t service = -1;
    int64_t cached = -1;

    // Only two known figures can tell; the service may hold more (versions, other clients).
    bool ServiceLostFiles() const { return service >= 0 && cached > service; }
};

// The backup set's file count asked of the service afresh, and the files the caches of the table's
// remote vaults hold below their roots. Blocks; from an action's thread only.
s_KVServiceHoldings KVCountServiceHoldings(const C_KVVaultToRestore* table);
