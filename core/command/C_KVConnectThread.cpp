/*
 * Retries a link's transport about once a second until an attempt succeeds or the link clears
 * m_link.
 */
#include "core/command/C_KVConnectThread.h"

#include "core/command/C_KVConnectMemory.h"

namespace {
constexpr unsigned long kRetryMs = 1000;
} // namespace

C_KVConnectThread::C_KVConnectThread(C_KVConnectMemory* link)
    : m_link(link)
{
}

void C_KVConnectThread::run()
{
    while (C_KVConnectMemory* link = m_link.load()) {
        if (link->TryConnect()) {
            link->LaunchReceiveThread();
            return;
        }
        C_KVConnectMemory::Error(QStringLiteral("C_KVConnectMemory::ThreadConnect > Connection failed"));
        if (link->GetConnectionStatus() == KVConnectEvent_WaitingForConnection) {
            link->Disconnect();
            link->SetState(KVConnectEvent_ConnectionFailed);
        }
        // A cleared link is noticed only after this sleep, which fits into the 1.5 s that Shut
        // waits.
        msleep(kRetryMs);
    }
}
