// A source of priorities for the records entering a priority queue: larger comes out sooner.
#pragma once

#include <cstdint>

class I_KVDataInfo;

class I_KVPriority
{
public:
    virtual ~I_KVPriority() = default;
    virtual uint64_t Evaluate(const I_KVDataInfo* record) const = 0;
    // A new source of the same kind and settings, owned by the caller.
    virtual I_KVPriority* Clone() const = 0;
};
