// Small actions and a scheduler for the tests of the cancel manager, the actions, the dispatcher and
// the scheduler.
#pragma once

#include "core/command/C_KVAction.h"
#include "core/command/C_KVScheduler.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVWaitUntil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>

namespace kvtest {

constexpr int kWaitMs = 10000;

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
    std::atomic<int> infoCalls { 0 };
    std::atomic<bool> failClone { false };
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
        m_lastStarted = action;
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
    // Valid as long as whoever owns the action has not deleted it.
    C_TestAction* LastStarted() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lastStarted;
    }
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
    C_TestAction* m_lastStarted = nullptr;
};

class C_TestAction : public C_KVAction
{
public:
    // Runs first on the action's thread.
    using Body = std::function<void(C_TestAction&)>;

    C_TestAction(QString name, C_Board* board, e_Mode mode, Body body = {})
        : m_name(std::move(name))
        , m_board(board)
        , m_mode(mode)
        , m_body(std::move(body))
    {
    }
    ~C_TestAction() override { ++m_board->destroyed; }

    I_KVAction* Clone() const override
    {
        if (m_board->failClone.load())
            return nullptr;
        ++m_board->clones;
        return new C_TestAction(m_name, m_board, m_mode, m_body);
    }
    bool ReceiveCommand(I_KVCommand* command) override
    {
        if (!command)
            ++m_board->infoCalls;
        return true;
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
        m_board->Started(
            { m_name, GetHandle(), m_command ? m_command->GetCommandID() : 0, QThread::currentThread()->priority(),
                QThread::currentThread() == QCoreApplication::instance()->thread() },
            this);
        if (m_body)
            m_body(*this);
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
    Body m_body;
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
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offMainThread = true;
        return !vetoed.contains(command->GetCommandID());
    }

    QList<uint32_t> preprocessed;
    QList<uint32_t> vetoed;
    bool offMainThread = false;

private:
    QList<uint32_t> m_ids;
};

// Stands in for the scheduler where only the dispatcher's reports to it matter.
class C_EndRecorder : public I_KVScheduler
{
public:
    void Receive(unsigned char*, uint32_t) override { }
    void ConnectionEvent(e_KVConnectEvent) override { }
    bool Init(I_KVConnect*, I_KVDispatch*) override { return true; }
    void Run() override { }
    bool Shut() override { return true; }
    void SetReceiver(uint32_t, I_KVCommandReceive*) override { }
    bool Preprocess(I_KVCommand*) override { return true; }
    void RegisterToSwitch() override { }
    bool SendCommand(I_KVCommand*) override { return true; }
    void ActionEnded(uint32_t handle) override { ended.append(handle); }
    bool IsRunning(uint32_t) override { return false; }
    bool ReceiveCommand(I_KVCommand*) override { return true; }

    // Main thread only.
    QList<uint32_t> ended;
};

} // namespace kvtest
