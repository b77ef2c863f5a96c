// Small actions, a scheduler, a probe receiver and a condition wait for the tests of the cancel
// manager, the actions, the dispatcher and the scheduler.
#pragma once

#include "core/command/C_KVAction.h"
#include "core/command/C_KVScheduler.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <chrono>

namespace kvtest {

constexpr int kWaitMs = 10000;

// Runs the main thread's events until the condition holds; false when it did not within the time.
template <typename F>
bool WaitUntil(F condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class C_TestAction;

// How a test action behaves once started.
enum class e_Mode {
    Immediate, // returns at once
    UntilCancel, // runs until cancelled or released
    IgnoreCancel, // runs until released, whatever the flags say
};

// What every action of a test reports, read by the test on the main thread.
class C_Board
{
public:
    struct s_Run {
        QString name;
        uint32_t handle;
        uint32_t commandID;
        QThread::Priority priority;
        bool onMainThread;
    };

    std::atomic<int> clones { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<int> destroyed { 0 };
    std::atomic<int> cancelCalls { 0 };
    std::atomic<bool> release { false };
    // Milliseconds of `clock` after which IgnoreCancel actions end by themselves; < 0: never.
    std::atomic<qint64> endAtMs { -1 };
    QElapsedTimer clock;

    C_Board() { clock.start(); }

    void Started(const s_Run& run, C_TestAction* action)
    {
        QMutexLocker locker(&m_mutex);
        m_runs.append(run);
        m_live.insert(run.handle, action);
    }
    void Ended(uint32_t handle, unsigned char code, bool cancelled)
    {
        QMutexLocker locker(&m_mutex);
        m_live.remove(handle);
        m_endCodes.insert(handle, cancelled ? int(code) : -1);
    }
    QList<s_Run> Runs() const
    {
        QMutexLocker locker(&m_mutex);
        return m_runs;
    }
    QStringList Names() const
    {
        QStringList names;
        for (const s_Run& run : Runs())
            names << run.name;
        return names;
    }
    int LiveCount() const
    {
        QMutexLocker locker(&m_mutex);
        return m_live.size();
    }
    // The cancel code an ended action saw, -1 when it was not cancelled, -2 when it did not end.
    int EndCode(uint32_t handle) const
    {
        QMutexLocker locker(&m_mutex);
        return m_endCodes.value(handle, -2);
    }
    // Whether the running action of that handle has its pause flag set.
    bool Paused(uint32_t handle) const;
    bool IsLive(uint32_t handle) const
    {
        QMutexLocker locker(&m_mutex);
        return m_live.contains(handle);
    }

private:
    mutable QMutex m_mutex;
    QList<s_Run> m_runs;
    QHash<uint32_t, C_TestAction*> m_live;
    QHash<uint32_t, int> m_endCodes;
};

class C_TestAction : public C_KVAction
{
public:
    C_TestAction(QString name, C_Board* board, e_Mode mode)
        : m_name(std::move(name))
        , m_board(board)
        , m_mode(mode)
    {
    }
    ~C_TestAction() override { ++m_board->destroyed; }

    I_KVAction* Clone() const override
    {
        ++m_board->clones;
        return new C_TestAction(m_name, m_board, m_mode);
    }
    QString GetActionName() const override { return m_name; }
    void Cancel_old(unsigned char code) override
    {
        ++m_board->cancelCalls;
        C_KVAction::Cancel_old(code);
    }
    bool PauseFlag() const { return m_pause.load(); }
    I_KVCommand* StartedWith() const { return m_command; }

protected:
    void Action() override
    {
        m_board->Started({ m_name, GetHandle(), m_command ? m_command->GetCommandID() : 0,
                             QThread::currentThread()->priority(),
                             QThread::currentThread() == QCoreApplication::instance()->thread() },
            this);
        while (m_mode != e_Mode::Immediate && !m_board->release.load()) {
            if (m_mode == e_Mode::UntilCancel && IsCancel())
                break;
            const qint64 endAt = m_board->endAtMs.load();
            if (endAt >= 0 && m_board->clock.elapsed() >= endAt)
                break;
            QThread::msleep(2);
        }
        m_board->Ended(GetHandle(), m_cancelCode.load(), IsCancel());
        ++m_board->finished;
    }

private:
    QString m_name;
    C_Board* m_board;
    e_Mode m_mode;
};

inline bool C_Board::Paused(uint32_t handle) const
{
    QMutexLocker locker(&m_mutex);
    C_TestAction* action = m_live.value(handle);
    return action && action->PauseFlag();
}

// A scheduler registered on the switch for the identifiers of a test, which records what reaches
// its preprocess hook and vetoes some.
class C_TestScheduler : public C_KVScheduler
{
public:
    C_TestScheduler(I_KVCommandSwitch* commandSwitch, QList<uint32_t> ids = {})
        : C_KVScheduler(commandSwitch)
        , m_ids(std::move(ids))
    {
        m_this.store(this);
    }

    void RegisterToSwitch() override
    {
        for (uint32_t id : qAsConst(m_ids))
            GetSwitch()->RegisterCommandID(id, static_cast<I_KVCommandReceive*>(this));
    }
    bool Preprocess(I_KVCommand* command) override
    {
        preprocessed.append(command->GetCommandID());
        return !vetoed.contains(command->GetCommandID());
    }

    QList<uint32_t> preprocessed;
    QList<uint32_t> vetoed;

private:
    QList<uint32_t> m_ids;
};

// Records the commands of the identifiers it is registered for, on the switch's thread.
class C_Probe : public I_KVCommandReceive
{
public:
    struct s_Seen {
        uint32_t id;
        uint64_t transaction;
        QString text;
    };

    bool ReceiveCommand(I_KVCommand* command) override
    {
        QMutexLocker locker(&m_mutex);
        m_seen.append({ command->GetCommandID(), command->GetTransactionID(), command->ToString() });
        return true;
    }
    void Listen(I_KVCommandSwitch& commandSwitch, const QList<uint32_t>& ids)
    {
        commandSwitch.AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
        for (uint32_t id : ids)
            commandSwitch.RegisterCommandID(id, this);
    }
    int Count(uint32_t id) const
    {
        QMutexLocker locker(&m_mutex);
        int count = 0;
        for (const s_Seen& seen : m_seen)
            count += seen.id == id ? 1 : 0;
        return count;
    }
    QList<s_Seen> Seen() const
    {
        QMutexLocker locker(&m_mutex);
        return m_seen;
    }

private:
    mutable QMutex m_mutex;
    QList<s_Seen> m_seen;
};

} // namespace kvtest
