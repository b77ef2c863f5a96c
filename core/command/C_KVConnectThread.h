// The thread that keeps trying to connect a memory link until the link lets it go; the link's
// transport never connects on this platform, so the client never starts it.
#pragma once

#include <QThread>

#include <atomic>

class C_KVConnectMemory;

class C_KVConnectThread : public QThread
{
public:
    explicit C_KVConnectThread(C_KVConnectMemory* link);

    // Clearing the link ends the loop after its current attempt.
    std::atomic<C_KVConnectMemory*> m_link;
    std::atomic<bool> m_stop { false };

protected:
    void run() override;
};
