// What the cancel manager calls on an object that works under transactions: the orders it forwards
// only change state that the object's own code tests between its steps.
#pragma once

#include <cstdint>

class I_KVCancel
{
public:
    virtual ~I_KVCancel() = default;
    // Transaction 0 stands for every transaction the object works under.
    virtual void Cancel(uint64_t transaction) = 0;
    virtual void Resume(uint64_t transaction) = 0;
    virtual void Pause(uint64_t transaction) = 0;
};
