// The thread that would read a connected memory link; the inert transport has nothing to read.
#pragma once

#include <QThread>

#include <atomic>

class C_KVConnectMemory;

class C_KVReceiveThread : public QThread
{
public:
    explicit C_KVReceiveThread(C_KVConnectMemory* link);

    std::atomic<C_KVConnectMemory*> m_link;
    std::atomic<bool> m_stop { false };

protected:
    void run() override { }
};
