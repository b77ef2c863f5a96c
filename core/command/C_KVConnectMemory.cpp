/*
 * Keeps the states, the send check and the shut-down of a memory link whose transport does
 * nothing. Init moves the link from not initialised to initialised and turns notifying on; later
 * changes go through SetState, which also tells the receiver. The two threads are created with the
 * link but not started, and they reach it through their atomic m_link. Shut clears those pointers
 * and waits for a bounded time, while the destructor waits without limit.
 */
#include "core/command/C_KVConnectMemory.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVConnectThread.h"
#include "core/command/C_KVLinkFilter.h"
#include "core/command/C_KVReceiveThread.h"
#include "core/command/I_KVConnectReceive.h"
#include "foundation/KVReport.h"

#include <QMutexLocker>

namespace {
constexpr unsigned long kErrorTag = 2048;

// Waits for a thread in short steps, so that a thread stuck in its transport cannot hold the
// shut-down of the client for long.
void AwaitBriefly(QThread* thread)
{
    // At most 15 steps of 100 ms, so 1.5 s for one thread and 3 s for both; a thread that was
    // never started costs nothing.
    for (int step = 0; step < C_KVConnectMemory::kShutSteps && thread->isRunning(); ++step)
        thread->wait(C_KVConnectMemory::kShutStepMs);
}
} // namespace

C_KVConnectMemory::C_KVConnectMemory()
    : m_buffer(new unsigned char[kBufferSize])
    , m_connectThread(new C_KVConnectThread(this))
    , m_receiveThread(new C_KVReceiveThread(this))
{
}

C_KVConnectMemory::~C_KVConnectMemory()
{
    // Notifying goes off first, so the final SetState below changes the state without calling the
    // receiver, which this link does not own.
    m_notify.store(false);
    m_connectThread->m_link.store(nullptr);
    m_receiveThread->m_stop.store(true);
    m_receiveThread->m_link.store(nullptr);
    // The threads use the link until they end: they must be gone before it is.
    m_connectThread->wait();
    m_receiveThread->wait();
    {
        QMutexLocker locker(&m_pipeLock);
    }
    SetState(KVConnectEvent_NotInitialised);
}

void C_KVConnectMemory::Error(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag, 0);
}

bool C_KVConnectMemory::Init(I_KVConnectConfig* config)
{
    if (!config) {
        Error(QStringLiteral("C_KVConnectMemory::Init > par_config == NULL"));
        return false;
    }
    const auto* memory = dynamic_cast<const C_KVConnectConfigMemory*>(config);
    if (config->GetType() != KVCONNECT_TYPE_MEMORY || !memory) {
        Error(QStringLiteral("C_KVConnectMemory::Init > par_config->GetType() != CONNECT_TYPE_MEMORY"));
        return false;
    }
    // Shut leaves the state alone, so a link that was shut cannot be initialised again.
    if (m_state.load() != KVConnectEvent_NotInitialised) {
        Error(QStringLiteral("C_KVConnectMemory::Init > m_state != KVConnectEvent_NotInitialised"));
        return false;
    }
    m_receiver.store(memory->GetConnectReceive());
    m_mode.store(memory->GetMode());
    {
        QMutexLocker locker(&m_stateLock);
        // Unescaped, the literal is the Windows pipe prefix: the name abc becomes \\.\pipe\abc.
        m_name = QStringLiteral("\\\\.\\pipe\\") + memory->GetName();
    }
    m_notify.store(true);
    // Initialising is not an event the receiver hears of.
    m_state.store(KVConnectEvent_Initialised);
    return true;
}

bool C_KVConnectMemory::Connect()
{
    return false;
}

bool C_KVConnectMemory::TryConnect()
{
    return false;
}

void C_KVConnectMemory::LaunchReceiveThread()
{
    if (m_state.load() != KVConnectEvent_WaitingForConnection) {
        Error(QStringLiteral(
            "C_KVConnectMemory::LaunchReceiveThread > m_state != KVConnectTCPState_WaitingForConnection"));
        return;
    }
    m_receiveThread->start();
}

bool C_KVConnectMemory::Disconnect()
{
    QMutexLocker locker(&m_pipeLock);
    return true;
}

void C_KVConnectMemory::Registered()
{
    SetState(KVConnectEvent_Registered);
}

bool C_KVConnectMemory::Send(unsigned char* bytes, uint32_t length)
{
    if (m_shut.load())
        return false;
    // A refused command fails here even though nothing is transmitted; it is rebuilt from its
    // bytes just to name its identifier in the error.
    if (!C_KVLinkFilter::MayCross(bytes, length)) {
        const C_KVCommand command(bytes, length);
        Error(QStringLiteral("C_KVConnectMemory::Send > command %1 refused: it may not leave the process")
                  .arg(command.GetCommandID()));
        return false;
    }
    return true;
}

void C_KVConnectMemory::SetState(e_KVConnectEvent state)
{
    // The state is stored before the call, so a receiver that asks for GetConnectionStatus in its
    // handler sees the new one.
    m_state.store(state);
    I_KVConnectReceive* receiver = m_receiver.load();
    if (receiver && m_notify.load())
        receiver->ConnectionEvent(state);
}

QString C_KVConnectMemory::GetName() const
{
    QMutexLocker locker(&m_stateLock);
    return m_name;
}

bool C_KVConnectMemory::Shut()
{
    {
        QMutexLocker locker(&m_stateLock);
        m_shut.store(true);
        m_receiveThread->m_stop.store(true);
        m_connectThread->m_link.store(nullptr);
        m_receiveThread->m_link.store(nullptr);
    }
    // Waited for outside the lock: a thread that ends may still report a state.
    AwaitBriefly(m_connectThread.get());
    AwaitBriefly(m_receiveThread.get());
    // Turned off only after the waits, so a thread that ends in time is still heard and one that
    // outlasts them falls silent. The result is true in both cases.
    m_notify.store(false);
    return true;
}
