// The answer to a folder's child-information request: how many items it holds and how many bytes
// they take. Vaults and the listing cache make it; it travels in reply commands as its text.
#pragma once

#include "foundation/I_KVSerialize.h"

#include <cstdint>

class I_KVChildInfo : public I_KVSerialize
{
public:
    ~I_KVChildInfo() override = default;

    virtual uint64_t GetSize() const = 0;
    virtual uint32_t Count() const = 0;
};
