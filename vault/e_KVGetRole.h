// Why a vault's content is fetched: passed through a download request unchanged. No vault answers
// differently to the role.
#pragma once

#include <cstdint>

enum e_KVGetRole : int32_t {
    KVGETROLE_FETCH = 0,
    // A fetch so that the user can open the item.
    KVGETROLE_OPEN = 1,
};
