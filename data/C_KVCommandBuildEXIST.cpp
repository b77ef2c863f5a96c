#include "data/C_KVCommandBuildEXIST.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVVaultResult.h"
#include "data/KVResultHandover.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <memory>

namespace {

using t_Items = QList<const I_KVDataInfo*>;

void Release(t_Items* items)
{
    qDeleteAll(*items);
    delete items;
}

} // namespace

C_KVCommandBuildEXIST::C_KVCommandBuildEXIST(const QList<const I_KVDataInfo*>* items)
    : m_items(items)
{
}

C_KVCommandBuildEXIST::~C_KVCommandBuildEXIST()
{
    delete m_result;
}

I_KVVaultResult* C_KVCommandBuildEXIST::GetEXIST_LIST()
{
    if (!m_items || m_items->isEmpty())
        return nullptr;
    // The worker reads the list by its address on its own thread, and a cancel ends this wait while it
    // may still be reading: it gets a copy of its own, which only a reply shows it is done with.
    auto* copy = new t_Items;
    for (const I_KVDataInfo* item : *m_items)
        copy->append(item ? item->Clone() : nullptr);
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(copy));
    KVResultHandover::Open(address);
    C_KVCommand request(CMD_TOOL_ASK_VAULT_EXIST_LIST_PTR);
    request.AddParam(address);

    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    if (waiter.Send(&request, CMD_TOOL_RET_VAULT_EXIST_LIST_PTR, answer, C_KVCommandSynchrone::kNoTimeout)) {
        KVResultHandover::Close(address);
        Release(copy);
        const std::unique_ptr<I_KVCommand> reply(answer);
        uint64_t results = 0;
        if (!reply->GetParam(0, &results) || results == 0)
            return nullptr;
        delete m_result;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the reply carries the results' address as a number
        m_result = reinterpret_cast<I_KVVaultResult*>(static_cast<uintptr_t>(results));
        return m_result;
    }
    if (answer && answer->GetCommandID() == CMD_TOOL_CANCEL_TRANSACTION) {
        // The worker may still be reading the copy: it frees the copy and its results once done.
        KVReport(
            QStringLiteral("C_KVCommandBuildEXIST::GetEXIST_LIST > existence check cancelled"), KVREPORT_PRIMARY, 1);
        m_cancelled = true;
        delete answer;
        KVResultHandover::Abandon(address);
        return nullptr;
    }
    delete answer;
    // Undelivered or never sent: no worker holds the copy.
    KVResultHandover::Close(address);
    Release(copy);
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
            + QStringLiteral("C_KVCommandBuildEXIST::GetEXIST_LIST > synchronous existence request failed"),
        KVREPORT_ERROR, 2048);
    return nullptr;
}

bool C_KVCommandBuildEXIST::WorkerDone(uint64_t listAddress, I_KVVaultResult* results)
{
    return KVResultHandover::Deliver(listAddress, [listAddress, results] {
        delete results;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the handover keeps the list's address as a number
        Release(reinterpret_cast<t_Items*>(static_cast<uintptr_t>(listAddress)));
    });
}
