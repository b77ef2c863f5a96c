// The failing device of the tests: while it lives, every write of this process past the given file
// size fails with EFBIG, as on a full disk, so a writer's failure path runs on real files.
#pragma once

#include <sys/resource.h>

class C_KVFileSizeLimit
{
public:
    explicit C_KVFileSizeLimit(rlim_t bytes);
    ~C_KVFileSizeLimit();
    C_KVFileSizeLimit(const C_KVFileSizeLimit&) = delete;
    C_KVFileSizeLimit& operator=(const C_KVFileSizeLimit&) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
