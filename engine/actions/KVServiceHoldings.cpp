/*
 * Obtains two file counts for a backup set, one from the service and one added up from the vault
 * caches. Both come from commands that block until an answer or a timeout; parameter 0 of the
 * answer is a result code, 0 for success, and a later one carries the object with the count. A
 * failed question gives -1 for the service but 0 for a vault, so a missing answer does not make
 * the caches seem to hold more.
 */
#include "engine/actions/KVServiceHoldings.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultToRestore.h"
#include "data/I_KVChildInfo.h"
#include "foundation/KVCommandID.h"
#include "vault/C_KVLSBackupCache.h"

#include <memory>

namespace {

constexpr unsigned long long kServiceTimeoutMs = 20000;
constexpr unsigned long long kCacheTimeoutMs = 60000;

int64_t ServiceFiles()
{
    // The figures kept in memory follow this client's own uploads, not what the service lost.
    if (C_KVLSBackupCache* cache = C_KVLSBackupCache::GetCache())
        cache->Invalidate();
    C_KVCommand ask(CMD_TOOL_ASK_BACKUP_INFO);
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool sent = waiter.SendForAll(&ask, CMD_TOOL_RET_BACKUP_INFO, answer, kServiceTimeoutMs);
    const std::unique_ptr<I_KVCommand> reply(answer);
    uint16_t result = 1;
    // The order matters: reply is dereferenced only after a send that succeeded.
    if (!sent || !reply->GetParam(0, &result) || result != 0)
        return -1;
    I_KVSerialize* object = nullptr;
    if (reply->GetNbParam() < 2 || !reply->GetParam(1, &object))
        return -1;
    // The object is owned apart from the reply; one of another type counts as no figure.
    const std::unique_ptr<I_KVSerialize> owned(object);
    const auto* info = dynamic_cast<const C_KVDataBackupInfo*>(owned.get());
    return info ? info->m_nbFiles : -1;
}

// The files the vault's cache holds below its root; 0 when the cache has no complete root listing.
int64_t CachedFiles(long vault)
{
    const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(static_cast<int32_t>(vault)));
    if (!root)
        return 0;
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_CHILDINFO);
    ask.AddParam(static_cast<const I_KVSerialize*>(root.get()));
    ask.AddParam(true);
    ask.AddParam(true);
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool sent = waiter.Send(&ask, CMD_TOOL_RET_VAULT_CHILDINFO, answer, kCacheTimeoutMs);
    const std::unique_ptr<I_KVCommand> reply(answer);
    uint16_t result = 1;
    I_KVSerialize* object = nullptr;
    if (!sent || !reply->GetParam(0, &result) || result != 0 || reply->GetNbParam() < 3 || !reply->GetParam(2, &object))
        return 0;
    const std::unique_ptr<I_KVSerialize> owned(object);
    const auto* info = dynamic_cast<const I_KVChildInfo*>(owned.get());
    return info ? info->Count() : 0;
}

} // namespace

s_KVServiceHoldings KVCountServiceHoldings(const C_KVVaultToRestore* table)
{
    s_KVServiceHoldings holdings;
    // Both figures stay -1, so ServiceLostFiles() is false.
    if (!table)
        return holdings;
    int64_t cached = 0;
    // With vaults of 120 files, no listing and 30, cached is 150; a service count of 100 then
    // reads as lost files, 150 does not.
    for (long vault : table->RemoteIDs())
        cached += CachedFiles(vault);
    holdings.cached = cached;
    holdings.service = ServiceFiles();
    return holdings;
}
