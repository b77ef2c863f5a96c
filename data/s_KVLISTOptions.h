// The options of a folder listing, as every vault's listing request and the listing cache take them.
// The listing command carries every field but the last, in this order.
#pragma once

#include <cstdint>

struct s_KVLISTOptions {
    // 1 lists the folder's own children; any other value asks for a deeper listing.
    uint32_t depth = 1;
    // Leave folders out (their contents are still listed when the depth allows).
    bool filesOnly = false;
    // Leave files out.
    bool foldersOnly = false;
    bool sort = true;
    // Stop after the first item added.
    bool firstOnly = false;
    bool withHidden = false;
    // Pace the listing loop with the slow-down counter.
    bool slowDown = false;
    // Drives listing of the local disk: when not 0, a drive is listed only if its attributes share a bit.
    uint32_t attributeMask = 0;
    // Carried by the listing command; no vault reads it.
    bool reserved = false;
    bool withSystem = false;
    // The service folder the remote vault lists in; -1 takes the vault's own.
    int32_t initId = -1;
};
