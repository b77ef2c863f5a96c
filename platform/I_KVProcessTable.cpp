#include "platform/I_KVProcessTable.h"

#include "platform/C_KVProcProcessTable.h"

#include <atomic>

namespace {
std::atomic<I_KVProcessTable*> g_table { nullptr };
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
