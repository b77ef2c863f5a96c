#include "selection/I_KVMailClients.h"

#include "foundation/KVReport.h"

#include <atomic>

namespace {
std::atomic<I_KVMailClients*> g_mailClients { nullptr };
constexpr unsigned long kErrorTag = 2048;

void ReportError(const char* text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QLatin1String(text), KVREPORT_ERROR, kErrorTag);
}
} // namespace

bool SetMailClients(I_KVMailClients* clients)
{
    if (!clients) {
        g_mailClients.store(nullptr);
        return true;
    }
    I_KVMailClients* none = nullptr;
    if (g_mailClients.compare_exchange_strong(none, clients))
        return true;
    ReportError("SetMailClients() > the mail sources are installed already");
    return false;
}

I_KVMailClients* GetMailClients()
{
    I_KVMailClients* clients = g_mailClients.load();
    if (!clients)
        ReportError("GetMailClients() > the mail sources are not installed");
    return clients;
}
