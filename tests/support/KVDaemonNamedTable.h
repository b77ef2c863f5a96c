// The system's process table, in which one process of the test (its copy of the watcher daemon)
// answers to the daemon's name: the engine finds its daemon while no other test's daemon counts.
#pragma once

#include "platform/C_KVProcProcessTable.h"
#include "platform/I_KVProcessTable.h"

class C_KVDaemonNamedTable : public I_KVProcessTable
{
public:
    explicit C_KVDaemonNamedTable(qint32 pid)
        : m_pid(pid)
    {
    }
    bool Read(QVector<s_Entry>& entries, int& error) const override
    {
        if (!m_system.Read(entries, error))
            return false;
        for (s_Entry& entry : entries)
            if (entry.pid == m_pid)
                entry.name = "KVMacFSWatcher";
        return true;
    }
    int NameLength() const override { return m_system.NameLength(); }

private:
    C_KVProcProcessTable m_system;
    qint32 m_pid;
};
