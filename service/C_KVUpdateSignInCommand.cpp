/*
 * Signs in by sending one command and blocking until its answer or the timeout. Each failure
 * returns false, and ticket is written only after a zero result that comes with a text parameter.
 */
#include "service/C_KVUpdateSignInCommand.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataLoginInfo.h"
#include "foundation/KVCommandID.h"

#include <memory>

bool C_KVUpdateSignInCommand::SignInAndWait(const C_KVDataLoginInfo& login, unsigned long timeoutMs, QString& ticket)
{
    C_KVCommand request(CMD_TOOL_ASK_LOGIN);
    request.AddParam(&login);
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool answered = waiter.Send(&request, CMD_TOOL_RET_LOGIN, answer, timeoutMs);
    // Takes ownership of the answer before the checks, so every return below frees it.
    std::unique_ptr<I_KVCommand> reply(answer);
    if (!answered || !reply || reply->GetCommandID() != CMD_TOOL_RET_LOGIN)
        return false;
    int16_t result = -1;
    QString text;
    if (!reply->GetParam(0, &result) || result != 0 || !reply->GetParam(2, &text))
        return false;
    ticket = text;
    return !ticket.isEmpty();
}
