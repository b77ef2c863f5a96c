/*
 * Keeps a replaceable, unowned pointer to the browser query; with none installed, callers share
 * one static system query.
 */
#include "platform/I_KVDefaultBrowser.h"

#include "platform/C_KVXdgDefaultBrowser.h"

#include <atomic>

namespace {
std::atomic<I_KVDefaultBrowser*> g_defaultBrowser { nullptr };
}

I_KVDefaultBrowser* GetDefaultBrowserQuery()
{
    static C_KVXdgDefaultBrowser system;
    I_KVDefaultBrowser* query = g_defaultBrowser.load();
    return query ? query : &system;
}

void SetDefaultBrowserQuery(I_KVDefaultBrowser* query)
{
    g_defaultBrowser.store(query);
}
