/*
 * Starts and tracks actions by cloning a registered prototype for each command. DoAction looks the
 * identifier up, puts the clone in m_running and returns its handle, which the cancel, pause,
 * resume and info calls use to find it again. ActionEnded removes and deletes the clone, then
 * informs the scheduler. One mutex guards the lists. Shut empties the prototypes, cancels what
 * runs and waits; the clones still listed after that are left to the destructor.
 */
#include "core/command/C_KVDispatch.h"

#include "core/command/I_KVAction.h"
#include "core/command/I_KVScheduler.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVReport.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSet>
#include <QThread>
#include <atomic>

namespace {
constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;

std::atomic<C_KVDispatch*> g_dispatch { nullptr };

void ReportError(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// A prototype registered under several identifiers is still one object.
void DeleteOnce(const QList<I_KVAction*>& actions)
{
    const QSet<I_KVAction*> distinct(actions.begin(), actions.end());
    qDeleteAll(distinct);
}
} // namespace

C_KVDispatch* GetDispatch()
{
    return g_dispatch.load();
}

C_KVDispatch::C_KVDispatch()
{
    g_dispatch.store(this);
}

C_KVDispatch::~C_KVDispatch()
{
    C_KVDispatch* self = this;
    // Clears the global pointer only when it still names this object; a dispatcher created later
    // keeps its place.
    g_dispatch.compare_exchange_strong(self, nullptr);
    KVReport(QStringLiteral("C_KVDispatch::~C_KVDispatch()"), KVREPORT_PRIMARY, kGeneralTag);
    QMutexLocker locker(&m_mutex);
    // After Shut this list is empty, so no prototype is deleted twice.
    DeleteOnce(m_prototypes);
    // Actions that ended while Shut waited never reported it; their threads are over. One still
    // running cannot be deleted; it must no longer report to this object.
    for (I_KVAction* action : qAsConst(m_running)) {
        if (action->isFinished())
            delete action;
        else
            action->DispatchShut();
    }
}

bool C_KVDispatch::Init(I_KVScheduler* scheduler)
{
    m_scheduler = scheduler;
    return true;
}

bool C_KVDispatch::RegisterAction(uint32_t id, I_KVAction* prototype)
{
    if (!prototype) {
        ReportError(QStringLiteral("Error Register Action : Invalid Action"));
        return false;
    }
    QMutexLocker locker(&m_mutex);
    // An identifier and its prototype share the same index in the two lists. A second prototype
    // for a known identifier is accepted and owned, but DoAction finds the first.
    m_ids.append(id);
    m_prototypes.append(prototype);
    return true;
}

uint32_t C_KVDispatch::DoAction(I_KVCommand* command)
{
    if (!command)
        return 0;
    const uint32_t id = command->GetCommandID();
    if (id == 0)
        return 0;
    QMutexLocker locker(&m_mutex);
    const int position = m_ids.indexOf(id);
    if (position < 0)
        return 0;
    I_KVAction* action = m_prototypes.at(position)->Clone();
    if (!action) {
        ReportError(QStringLiteral("C_KVDispatch::DoAction() > Clone failed ") + QString::number(id));
        return 0;
    }
    // Listed before it starts, so that ActionEnded can find even an action that ends at once. The
    // mutex is not recursive: the clone's DoAction must not call back into this dispatcher on the
    // same thread.
    m_running.append(action);
    action->DoAction(command, this);
    return action->GetHandle();
}

I_KVAction* C_KVDispatch::FindRunning(uint32_t handle) const
{
    // Zero is what DoAction returns when it started nothing, so it must not match an action.
    if (handle == 0)
        return nullptr;
    for (I_KVAction* action : m_running)
        if (action->GetHandle() == handle)
            return action;
    return nullptr;
}

void C_KVDispatch::CancelAction(uint32_t handle, unsigned char code)
{
    // Lookup and call share one lock, otherwise ActionEnded could delete the action between them;
    // pausing, resuming and info work the same way.
    QMutexLocker locker(&m_mutex);
    if (I_KVAction* action = FindRunning(handle))
        action->Cancel_old(code);
}

void C_KVDispatch::PauseAction(uint32_t handle)
{
    QMutexLocker locker(&m_mutex);
    if (I_KVAction* action = FindRunning(handle))
        action->Pause();
}

void C_KVDispatch::ResumeAction(uint32_t handle)
{
    QMutexLocker locker(&m_mutex);
    if (I_KVAction* action = FindRunning(handle))
        action->Resume();
}

void C_KVDispatch::InfoAction(uint32_t handle)
{
    QMutexLocker locker(&m_mutex);
    // The info request is passed on as a null command, so an action's ReceiveCommand has to accept
    // null.
    if (I_KVAction* action = FindRunning(handle))
        action->ReceiveCommand(nullptr);
}

void C_KVDispatch::ActionEnded(uint32_t handle)
{
    {
        QMutexLocker locker(&m_mutex);
        if (I_KVAction* action = FindRunning(handle)) {
            // This must run on a thread other than the action's own, since a thread cannot wait
            // for its own end.
            m_running.removeOne(action);
            // The end is reported once finished() was emitted; the thread may still be leaving.
            action->wait();
            delete action;
        }
    }
    // Called after the lock is released, so the scheduler can start another action through
    // DoAction from here. It is told even when the handle was not found.
    if (m_scheduler)
        m_scheduler->ActionEnded(handle);
}

void C_KVDispatch::SetShutTimes(unsigned long passMs, unsigned long limitMs)
{
    m_shutPassMs = passMs;
    m_shutLimitMs = limitMs;
}

bool C_KVDispatch::Shut()
{
    C_KVDispatch* self = this;
    g_dispatch.compare_exchange_strong(self, nullptr);
    {
        QMutexLocker locker(&m_mutex);
        // With the lists cleared, a late DoAction finds no identifier and returns 0, so m_running
        // cannot grow during the waits below.
        DeleteOnce(m_prototypes);
        m_prototypes.clear();
        m_ids.clear();
        for (I_KVAction* action : qAsConst(m_running)) {
            action->DispatchShut();
            action->Cancel_old(0);
        }
    }
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            QMutexLocker locker(&m_mutex);
            bool running = false;
            for (I_KVAction* action : qAsConst(m_running)) {
                if (!action->isRunning())
                    continue;
                // Ended within its wait: nothing is left to sleep for on its account.
                if (!action->wait(m_shutPassMs))
                    running = true;
                action->Cancel_old(0);
            }
            // Actions that have ended stay in m_running, and the destructor deletes them.
            if (!running)
                return true;
            // Tested once per pass, after the waits. With the default times and one stuck action,
            // a pass is 1 s of waiting and 1 s of sleep, so the tests fall near 1, 3, 5 s and so
            // on, and the one near 31 s gives up.
            if (static_cast<unsigned long>(clock.elapsed()) >= m_shutLimitMs) {
                // An action may have ended since its wait ran out, so the list is looked at again
                // before failure is returned.
                bool stuck = false;
                for (I_KVAction* action : qAsConst(m_running)) {
                    if (!action->isRunning())
                        continue;
                    stuck = true;
                    ReportError(QStringLiteral("C_KVDispatch::Shut() > ") + action->GetActionName()
                        + QStringLiteral(" (handle ") + QString::number(action->GetHandle())
                        + QStringLiteral(") still running after ") + QString::number(clock.elapsed())
                        + QStringLiteral(" ms: no longer waited for"));
                }
                if (!stuck)
                    return true;
                return false;
            }
        }
        // Sleeping without the lock lets ActionEnded and other callers in between two passes.
        QThread::msleep(m_shutPassMs);
    }
}
