/*
 * Builds the thread object around its link without starting it.
 */
#include "core/command/C_KVReceiveThread.h"

C_KVReceiveThread::C_KVReceiveThread(C_KVConnectMemory* link)
    : m_link(link)
{
}
