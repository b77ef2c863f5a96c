#include "foundation/I_KVCommand.h"

#include <atomic>

namespace {
std::atomic<KVCommandMaker> g_maker { nullptr };
}

void SetCommandMaker(KVCommandMaker maker)
{
    g_maker.store(maker);
}

I_KVCommand* KVNewCommand(uint32_t id)
{
    KVCommandMaker maker = g_maker.load();
    return maker ? maker(id) : nullptr;
}
