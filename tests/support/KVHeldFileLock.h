// A child process that holds an fcntl write lock on a file, as a running Thunderbird or Firefox
// holds its profile lock, until the object goes.
#pragma once

#include <QString>

#include <sys/types.h>

class C_KVHeldFileLock
{
public:
    // Creates the file when missing; check Held().
    explicit C_KVHeldFileLock(const QString& path);
    ~C_KVHeldFileLock();
    C_KVHeldFileLock(const C_KVHeldFileLock&) = delete;
    C_KVHeldFileLock& operator=(const C_KVHeldFileLock&) = delete;

    bool Held() const { return m_held; }
    pid_t Pid() const { return m_child; }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_held = false;
};
