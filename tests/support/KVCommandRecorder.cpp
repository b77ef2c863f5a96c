/*
 * Records the commands a bus delivers and lets tests query the record or wait on it.
 * ReceiveCommand runs on the delivering thread: it copies the command, appends it under the mutex
 * and wakes the waiting tests, which check their condition against the same list. A held sender
 * sleeps on that same wait condition after its command was recorded, so a test can see the command
 * arrive, act, and then release the sender.
 */
#include "tests/support/KVCommandRecorder.h"

#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

C_KVCommandRecorder::C_KVCommandRecorder(I_KVCommandSwitch* bus, const QList<uint32_t>& ids)
    : m_bus(bus)
{
    Listen(*bus, ids);
}

C_KVCommandRecorder::~C_KVCommandRecorder()
{
    // Only the constructor that takes a bus sets m_bus, so a recorder attached through Listen
    // alone is not removed here.
    if (m_bus)
        m_bus->RemoveReceive(this);
}

bool C_KVCommandRecorder::ReceiveCommand(I_KVCommand* command)
{
    s_Received received;
    received.id = command->GetCommandID();
    received.transaction = command->GetTransactionID();
    received.receiver = command->GetReceiverID();
    received.connect = command->GetConnectID();
    received.atMs = QDateTime::currentMSecsSinceEpoch();
    received.thread = QThread::currentThread();
    // QByteArray makes its own copy from a pointer and a size, so these bytes outlast the sender's
    // command.
    received.bytes = QByteArray(reinterpret_cast<const char*>(command->GetBuffer()), int(command->GetBufferSize()));
    received.command = std::make_shared<C_KVCommand>(command->GetBuffer(), command->GetBufferSize());
    for (unsigned int i = 0; i < command->GetNbParam(); ++i) {
        uint64_t wide = 0;
        uint32_t middle = 0;
        uint16_t narrow = 0;
        int16_t signedNarrow = 0;
        QString text;
        // The first overload that accepts the parameter wins, and a parameter none accepts leaves
        // no entry. Positions therefore count per list: after a text, a 32-bit 7 at index 1 is
        // numbers[0]. A signed 16-bit -1 is kept as 64 one bits.
        if (command->GetParam(i, &wide))
            received.numbers.append(wide);
        else if (command->GetParam(i, &middle))
            received.numbers.append(middle);
        else if (command->GetParam(i, &narrow))
            received.numbers.append(narrow);
        else if (command->GetParam(i, &signedNarrow))
            received.numbers.append(static_cast<uint64_t>(static_cast<int64_t>(signedNarrow)));
        else if (command->GetParam(i, &text))
            received.texts.append(text);
    }
    {
        QMutexLocker locker(&m_mutex);
        m_received.append(received);
        ++m_counts[received.id];
        m_changed.wakeAll();
        // Waiting gives up the mutex, so other threads can still record and query meanwhile. The
        // loop checks again after each wake, since new commands and other releases wake it too.
        while (m_holding != 0 && m_holding == received.id && !m_released.contains(received.receiver))
            m_changed.wait(&m_mutex);
    }
    if (onReceive)
        onReceive(command);
    return true;
}

void C_KVCommandRecorder::Listen(I_KVCommandSwitch& bus, const QList<uint32_t>& ids)
{
    bus.AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
    for (uint32_t id : ids)
        bus.RegisterCommandID(id, this);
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
    // Kept as the commands come: a test polling the count of a long record would otherwise hold the
    // lock, and with it the bus, for long at every look.
    QMutexLocker locker(&m_mutex);
    // value() gives 0 for an identifier that never came, without adding it to the hash.
    return id == 0 ? m_received.size() : m_counts.value(id);
}

QList<C_KVCommandRecorder::s_Received> C_KVCommandRecorder::Take()
{
    QMutexLocker locker(&m_mutex);
    QList<s_Received> out;
    // The list and the counts are emptied under one lock, so Count never sees one without the
    // other.
    out.swap(m_received);
    m_counts.clear();
    return out;
}

