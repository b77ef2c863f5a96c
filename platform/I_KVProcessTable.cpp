/*
 * Supplies the process table in use, installed or system, and a default Running built on Read.
 */
#include "platform/I_KVProcessTable.h"

#include "platform/C_KVProcProcessTable.h"

#include <atomic>

namespace {
std::atomic<I_KVProcessTable*> g_table { nullptr };
}

// Scans a full fresh reading. A table that cannot be read also gives false, so false alone does
// not prove the process has ended.
bool I_KVProcessTable::Running(qint32 pid) const
{
    QVector<s_Entry> entries;
    int error = 0;
    if (!Read(entries, error))
        return false;
    for (const s_Entry& entry : qAsConst(entries)) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

I_KVProcessTable* GetProcessTable()
{
    static C_KVProcProcessTable system;
    I_KVProcessTable* table = g_table.load();
    return table ? table : &system;
}

void SetProcessTable(I_KVProcessTable* table)
{
    g_table.store(table);
}
