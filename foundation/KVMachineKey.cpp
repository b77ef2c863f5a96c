/*
 * Fetches the machine key text through a function pointer: the replacement held in an atomic, else
 * the source in the core parts.
 */
#include "foundation/KVMachineKey.h"

#include "foundation/C_KVLayerParts.h"
#include "foundation/KVCoreParts.h"

#include <atomic>

namespace {
std::atomic<KVMachineKeySource> g_replacement { nullptr };
}

void SetMachineKeySource(KVMachineKeySource source)
{
    g_replacement.store(source);
}

QString GetCryptMachineKey()
{
    // Loaded once, so the pointer tested is the pointer called even if another thread resets it in
    // between.
    if (const KVMachineKeySource replacement = g_replacement.load())
        return replacement();
    const s_KVCoreParts* parts = KVGetCoreParts();
    if (!parts || !parts->machineKey) {
        KVReportSeamError(QStringLiteral("GetCryptMachineKey() > no machine key source installed"));
        return QString();
    }
    return parts->machineKey();
}
