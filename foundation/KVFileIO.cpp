#include "foundation/KVFileIO.h"

#include <cerrno>

#include <sys/types.h>
#include <unistd.h>

namespace {

// One loop for both directions: call moves at most length bytes at the offset and answers how many.
template <typename Byte, typename Call>
bool WholeBuffer(Call call, int fd, Byte* at, size_t length, unsigned long long offset)
{
    while (length > 0) {
        const ssize_t moved = call(fd, at, length, static_cast<off_t>(offset));
        if (moved < 0 && errno == EINTR)
            continue;
        if (moved <= 0)
            return false;
        at += moved;
        length -= static_cast<size_t>(moved);
        offset += static_cast<unsigned long long>(moved);
    }
    return true;
}

} // namespace

bool WriteAllAt(int fd, const void* bytes, size_t length, unsigned long long offset)
{
    return WholeBuffer(::pwrite, fd, static_cast<const char*>(bytes), length, offset);
}

bool ReadAllAt(int fd, void* bytes, size_t length, unsigned long long offset)
{
    return WholeBuffer(::pread, fd, static_cast<char*>(bytes), length, offset);
}
