/*
 * Carries one action from start to end on its own thread. DoAction stores the command and
 * dispatcher and starts the thread, run() calls the concrete Action(), and the queued finished
 * signal brings ended() back to the owner's thread, where the dispatcher is told the handle. Other
 * threads steer the action through atomic flags, and a condition variable cuts a sleep short on
 * cancel. Outgoing commands all reuse the single m_out, so they must be sent one at a time.
 */
#include "core/command/C_KVAction.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVDispatch.h"
#include "core/command/I_KVScheduler.h"
#include "foundation/KVReport.h"

namespace {
constexpr unsigned long kActionTag = 16384;
} // namespace

// Starts at 1, so the first action does not get the 0 that the destructor stores.
std::atomic<uint32_t> C_KVAction::m_StaticActionHandle { 1 };

C_KVAction::C_KVAction()
    : m_out(std::make_unique<C_KVCommand>())
    , m_handle(m_StaticActionHandle.fetch_add(1))
{
    KVReport(QStringLiteral(" C_KVAction::C_KVAction() > this = ") + Address(), KVREPORT_FULL, kActionTag, 1);
    // Queued: ended() runs on the thread the object belongs to, not on the action's own.
    connect(this, &QThread::finished, this, &C_KVAction::ended, Qt::QueuedConnection);
}

C_KVAction::~C_KVAction()
{
    KVReport(QStringLiteral(" C_KVAction::~C_KVAction() >this = ") + Address(), KVREPORT_FULL, kActionTag, 1);
    m_handle.store(0);
}

QString C_KVAction::Address() const
{
    return QString::number(reinterpret_cast<quintptr>(this));
}

QString C_KVAction::GetActionName() const
{
    return QStringLiteral("C_KVAction");
}

void C_KVAction::DoAction(I_KVCommand* command, I_KVDispatch* dispatcher)
{
    KVReport(QStringLiteral(" ") + GetActionName() + QStringLiteral("::DoAction() > this = ") + Address(),
        KVREPORT_SECONDARY, kActionTag, 1);
    // Both pointers are set before start(), because the new thread may use them at once.
    m_command = command;
    m_dispatcher = dispatcher;
    start(QThread::LowestPriority);
}

void C_KVAction::run()
{
    KVReport(QStringLiteral(" ") + GetActionName() + QStringLiteral("::run() > Run begin - this = ") + Address(),
        KVREPORT_SECONDARY, kActionTag, 1);
    Action();
}

void C_KVAction::ended()
{
    KVReport(QStringLiteral(" ") + GetActionName() + QStringLiteral("::ended() > this = ") + Address(),
        KVREPORT_SECONDARY, kActionTag, 1);
    // Copied first, since the action may be deleted as a result of the call below.
    const uint32_t handle = GetHandle();
    if (m_dispatcher)
        m_dispatcher->ActionEnded(handle);
    else if (C_KVDispatch* dispatcher = GetDispatch())
        dispatcher->ActionEnded(handle);
}

void C_KVAction::DispatchShut()
{
    // From here on ended() looks up the current dispatcher through GetDispatch() and tells nobody
    // if there is none.
    m_dispatcher = nullptr;
}

void C_KVAction::Cancel_old(unsigned char code)
{
    // Stored before the flag, so whoever sees the cancel also finds its code.
    m_cancelCode.store(code);
    {
        // Under the lock, so that a sleeper between its look at the flag and its wait is woken.
        const std::lock_guard<std::mutex> locker(m_cancelMutex);
        m_cancel.store(true);
    }
    m_cancelled.notify_all();
}

bool C_KVAction::SleepUnlessCancelled(unsigned long ms)
{
    std::unique_lock<std::mutex> locker(m_cancelMutex);
    // The predicate is tested before waiting, so an action already cancelled returns false without
    // sleeping, and a spurious wake-up goes back to waiting. Pausing does not end the sleep.
    return !m_cancelled.wait_for(locker, std::chrono::milliseconds(ms), [this] { return m_cancel.load(); });
}

void C_KVAction::UnCancel()
{
    m_cancel.store(false);
}

void C_KVAction::Pause()
{
    m_pause.store(true);
}

void C_KVAction::Resume()
{
    m_pause.store(false);
}

bool C_KVAction::ReceiveCommand(I_KVCommand*)
{
    return true;
}

bool C_KVAction::SendOut()
{
    I_KVScheduler* scheduler = GetScheduler();
    return scheduler && scheduler->SendCommand(m_out.get());
}

bool C_KVAction::Send(uint32_t id)
{
    // Init drops the previous parameters but writes the receiver, connection and transaction set
    // on m_out into the new header.
    m_out->Init(id);
    return SendOut();
}

bool C_KVAction::Send(uint32_t id, const QString& text)
{
    m_out->Init(id);
    m_out->AddParam(text);
    return SendOut();
}

// Without this overload a string literal would pick the bool one, as pointer to bool is a built-in
// conversion and QString a user-defined one.
bool C_KVAction::Send(uint32_t id, const char* text)
{
    m_out->Init(id);
    m_out->AddParam(text);
    return SendOut();
}

bool C_KVAction::Send(uint32_t id, uint32_t value)
{
    m_out->Init(id);
    m_out->AddParam(value);
    return SendOut();
}

bool C_KVAction::Send(uint32_t id, bool flag)
{
    m_out->Init(id);
    m_out->AddParam(flag);
    return SendOut();
}

void C_KVAction::NewAction(I_KVCommand* command)
{
    I_KVScheduler* scheduler = GetScheduler();
    // Only the bytes are handed over. Without a scheduler or a command nothing happens, and the
    // caller is not told.
    if (scheduler && command)
        scheduler->Receive(command->GetBuffer(), command->GetBufferSize());
}
