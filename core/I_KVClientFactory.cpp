/*
 * Gives null, which leaves the centre with its generic factory.
 */
#include "core/I_KVClientFactory.h"

I_KVClientFactory* I_KVClientFactory::CreateFactory()
{
    return nullptr;
}
