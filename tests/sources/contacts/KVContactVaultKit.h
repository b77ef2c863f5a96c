// What every contact vault's tests check alike: the capabilities and the requests it refuses.
#pragma once

#include "data/C_KVDataContactsInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "vault/I_KVVault.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvtest {

// Capabilities 0, 1, 5 and from 15 on; every request but listing, existence, fetch and store
// refused at once, the empty flag untouched.
inline void ExpectContactVaultRefusals(I_KVVault* vault, const C_KVDataFolderInfo& folder)
{
    for (int cap = 0; cap < 40; ++cap)
        EXPECT_EQ(
            vault->GetVaultCapability(static_cast<e_KVVaultCap>(cap)), cap == 0 || cap == 1 || cap == 5 || cap >= 15)
            << cap;
    C_KVDataFolderInfo root = folder;
    C_KVDataContactsInfo record;
    QString text;
    unsigned long long number = 0;
    bool empty = true;
    const std::vector<e_KVNetResult> refused = {
        vault->Req_COPY(1, &record, &record, false),
        vault->Req_MOVE(1, &record, &record),
        vault->Req_RENAME(1, &record, &record),
        vault->Req_DELETE(1, { &record }, true, nullptr),
        vault->Req_CREATE(1, &root),
        vault->Req_EXIST_LIST(1, { &record }, nullptr),
        vault->Req_GETCHILDINFO(1, &root, nullptr, false, false),
        vault->Req_INFO(1, &number, &number),
        vault->Req_GETSIZE(1, "/", "x", &number, true),
        vault->Req_LINK_CREATE(1, {}, {}, text, text, QString(), false),
        vault->Req_LINK_UPDATE(1, QString(), QString(), false),
        vault->Req_EMPTY_TRASH(1),
        vault->Req_RESTORE_TRASH(1, { &record }, nullptr),
        vault->Req_IS_EMPTY(empty),
    };
    for (size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(refused[i], KVNET_NOT_SUPPORTED) << i;
    EXPECT_TRUE(empty);
}

} // namespace kvtest
