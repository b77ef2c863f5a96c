// Shared pieces of the tests that drive the meta vault over the command bus: the kit's recorder and
// the small readers of replies those tests use.
#pragma once

#include "core/command/C_KVCommand.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVSerialize.h"
#include "tests/support/KVCommandRecorder.h"

#include <QString>

#include <memory>

namespace kvtest {

// The record parameter rebuilt as the wanted kind; null (and nothing kept) for another kind.
template <typename T> std::unique_ptr<T> RecordAt(const I_KVCommand& command, unsigned int index)
{
    I_KVSerialize* object = nullptr;
    if (!command.GetParam(index, &object))
        return nullptr;
    T* typed = dynamic_cast<T*>(object);
    if (!typed)
        delete object;
    return std::unique_ptr<T>(typed);
}

// A reply's result, its first parameter.
inline uint16_t ResultOf(const I_KVCommand& command)
{
    uint16_t result = 999;
    command.GetParam(0, &result);
    return result;
}

// The listing caches and the registry are encrypted with the machine's key.
inline QString TestMachineKey()
{
    return QStringLiteral("-2077411283");
}

} // namespace kvtest
