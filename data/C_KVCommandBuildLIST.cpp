/*
 * Turns the exchange of commands with a vault worker into one call that yields a folder's listing,
 * which can be split into an early send and a later wait. Start opens a token with
 * KVResultHandover, posts the request and keeps the waiter; GetLIST calls Start if nothing is on
 * its way, then waits for the answer. Each token opened here ends in one Close or one Abandon:
 * Close when no listing can come any more, Abandon when a worker may still deliver one.
 */
#include "data/C_KVCommandBuildLIST.h"
#include "data/KVResultHandover.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/I_KVDataContainer.h"
#include "data/I_KVDataInfo.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QElapsedTimer>

#include <memory>

C_KVCommandBuildLIST::C_KVCommandBuildLIST(const I_KVDataInfo* folder, s_KVLISTOptions options)
    : m_folder(folder)
    , m_options(options)
{
}

C_KVCommandBuildLIST::~C_KVCommandBuildLIST()
{
    // No waiter means that nothing was posted or that GetLIST has already settled the token.
    if (!m_waiter)
        return;
    m_waiter.reset();
    KVResultHandover::Abandon(m_token);
}

bool C_KVCommandBuildLIST::Start()
{
    if (m_waiter)
        return true;
    if (!m_folder)
        return false;
    C_KVCommand request(CMD_TOOL_ASK_LIST);
    request.AddParam(QStringLiteral("0"));
    request.AddParam(static_cast<const I_KVSerialize*>(m_folder));
    request.AddParam(m_options.depth);
    request.AddParam(m_options.filesOnly);
    request.AddParam(m_options.foldersOnly);
    request.AddParam(m_options.sort);
    request.AddParam(m_options.firstOnly);
    request.AddParam(m_options.withHidden);
    request.AddParam(m_options.slowDown);
    request.AddParam(m_options.attributeMask);
    request.AddParam(m_options.reserved);
    request.AddParam(m_options.withSystem);
    // The worker makes the listing for this caller; one the caller no longer waits for is freed.
    const uint64_t token = KVResultHandover::Open();
    request.AddParam(token);
    auto waiter = std::make_unique<C_KVCommandSynchrone>();
    // The worker gives the token back: a late reply to a request given up earlier names another.
    waiter->SetAccept([token](const I_KVCommand& reply) {
        uint64_t echoed = 0;
        // A reply without parameter 4 is accepted as it stands; only one naming another token is
        // turned away. With token 8, an echoed 7 is refused.
        return !reply.GetParam(4, &echoed) || echoed == token;
    });
    // The accept filter is set before the request goes out, so that no reply can be taken
    // unchecked. The members change only after a successful Post, which lets a failed Start be
    // tried again.
    if (!waiter->Post(&request, CMD_TOOL_RET_LIST)) {
        KVResultHandover::Close(token);
        return false;
    }
    m_waiter = std::move(waiter);
    m_token = token;
    return true;
}

unsigned short C_KVCommandBuildLIST::GetLIST(I_KVDataContainer*& list, unsigned long long timeoutMs)
{
    list = nullptr;
    m_timedOut = false;
    if (!m_folder)
        return 21;
    QElapsedTimer waited;
    waited.start();
    const bool posted = Start();
    // Moving the waiter out lets the next GetLIST send a fresh request and leaves the destructor
    // nothing to abandon.
    const std::unique_ptr<C_KVCommandSynchrone> waiter(std::move(m_waiter));
    const uint64_t token = m_token;
    I_KVCommand* answer = nullptr;
    if (posted && waiter->Await(answer, timeoutMs)) {
        KVResultHandover::Close(token);
        const std::unique_ptr<I_KVCommand> reply(answer);
        // Stays 1, the general failure, when the reply has no readable result code.
        unsigned short result = 1;
        uint16_t code = 0;
        uint64_t address = 0;
        if (reply->GetParam(0, &code)) {
            result = code;
            // The vault made the container for this caller, in this process, while it waited.
            if (code == 0 && reply->GetParam(3, &address))
                // NOLINTNEXTLINE(performance-no-int-to-ptr): the reply carries the container's address
                list = reinterpret_cast<I_KVDataContainer*>(static_cast<uintptr_t>(address));
        }
        return result;
    }
    if (answer && answer->GetCommandID() == CMD_TOOL_CANCEL_TRANSACTION) {
        delete answer;
        KVResultHandover::Abandon(token);
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVCommandBuildLIST::GetLIST > cancel"),
            KVREPORT_ERROR, 2048);
        return 6;
    }
    delete answer;
    // Await returns false for a failed delivery as well as for a time-out, so the elapsed time
    // decides. With a limit of 5000 ms, a failure after 20 ms is no time-out, one after 5000 ms
    // is. Posting done inside this call counts towards the limit, but time passed since an earlier
    // Start does not.
    m_timedOut = posted && timeoutMs != C_KVCommandSynchrone::kNoTimeout
        && static_cast<unsigned long long>(waited.elapsed()) >= timeoutMs;
    // A worker may still answer a request that timed out; one never delivered has none.
    if (m_timedOut)
        KVResultHandover::Abandon(token);
    else if (posted)
        KVResultHandover::Close(token);
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVCommandBuildLIST::GetLIST > !loc_synch.Send"),
        KVREPORT_ERROR, 2048);
    return 1;
}
