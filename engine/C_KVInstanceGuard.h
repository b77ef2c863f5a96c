// Keeps a second engine of the same client, application and user from running on the same data: a
// one-byte shared-memory segment named after them, and a lock file in the user data folder whose
// kernel lock goes with the process, so that what a killed engine leaves behind never blocks a start.
#pragma once

#include <QString>

#include <memory>

class QSharedMemory;

class C_KVInstanceGuard
{
public:
    explicit C_KVInstanceGuard(const QString& lockPath);
    // Releases the segment and the lock.
    ~C_KVInstanceGuard();
    C_KVInstanceGuard(const C_KVInstanceGuard&) = delete;
    C_KVInstanceGuard& operator=(const C_KVInstanceGuard&) = delete;

    // Takes the lock file; false when another process holds it (HeldElsewhere()) or it cannot be used.
    // Made before anything of the running engine's data is touched; Acquire makes it when not done.
    bool Lock();
    bool HeldElsewhere() const { return m_heldElsewhere; }
    // key: client, application and user names joined. True when this is the only instance; false,
    // after the log lines, when another one runs.
    bool Acquire(const QString& key, const QString& exeGuiName);
    void Release();
    // Logs the refusal of a second instance.
    static void ReportRefusal(const QString& exeGuiName);

    // The lock file's name inside the user data folder.
    static QString LockFileName() { return QStringLiteral(".instance.lock"); }

private:
    QString m_lockPath;
    bool m_tried = false;
    bool m_locked = false;
    bool m_heldElsewhere = false;
    std::unique_ptr<QSharedMemory> m_memory;
    int m_lockFd = -1;
};
