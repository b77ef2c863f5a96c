/*
 * Holds the receiver, mode and name that C_KVConnectMemory::Init reads through the getters.
 */
#include "core/command/C_KVConnectConfigMemory.h"

#include <utility>

C_KVConnectConfigMemory::C_KVConnectConfigMemory(I_KVConnectReceive* receiver, e_KVConnectMode mode, QString name)
    : m_receiver(receiver)
    , m_mode(mode)
    , m_name(std::move(name))
{
}
