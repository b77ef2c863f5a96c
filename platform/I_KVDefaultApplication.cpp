/*
 * Hands out the installed query or a system one built at the first request. The pointer is not
 * owned: an installed object must outlive its use.
 */
#include "platform/I_KVDefaultApplication.h"

#include "platform/C_KVXdgDefaultApplication.h"

#include <atomic>

namespace {
std::atomic<I_KVDefaultApplication*> g_defaultApplication { nullptr };
}

I_KVDefaultApplication* GetDefaultApplicationQuery()
{
    static C_KVXdgDefaultApplication system;
    I_KVDefaultApplication* query = g_defaultApplication.load();
    return query ? query : &system;
}

void SetDefaultApplicationQuery(I_KVDefaultApplication* query)
{
    g_defaultApplication.store(query);
}
