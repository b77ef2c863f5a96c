// Which commands may cross a link to another process. An in-process address (a receiver, a
// transaction or a link identity, an object handed over as a 64-bit number) means nothing, or
// something harmful, on the other side, and a file name sent or taken over a link could lead a
// process outside its folders; so only commands whose header names nobody and whose parameters are
// all small numbers and flags cross.
#pragma once

#include <cstdint>

class C_KVCommand;

class C_KVLinkFilter
{
public:
    static bool MayCross(const C_KVCommand& command);
    // False as well for bytes that are no command.
    static bool MayCross(const unsigned char* bytes, uint32_t length);
};
