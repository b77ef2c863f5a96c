#include "tests/support/KVCommandRecorder.h"

#include "foundation/I_KVCommand.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutexLocker>

bool C_KVCommandRecorder::ReceiveCommand(I_KVCommand* command)
{
    s_Received received;
    received.id = command->GetCommandID();
    received.transaction = command->GetTransactionID();
    received.receiver = command->GetReceiverID();
    received.atMs = QDateTime::currentMSecsSinceEpoch();
    for (unsigned int i = 0; i < command->GetNbParam(); ++i) {
        uint64_t wide = 0;
        uint32_t middle = 0;
        uint16_t narrow = 0;
        int16_t signedNarrow = 0;
        if (command->GetParam(i, &wide))
            received.numbers.append(wide);
        else if (command->GetParam(i, &middle))
            received.numbers.append(middle);
        else if (command->GetParam(i, &narrow))
            received.numbers.append(narrow);
        else if (command->GetParam(i, &signedNarrow))
            received.numbers.append(static_cast<uint64_t>(static_cast<int64_t>(signedNarrow)));
    }
    QMutexLocker locker(&m_mutex);
    m_received.append(received);
    m_arrived.wakeAll();
    return true;
}

QList<C_KVCommandRecorder::s_Received> C_KVCommandRecorder::Received(uint32_t id) const
{
    QMutexLocker locker(&m_mutex);
    QList<s_Received> out;
    for (const s_Received& received : m_received)
        if (id == 0 || received.id == id)
            out.append(received);
    return out;
}

int C_KVCommandRecorder::Count(uint32_t id) const
{
    return Received(id).size();
}

bool C_KVCommandRecorder::WaitFor(uint32_t id, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_mutex);
    for (;;) {
        int have = 0;
        for (const s_Received& received : m_received)
            if (received.id == id)
                ++have;
        if (have >= count)
            return true;
        if (!m_arrived.wait(&m_mutex, deadline))
            return false;
    }
}

void C_KVCommandRecorder::Clear()
{
    QMutexLocker locker(&m_mutex);
    m_received.clear();
}
