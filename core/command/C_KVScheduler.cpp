/*
 * Moves commands to the thread the scheduler lives on and decides there whether each one starts an
 * action. ReceiveCommand and Receive post a copy to this object; event hands a further copy to
 * ProcessCommand, which handles pause, resume and cancel, applies the rules and calls the
 * dispatcher. Started commands are kept beside their handles until ActionEnded removes them and
 * runs the follow-ups. Init supplies the link and dispatcher, and Run must also be called before
 * actions can start; Shut stops new ones and cancels those running.
 */
#include "core/command/C_KVScheduler.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandEvent.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVConnect.h"
#include "core/command/I_KVDispatch.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <memory>

namespace {
constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
constexpr unsigned long kActionTag = 16384;
constexpr unsigned long kSchedulerTag = 16392;
// Lets a cancelled action get to its next test before its replacement starts.
constexpr unsigned long kDeletePauseMs = 200;

// A copy that no longer depends on the one it was made from; null when the bytes are refused.
std::unique_ptr<I_KVCommand> CopyOf(const unsigned char* bytes, uint32_t length)
{
    auto copy = std::make_unique<C_KVCommand>();
    if (!copy->Init(bytes, length))
        return nullptr;
    return copy;
}
} // namespace

std::atomic<C_KVScheduler*> C_KVScheduler::m_this { nullptr };
std::atomic<bool> C_KVScheduler::m_shuting { false };

I_KVScheduler* GetScheduler()
{
    return C_KVScheduler::GetTheScheduler();
}

C_KVScheduler* C_KVScheduler::GetTheScheduler()
{
    return m_shuting.load() ? nullptr : m_this.load();
}

C_KVScheduler::C_KVScheduler(I_KVCommandSwitch* commandSwitch, QObject* parent)
    : QObject(parent)
    , m_switch(commandSwitch)
{
    m_shuting.store(false);
}

C_KVScheduler::~C_KVScheduler()
{
    KVReport(QStringLiteral("C_KVScheduler::~C_KVScheduler()"), KVREPORT_PRIMARY, kGeneralTag);
    m_dispatcher = nullptr;
    if (m_registered && m_switch)
        m_switch->RemoveReceive(static_cast<I_KVCommandReceive*>(this));
    qDeleteAll(m_runCommands);
    // A failed compare_exchange_strong writes the stored pointer into its first argument, hence a
    // local copy of this; when m_this holds another scheduler, both it and m_shuting are left
    // alone.
    C_KVScheduler* self = this;
    // The process's scheduler is gone, and its stop with it: an engine started again makes a new one.
    if (m_this.compare_exchange_strong(self, nullptr))
        m_shuting.store(false);
}

bool C_KVScheduler::Init(I_KVConnect* link, I_KVDispatch* dispatcher)
{
    m_link = link;
    m_dispatcher = dispatcher;
    if (m_switch) {
        // The switch knows a receiver by the address of its I_KVCommandReceive part, so this
        // pointer must be the same one that Shut and the destructor hand to RemoveReceive.
        I_KVCommandReceive* receiver = this;
        m_registered = m_switch->AddReceive(receiver, KVSWITCH_PRIORITY_NORMAL);
        m_switch->RegisterCommandID(CMD_TOOL_PAUSE_ALL, receiver);
        m_switch->RegisterCommandID(CMD_TOOL_RESUME_ALL, receiver);
        RegisterToSwitch();
    }
    return dispatcher != nullptr;
}

void C_KVScheduler::RegisterToSwitch() { }

// Until this is called, ProcessCommand starts no action and runs no follow-ups, but it still
// applies pause, resume, cancel and the rules.
void C_KVScheduler::Run()
{
    m_running = true;
}

void C_KVScheduler::SetReceiver(uint32_t, I_KVCommandReceive*) { }

bool C_KVScheduler::Preprocess(I_KVCommand* command)
{
    return command != nullptr;
}

void C_KVScheduler::Post(I_KVCommand* command)
{
    // postEvent takes the event over and deletes it after delivery, so it must come from the heap;
    // event() then runs in the thread this object belongs to.
    auto* event = new C_KVCommandEvent(C_KVCommandEvent::kType);
    event->SetCommand(command);
    QCoreApplication::postEvent(this, event);
}

bool C_KVScheduler::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    std::unique_ptr<I_KVCommand> copy = CopyOf(command->GetBuffer(), command->GetBufferSize());
    if (!copy)
        return false;
    Post(copy.release());
    return true;
}

void C_KVScheduler::Receive(unsigned char* bytes, uint32_t length)
{
    QMutexLocker locker(&m_mutex);
    if (std::unique_ptr<I_KVCommand> command = CopyOf(bytes, length))
        Post(command.release());
}

