/*
 * Supplies zero-filling, file opening and sleeping through the standard library; a null buffer, a
 * length of 0 or less and a zero time do nothing.
 */
#include "foundation/KVShims.h"

#include <chrono>
#include <cstring>
#include <thread>

void ZeroMemory(unsigned char* buffer, int length)
{
    if (buffer && length > 0)
        std::memset(buffer, 0, static_cast<size_t>(length));
}

int fopen_s(FILE** stream, const char* path, const char* mode)
{
    if (!stream)
        return 1;
    *stream = (path && mode) ? std::fopen(path, mode) : nullptr;
    return 0;
}

void Sleep(unsigned long milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