void C_KVCommandRecorder::Clear()
{
    QMutexLocker locker(&m_mutex);
    m_received.clear();
    m_counts.clear();
}

bool C_KVCommandRecorder::WaitFor(uint32_t id, int count, int timeoutMs)
{
    // Commands that came before the call count too, unless Take or Clear has removed them.
    return WaitUntil(
        [id, count](const QList<s_Received>& received) {
            return std::count_if(received.begin(), received.end(), [id](const s_Received& one) { return one.id == id; })
                >= count;
        },
        timeoutMs);
}

// The condition runs with the mutex held and may look only at the list it is given: calling
// Received or Count on this recorder from it would deadlock.
bool C_KVCommandRecorder::WaitUntil(const std::function<bool(const QList<s_Received>&)>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&m_mutex);
    // The deadline covers the whole wait, however many commands wake it, and the condition gets a
    // last look when time runs out.
    while (!done(m_received))
        if (!m_changed.wait(&m_mutex, deadline))
            return done(m_received);
    return true;
}

std::shared_ptr<C_KVCommand> C_KVCommandRecorder::Wait(uint32_t id, uint64_t receiver, int timeoutMs)
{
    std::shared_ptr<C_KVCommand> found;
    // The result can be ignored, as found stays null unless the condition matched.
    WaitUntil(
        [&](const QList<s_Received>& received) {
            for (const s_Received& one : received)
                if (one.id == id && one.receiver == receiver) {
                    found = one.command;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

std::shared_ptr<C_KVCommand> C_KVCommandRecorder::First(uint32_t id) const
{
    QMutexLocker locker(&m_mutex);
    for (const s_Received& received : m_received)
        if (received.id == id)
            return received.command;
    return nullptr;
}

std::vector<uint32_t> C_KVCommandRecorder::Sequence(std::initializer_list<uint32_t> among) const
{
    QMutexLocker locker(&m_mutex);
    std::vector<uint32_t> ids;
    // Repeats are kept: 5, 9, 5, 7 filtered by 5 and 7 gives 5, 5, 7.
    for (const s_Received& received : m_received)
        if (std::find(among.begin(), among.end(), received.id) != among.end())
            ids.push_back(received.id);
    return ids;
}

QList<uint64_t> C_KVCommandRecorder::Receivers(uint32_t id) const
{
    QList<uint64_t> receivers;
    // Received takes the mutex itself, so it must not be locked here.
    for (const s_Received& received : Received(id))
        receivers.append(received.receiver);
    return receivers;
}

QThread* C_KVCommandRecorder::ThreadOf(uint64_t receiver) const
{
    QMutexLocker locker(&m_mutex);
    for (const s_Received& received : m_received)
        if (received.receiver == receiver)
            return received.thread;
    return nullptr;
}

void C_KVCommandRecorder::Hold(uint32_t id)
{
    QMutexLocker locker(&m_mutex);
    m_holding = id;
}

void C_KVCommandRecorder::Release(uint64_t receiver)
{
    QMutexLocker locker(&m_mutex);
    // The receiver stays in the set, so a release given before its command arrives lets that
    // command straight through, under later holds as well.
    m_released.insert(receiver);
    m_changed.wakeAll();
}

void C_KVCommandRecorder::ReleaseAll()
{
    QMutexLocker locker(&m_mutex);
    // Zero means no hold, which ends the wait of each held sender whatever its receiver.
    m_holding = 0;
    m_changed.wakeAll();
}

int kvtest::UploadsReported(const C_KVCommandRecorder& recorder)
{
    int done = 0;
    for (const C_KVCommandRecorder::s_Received& report : recorder.Received(CMD_TOOL_RET_BACKUP_FILE)) {
        bool uploaded = false;
        // Counts reports rather than distinct files; one whose parameter 1 cannot be read as a
        // flag is left out.
        if (report.command->GetParam(1, &uploaded) && uploaded)
            ++done;
    }
    return done;
}