bool C_KVScheduler::event(QEvent* event)
{
    if (event->type() != C_KVCommandEvent::kType)
        return QObject::event(event);
    I_KVCommand* carried = static_cast<C_KVCommandEvent*>(event)->GetCommand();
    if (!carried)
        return false;
    // ProcessCommand deletes or keeps what it is given, so it gets a copy of its own and the
    // event's command stays untouched.
    std::unique_ptr<I_KVCommand> copy = CopyOf(carried->GetBuffer(), carried->GetBufferSize());
    if (!copy)
        return false;
    ProcessCommand(copy.release());
    return true;
}

bool C_KVScheduler::SendCommand(I_KVCommand* command)
{
    if (!command) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVScheduler::SendCommand() par_command is NULL"),
            KVREPORT_ERROR, kErrorTag);
        return false;
    }
    if (m_link)
        m_link->Send(command->GetBuffer(), command->GetBufferSize());
    else if (m_switch)
        m_switch->SendCommand(command);
    return true;
}

void C_KVScheduler::ConnectionEvent(e_KVConnectEvent event)
{
    if (event == KVConnectEvent_Initialised && m_link)
        m_link->Connect();
}

// A cancelled action still counts as running here until ActionEnded has removed its entry.
bool C_KVScheduler::IsRunning(uint32_t id)
{
    for (const I_KVCommand* command : qAsConst(m_runCommands))
        if (command->GetCommandID() == id)
            return true;
    return false;
}

void C_KVScheduler::ActionEnded(uint32_t handle)
{
    uint32_t id = 0;
    {
        QMutexLocker locker(&m_mutex);
        const int position = m_runHandles.indexOf(handle);
        if (position >= 0) {
            id = m_runCommands.at(position)->GetCommandID();
            delete m_runCommands.takeAt(position);
            m_runHandles.removeAt(position);
        }
    }
    // Outside the lock: a follow-up (or a derived Preprocess) may post through Receive.
    if (!m_shuting.load())
        RunAfter(id);
}

void C_KVScheduler::Pause()
{
    m_pause = true;
    if (!m_dispatcher)
        return;
    for (uint32_t handle : qAsConst(m_runHandles))
        m_dispatcher->PauseAction(handle);
}

void C_KVScheduler::Resume()
{
    m_pause = false;
    if (!m_dispatcher)
        return;
    for (uint32_t handle : qAsConst(m_runHandles))
        m_dispatcher->ResumeAction(handle);
}

bool C_KVScheduler::Shut()
{
    // Set first, so that commands already queued are dropped by ProcessCommand and actions that
    // end during the shutdown start no follow-ups.
    m_shuting.store(true);
    if (m_registered && m_switch)
        m_switch->RemoveReceive(static_cast<I_KVCommandReceive*>(this));
    m_registered = false;
    if (m_dispatcher)
        for (int i = 0; i < m_runCommands.size(); ++i)
            m_dispatcher->CancelAction(m_runHandles.at(i), m_runCommands.at(i)->GetCodeCancel());
    return true;
}

bool C_KVScheduler::HasCmdRules(uint32_t id) const
{
    return m_ruleIDs.contains(id);
}

int C_KVScheduler::PosCmdRules(uint32_t id)
{
    const int position = m_ruleIDs.indexOf(id);
    if (position >= 0)
        return position;
    // The four lists must grow together, since one position indexes them all. With no rules yet,
    // the first identifier gets position 0 and the next new one 1, each starting with empty lists.
    m_ruleIDs.append(id);
    m_exclusions.append(QList<uint32_t>());
    m_deletes.append(QList<uint32_t>());
    m_afters.append(QList<uint32_t>());
    return m_ruleIDs.size() - 1;
}

void C_KVScheduler::Append(QList<uint32_t>& list, const uint32_t* ids, unsigned short count)
{
    if (!ids)
        return;
    for (unsigned short i = 0; i < count; ++i)
        list.append(ids[i]);
}

void C_KVScheduler::AddCmdAfter(uint32_t id, uint32_t next)
{
    AddCmdAfter(id, &next, 1);
}

void C_KVScheduler::AddCmdAfter(uint32_t id, const uint32_t* ids, unsigned short count)
{
    Append(m_afters[PosCmdRules(id)], ids, count);
}

void C_KVScheduler::AddCmdDelete(uint32_t id, uint32_t victim)
{
    AddCmdDelete(id, &victim, 1);
}

void C_KVScheduler::AddCmdDelete(uint32_t id, const uint32_t* ids, unsigned short count)
{
    Append(m_deletes[PosCmdRules(id)], ids, count);
}

void C_KVScheduler::AddCmdExclusion(uint32_t id, uint32_t blocker)
{
    AddCmdExclusion(id, &blocker, 1);
}

void C_KVScheduler::AddCmdExclusion(uint32_t id, const uint32_t* ids, unsigned short count)
{
    Append(m_exclusions[PosCmdRules(id)], ids, count);
}

