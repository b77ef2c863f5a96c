// The memory link toward the icon-overlay companion process. Its transport is inert on this
// platform: it never connects, sends nothing and receives nothing, so it stays initialised and the
// switch never uses it; the states, the checks and the shut-down are those of a working link.
#pragma once

#include "core/command/C_KVConnectConfigMemory.h"
#include "core/command/I_KVConnect.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class C_KVConnectThread;
class C_KVReceiveThread;
class I_KVConnectReceive;

class C_KVConnectMemory : public I_KVConnect
{
public:
    static constexpr int kBufferSize = 32768;
    // Shut waits this many steps of kShutStepMs for each thread.
    static constexpr int kShutSteps = 15;
    static constexpr int kShutStepMs = 100;

    C_KVConnectMemory();
    ~C_KVConnectMemory() override;
    C_KVConnectMemory(const C_KVConnectMemory&) = delete;
    C_KVConnectMemory& operator=(const C_KVConnectMemory&) = delete;

    bool Init(I_KVConnectConfig* config) override;
    bool Shut() override;
    // The transport is inert: no thread is started and the state stays as it is.
    bool Connect() override;
    bool Disconnect() override;
    void Registered() override;
    // True unless the link is shut or the command may not cross a link; no byte leaves the process.
    bool Send(unsigned char* bytes, uint32_t length) override;
    e_KVConnectEvent GetConnectionStatus() override { return m_state.load(); }

    // Reports the new state to the receiver while notifying is on.
    void SetState(e_KVConnectEvent state);

    QString GetName() const;
    e_KVConnectMode GetMode() const { return m_mode.load(); }

private:
    friend class C_KVConnectThread;

    // One attempt of the transport; never succeeds here.
    bool TryConnect();
    void LaunchReceiveThread();
    static void Error(const QString& text);

    std::atomic<I_KVConnectReceive*> m_receiver { nullptr };
    std::atomic<e_KVConnectMode> m_mode { KVCONNECT_MODE_CLIENT };
    QString m_name;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::atomic<bool> m_shut { false };
    std::atomic<bool> m_notify { true };
    std::atomic<e_KVConnectEvent> m_state { KVConnectEvent_NotInitialised };
    QMutex m_pipeLock;
    // Guards the name and the hand-over of the threads at shut-down.
    mutable QMutex m_stateLock;
    std::unique_ptr<C_KVConnectThread> m_connectThread;
    std::unique_ptr<C_KVReceiveThread> m_receiveThread;
};
