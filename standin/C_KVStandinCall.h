// One request of the main gate as the stand-in's gates see it: its form (legacy fields or an FLU
// record), the account of its session, and the answer a gate gives.
#pragma once

#include "standin/C_KVStandinProtocol.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class C_KVStandinCall
{
public:
    // The legacy form: the identity alone in "ZORMIT", the request in "command", "param"+n, ...
    bool legacy = false;
    // The version byte of the identity.
    int version = 0;
    std::string command;
    // The FLU form's request record.
    C_KVStandinProtocol::s_Record record;
    // The form's text fields.
    std::map<std::string, std::string> fields;
    // The live session's account (0 without one) and backup set.
    int64_t account = 0;
    std::string backupSet;

    // The answer: body, extra headers, and whether a gate took the request.
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool answered = false;

    // The request record carries its parameters as name/value lists ("parameters", "options").
    bool Builder() const { return !legacy && version >= 8; }
    // A parameter by name: from the "parameters" list of a builder record, else a key of its own.
    std::string Param(const std::string& name) const;
    std::string Option(const std::string& name) const;
    std::string Field(const std::string& name) const;
    std::string Ticket() const { return Field("VEXGARTICKET"); }

    void Reply(const std::string& text);
    // The service error in the request's form: a legacy error line or an ERROR record.
    void Error(int serviceCode, const std::string& text);
    // Answers the session-lost error and gives true when the request has no live session.
    bool NeedsSession();
};