// An identifier may be its own blocker: with 7 excluding 7, a second command 7 is dropped while
// the first one's action runs.
bool C_KVScheduler::HasExclusionRunning(uint32_t id)
{
    const int position = m_ruleIDs.indexOf(id);
    if (position < 0)
        return false;
    for (uint32_t blocker : m_exclusions.at(position)) {
        if (IsRunning(blocker)) {
            KVReport(QStringLiteral("C_KVScheduler::HasExclusionRunning() running : ") + QString::number(blocker),
                KVREPORT_SECONDARY, kActionTag, 1);
            return true;
        }
    }
    return false;
}

void C_KVScheduler::ApplyDeleteRules(uint32_t id)
{
    const int position = m_ruleIDs.indexOf(id);
    if (position < 0 || !m_dispatcher)
        return;
    // Blocks the calling thread for 200 ms per cancelled action, so two running victims cost 400
    // ms. The pause does not prove that they have ended: their entries remain until ActionEnded.
    for (uint32_t victim : m_deletes.at(position)) {
        for (int i = 0; i < m_runCommands.size(); ++i) {
            if (m_runCommands.at(i)->GetCommandID() != victim)
                continue;
            m_dispatcher->CancelAction(m_runHandles.at(i), m_runCommands.at(i)->GetCodeCancel());
            QThread::msleep(kDeletePauseMs);
        }
    }
}

void C_KVScheduler::ProcessCommand(I_KVCommand* given)
{
    std::unique_ptr<I_KVCommand> command(given);
    if (!command || m_shuting.load())
        return;
    const uint32_t id = command->GetCommandID();
    if (id == CMD_TOOL_PAUSE_ALL) {
        Pause();
        return;
    }
    if (id == CMD_TOOL_RESUME_ALL) {
        Resume();
        return;
    }

    if (command->IsCancel()) {
        if (m_dispatcher) {
            // 0 is never a live action's handle, so without a match the CancelAction below does
            // nothing. Only the first match is cancelled, with the code of the cancelling command,
            // unlike ApplyDeleteRules, which uses the running command's own code.
            uint32_t handle = 0;
            for (int i = 0; i < m_runCommands.size(); ++i) {
                if (m_runCommands.at(i)->IsSame(command.get())) {
                    handle = m_runHandles.at(i);
                    break;
                }
            }
            m_dispatcher->CancelAction(handle, command->GetCodeCancel());
        }
        return;
    }

    // Tested before the delete rules, so that a dropped command cancels nothing.
    if (HasExclusionRunning(id)) {
        KVReport(QStringLiteral(" C_KVScheduler::ProcessCommand() > command ") + QString::number(id)
                + QStringLiteral(" has exlusion running"),
            KVREPORT_SECONDARY, kSchedulerTag, 1);
        return;
    }

    ApplyDeleteRules(id);

    // Comes after the delete rules: a veto here stops the start, but the victims have already been
    // cancelled. No follow-ups run either.
    if (!Preprocess(command.get())) {
        KVReport(QStringLiteral(" C_KVScheduler::ProcessCommand() > Preprocess for ") + QString::number(id)
                + QStringLiteral(" return false : end command"),
            KVREPORT_SECONDARY, kSchedulerTag, 1);
        return;
    }

    uint32_t handle = 0;
    if (m_dispatcher && m_running) {
        handle = m_dispatcher->DoAction(command.get());
        // An action started during a pause is paused right after its start; a handle of 0 is
        // ignored by the dispatcher.
        if (m_pause)
            m_dispatcher->PauseAction(handle);
    }
    if (handle != 0) {
        KVReport(
            QStringLiteral(" C_KVScheduler::ProcessCommand() > ") + QString::number(id) + QStringLiteral(" started"),
            KVREPORT_SECONDARY, kSchedulerTag, 1);
        // Ownership passes to the list, because the action uses this command object until it ends;
        // both appends are needed to keep position i of the two lists on the same action.
        m_runCommands.append(command.release());
        m_runHandles.append(handle);
        return;
    }

    KVReport(QStringLiteral("C_KVScheduler::ProcessCommand() invalid handle when starting ") + QString::number(id),
        KVREPORT_FULL, kSchedulerTag, 1);
    command.reset();
    // A start that failed still continues the chain: with 5 followed by 6 and 6 by 7, a 6 that
    // starts nothing leads straight to 7. A dropped or vetoed command does not get here.
    if (!m_shuting.load() && m_running)
        RunAfter(id);
}

void C_KVScheduler::RunAfter(uint32_t id)
{
    const int position = m_ruleIDs.indexOf(id);
    if (position < 0)
        return;
    // A copy, because ProcessCommand can reach a derived Preprocess, and a rule added there could
    // change m_afters during the loop.
    const QList<uint32_t> afters = m_afters.at(position);
    for (uint32_t next : afters) {
        auto command = std::make_unique<C_KVCommand>(next);
        KVReport(QStringLiteral("C_KVScheduler::RunAfter(") + QString::number(id) + QStringLiteral(") > ")
                + QString::number(next),
            KVREPORT_SECONDARY, kActionTag, 1);
        ProcessCommand(command.release());
    }
}
