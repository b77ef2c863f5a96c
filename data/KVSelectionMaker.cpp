#include "data/KVSelectionMaker.h"

#include "foundation/KVReport.h"

#include <atomic>

namespace {
std::atomic<KVDataInfoSelectionMaker> g_selectionMaker { nullptr };
constexpr unsigned long kErrorTag = 2048;

void ReportError(const char* text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QLatin1String(text), KVREPORT_ERROR, kErrorTag);
}
} // namespace

bool SetDataInfoSelectionMaker(KVDataInfoSelectionMaker maker)
{
    if (!maker) {
        g_selectionMaker.store(nullptr);
        return true;
    }
    KVDataInfoSelectionMaker none = nullptr;
    if (g_selectionMaker.compare_exchange_strong(none, maker))
        return true;
    ReportError("SetDataInfoSelectionMaker() > a selection maker is installed already");
    return false;
}

I_KVDataInfoSelection* NewDataInfoSelection()
{
    const KVDataInfoSelectionMaker maker = g_selectionMaker.load();
    if (!maker) {
        ReportError("NewDataInfoSelection() > no selection maker installed");
        return nullptr;
    }
    return maker();
}
