#include "foundation/KVMachineKey.h"

#include <atomic>

namespace {
std::atomic<KVMachineKeySource> g_source { nullptr };
}

void SetMachineKeySource(KVMachineKeySource source)
{
    g_source.store(source);
}

QString GetCryptMachineKey()
{
    const KVMachineKeySource source = g_source.load();
    return source ? source() : QString();
}
