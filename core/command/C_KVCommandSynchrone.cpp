/*
 * Turns the asynchronous command switch into a blocking call. Post stamps the request with this
 * object's identity, registers for the reply and for the undelivered notice, then sends. The
 * delivery thread enters through ReceiveCommand, leaves a copy in m_reply and wakes the waiter,
 * and Await takes that copy out. m_bus is set while a request is posted, so a Post has to be
 * finished by Await before the next one is accepted.
 */
#include "core/command/C_KVCommandSynchrone.h"

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QElapsedTimer>

C_KVCommandSynchrone::~C_KVCommandSynchrone()
{
    // Leaving the switch comes first: while still registered, this object could be handed another
    // reply after the delete.
    Unpost();
    delete m_reply.exchange(nullptr);
}

bool C_KVCommandSynchrone::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    // True lets the delivery go on to the next receiver and false ends it here; a command
    // addressed to someone else must go on.
    if (command->GetReceiverID() != Identity())
        return true;
    // The undelivered notice bypasses the filter, otherwise a filter that refuses it would leave
    // Await waiting until its time-out.
    if (m_accept && command->GetCommandID() != CMD_TOOL_UNDELIVERED && !m_accept(*command))
        return true;
    // The delivery thread deletes its command after delivering it, so the waiter needs a copy of
    // its own.
    auto* copy = new C_KVCommand(command->GetBuffer(), command->GetBufferSize());
    {
        QMutexLocker lock(&m_arrivalMutex);
        // A second reply replaces a first one not yet taken. Storing under the mutex closes the
        // gap between Await's check and its wait, where a wake-up would be lost.
        delete m_reply.exchange(copy);
        m_arrived.wakeAll();
    }
    return m_passOn.load();
}

bool C_KVCommandSynchrone::SendForAll(
    I_KVCommand* request, unsigned long replyID, I_KVCommand*& reply, unsigned long long timeout)
{
    m_passOn = true;
    return Send(request, replyID, reply, timeout);
}

bool C_KVCommandSynchrone::Send(
    I_KVCommand* request, unsigned long replyID, I_KVCommand*& reply, unsigned long long timeout)
{
    return Post(request, replyID) && Await(reply, timeout);
}

bool C_KVCommandSynchrone::Post(I_KVCommand* request, unsigned long replyID)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
    if (!request || !bus || m_bus)
        return false;
    const uint64_t identity = Identity();
    request->SetReceiverID(identity);
    request->SetTransactionID(identity);
    // A reply left over from a cancelled wait must not answer this request.
    delete m_reply.exchange(nullptr);

    m_bus = bus;
    m_requestID = request->GetCommandID();
    // Registration and transaction come before SendCommand, because the reply may arrive before
    // that call returns.
    bus->AddReceive(this, KVSWITCH_PRIORITY_SYNCHRONE);
    bus->RegisterCommandID(static_cast<uint32_t>(replyID), this);
    bus->RegisterCommandID(CMD_TOOL_UNDELIVERED, this);
    StartTransaction(identity);
    bus->SendCommand(request);
    return true;
}

void C_KVCommandSynchrone::Unpost()
{
    if (!m_bus)
        return;
    // Once removed, the delivery thread no longer touches the reply.
    m_bus->RemoveReceive(this);
    EndTransaction(Identity());
    m_bus = nullptr;
}

bool C_KVCommandSynchrone::Await(I_KVCommand*& reply, unsigned long long timeout)
{
    if (!m_bus)
        return false;
    const uint64_t identity = Identity();
    QElapsedTimer clock;
    clock.start();
    // The limit is tested between waits of at most 10 ms, so a time-out of 25 ends after about 30
    // ms. With 0, only a reply that is already there counts.
    while (!m_reply.load() && static_cast<unsigned long long>(clock.elapsed()) < timeout) {
        {
            QMutexLocker lock(&m_arrivalMutex);
            if (!m_reply.load())
                m_arrived.wait(&m_arrivalMutex, kPollMs);
        }
        if (IsCancellled(identity)) {
            Unpost();
            reply = new C_KVCommand(CMD_TOOL_CANCEL_TRANSACTION);
            return false;
        }
    }
    // Unposting before taking the reply means that one arriving at the last moment is still
    // returned and none can follow it.
    Unpost();

    C_KVCommand* answer = m_reply.exchange(nullptr);
    if (answer && answer->GetCommandID() != CMD_TOOL_UNDELIVERED) {
        reply = answer;
        return true;
    }
    if (answer) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVCommandSynchrone::Send() the switch could not deliver cmdID ")
                + QString::number(m_requestID),
            KVREPORT_ERROR, 2048);
        delete answer;
        return false;
    }
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVCommandSynchrone::Send() timeout for cmdID ")
            + QString::number(m_requestID),
        KVREPORT_ERROR, 2048);
    return false;
}
