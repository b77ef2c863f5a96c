// A part of the stand-in service that answers some requests of the main gate and some test-hook
// actions. The server asks each gate in turn until one takes the request.
#pragma once

#include <functional>
#include <string>

class C_KVStandinCall;

class I_KVStandinGate
{
public:
    using Param = std::function<std::string(const char*)>;

    virtual ~I_KVStandinGate() = default;
    // Answers the request when it is one of this gate's (setting call.answered).
    virtual void Answer(C_KVStandinCall& call) = 0;
    // A test-hook action of this gate: true when taken; answer is "ok" or a reason to refuse.
    virtual bool Control(const std::string& action, const Param& param, std::string& answer)
    {
        (void)action;
        (void)param;
        (void)answer;
        return false;
    }
};
