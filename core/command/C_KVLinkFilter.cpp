/*
 * Lets a command through only if its header has an identifier but no receiver, transaction or
 * connection, and its parameters are all listed integer or flag types. Raw bytes are first turned
 * into a command.
 */
#include "core/command/C_KVLinkFilter.h"

#include "core/command/C_KVCommand.h"

bool C_KVLinkFilter::MayCross(const C_KVCommand& command)
{
    if (command.GetCommandID() == 0)
        return false;
    if (command.GetReceiverID() != 0 || command.GetTransactionID() != 0 || command.GetConnectID() != 0)
        return false;
    for (unsigned int i = 0; i < command.GetNbParam(); ++i) {
        switch (command.GetParamType(i)) {
        case C_KVCommand::KVPARAM_INT16:
        case C_KVCommand::KVPARAM_UINT16:
        case C_KVCommand::KVPARAM_INT32:
        case C_KVCommand::KVPARAM_UINT32:
        case C_KVCommand::KVPARAM_BOOL:
            break;
        // A parameter type added later stays refused until it is listed above.
        default:
            return false;
        }
    }
    return true;
}

bool C_KVLinkFilter::MayCross(const unsigned char* bytes, uint32_t length)
{
    if (!bytes)
        return false;
    const C_KVCommand command(bytes, length);
    return MayCross(command);
}
