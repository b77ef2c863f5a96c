// The options of a folder listing, as every vault's listing request and the listing cache take them.
// Their meaning belongs to the vaults; the listing command carries all but the last, in this order.
#pragma once

#include <cstdint>

struct s_KVLISTOptions {
    // 1 lists the folder's own children, n lists n levels, 0 has no limit.
    uint32_t depth = 1;
    bool noFolders = false;
    bool noFiles = false;
    bool sorted = false;
    bool firstOnly = false;
    bool flag5 = false;
    bool slow = false;
    uint32_t word = 0;
    bool flag7 = false;
    bool flag8 = false;
    // Not carried by the listing command.
    int32_t last = -1;
};
