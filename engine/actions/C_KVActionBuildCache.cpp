/*
 * Works in two passes over the remote vault ids of the restore table: it sends a cache reset for
 * each vault, lets them settle, then requests a listing of each root and throws the reply away, as
 * only the listing's effect on the cache is wanted. Action marks the run as started, and the
 * destructor sends the end notice on the strength of that mark, so the notice goes out when the
 * object is destroyed and not when Action returns.
 */
#include "engine/actions/C_KVActionBuildCache.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVVaultToRestore.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "selection/C_KVBackupSelection.h"

#include <QThread>

#include <memory>

namespace {
constexpr unsigned long kErrorTag = 2048;
const QString kRequester = QStringLiteral("BuildCache");
} // namespace

C_KVActionBuildCache::C_KVActionBuildCache() = default;

C_KVActionBuildCache::~C_KVActionBuildCache()
{
    if (m_started)
        Send(CMD_TOOL_BUILD_CACHE_END);
}

I_KVAction* C_KVActionBuildCache::Clone() const
{
    return new C_KVActionBuildCache;
}

QString C_KVActionBuildCache::GetActionName() const
{
    return QStringLiteral("C_KVActionBuildCache");
}

bool C_KVActionBuildCache::ReceiveCommand(I_KVCommand*)
{
    return true;
}

void C_KVActionBuildCache::Action()
{
    // Set before the table is checked, so a run that stops for want of a table still sends its end
    // notice.
    m_started = true;
    const C_KVBackupSelection* selection = GetBackupSelection();
    const C_KVVaultToRestore* table = selection ? selection->GetVaultToRestore() : nullptr;
    if (!table) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVActionBuildCache::Action()  restoring vault is NULL"),
            KVREPORT_ERROR, kErrorTag);
        return;
    }
    const QList<long> vaults = table->RemoteIDs();
    const I_KVCentreAccess* centre = GetCentreAccess();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    for (long vault : vaults) {
        C_KVCommand reset(CMD_TOOL_RESET_CACHE);
        reset.AddParam(static_cast<int32_t>(vault));
        if (bus)
            bus->SendCommand(&reset);
        QThread::msleep(kResetPauseMs);
    }
    // No listing starts before all resets are sent and this time has passed, so that a late reset
    // does not empty a cache just filled. With three vaults the first listing starts after at
    // least 3 * 250 + 1000 = 1750 ms.
    QThread::msleep(kSettleMs);
    for (long vault : vaults) {
        const std::unique_ptr<C_KVDataFolderInfo> root(C_KVDataUtils::GetRoot(static_cast<int32_t>(vault)));
        // A vault without a root is skipped; the others are still listed.
        if (!root)
            continue;
        C_KVCommand list(CMD_TOOL_ASK_VAULT_LIST);
        list.AddParam(kRequester);
        list.AddParam(static_cast<const I_KVSerialize*>(root.get()));
        list.AddParam(static_cast<uint32_t>(1));
        for (bool flag : { false, false, false, false, true, true })
            list.AddParam(flag);
        C_KVCommandSynchrone waiter;
        I_KVCommand* reply = nullptr;
        // Waits for each answer before the next vault is asked. The outcome is not examined, so a
        // failed listing does not stop the rest.
        waiter.Send(&list, CMD_TOOL_RET_VAULT_LIST, reply, C_KVCommandSynchrone::kNoTimeout);
        delete reply;
    }
}
