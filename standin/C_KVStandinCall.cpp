/*
 * Reads a request's values in whichever form it came and stores a gate's answer or service error
 * as the reply; a missing form field reads as empty text.
 */
#include "standin/C_KVStandinCall.h"

std::string C_KVStandinCall::Param(const std::string& name) const
{
    return Builder() ? record.Named("parameters", name) : record.Value(name);
}

std::string C_KVStandinCall::Option(const std::string& name) const
{
    return record.Named("options", name);
}

std::string C_KVStandinCall::Field(const std::string& name) const
{
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

void C_KVStandinCall::Reply(const std::string& text)
{
    body = text;
    answered = true;
}

void C_KVStandinCall::Error(int serviceCode, const std::string& text)
{
    Reply(legacy ? C_KVStandinProtocol::ErrorLine(serviceCode, text) : C_KVStandinProtocol::ErrorRecord(serviceCode));
}

bool C_KVStandinCall::NeedsSession()
{
    // Account 0 means no live session. On true the error is already the reply, and another Reply
    // would overwrite it.
    if (account != 0)
        return false;
    Error(29, "session lost");
    return true;
}
