/*
 * Keeps one process-wide copy of the installed parts; the flag, not the copy's contents, decides
 * whether callers get a pointer or null.
 */
#include "gui/custo/KVCustoParts.h"

namespace {
s_KVCustoParts g_parts;
bool g_installed = false;
} // namespace

bool KVInstallCustoParts(const s_KVCustoParts& parts)
{
    if (g_installed)
        return false;
    g_parts = parts;
    g_installed = true;
    return true;
}

const s_KVCustoParts* KVGetCustoParts()
{
    return g_installed ? &g_parts : nullptr;
}

void KVUninstallCustoParts()
{
    g_parts = s_KVCustoParts();
    g_installed = false;
}
