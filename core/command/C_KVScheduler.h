// The scheduler: moves every command it receives to the main thread and there applies pause and
// resume, the cancel flag, and the after, delete and exclusion rules before the dispatcher starts
// the command's action. Actions send their commands through it.
#pragma once

#include "core/command/I_KVScheduler.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <atomic>
#include <cstdint>

class I_KVCommandSwitch;

class C_KVScheduler : public QObject, public I_KVScheduler
{
    Q_OBJECT

public:
    // Uses the given switch for its commands (none: outgoing commands need a link). Creating the one
    // scheduler of the process and storing it as m_this is its creator's task.
    explicit C_KVScheduler(I_KVCommandSwitch* commandSwitch, QObject* parent = nullptr);
    // Drops the commands of actions still counted as running.
    ~C_KVScheduler() override;
    C_KVScheduler(const C_KVScheduler&) = delete;
    C_KVScheduler& operator=(const C_KVScheduler&) = delete;

    // Null while none exists or while it shuts down.
    static C_KVScheduler* GetTheScheduler();

    void Receive(unsigned char* bytes, uint32_t length) override;
    void ConnectionEvent(e_KVConnectEvent event) override;
    bool Init(I_KVConnect* link, I_KVDispatch* dispatcher) override;
    void Run() override;
    bool Shut() override;
    void SetReceiver(uint32_t id, I_KVCommandReceive* receiver) override;
    bool Preprocess(I_KVCommand* command) override;
    void RegisterToSwitch() override;
    bool SendCommand(I_KVCommand* command) override;
    void ActionEnded(uint32_t handle) override;
    bool IsRunning(uint32_t id) override;
    bool ReceiveCommand(I_KVCommand* command) override;

    // Every running action, and every action started until Resume, is paused.
    void Pause();
    void Resume();

    // Rules of an identifier, filled before Run. After: processed when its action ends or when it
    // started none. Delete: running actions cancelled before its action starts. Exclusion: while
    // one of these runs, the command is dropped.
    void AddCmdAfter(uint32_t id, uint32_t next);
    void AddCmdAfter(uint32_t id, const uint32_t* ids, unsigned short count);
    void AddCmdDelete(uint32_t id, uint32_t victim);
    void AddCmdDelete(uint32_t id, const uint32_t* ids, unsigned short count);
    void AddCmdExclusion(uint32_t id, uint32_t blocker);
    void AddCmdExclusion(uint32_t id, const uint32_t* ids, unsigned short count);

    bool event(QEvent* event) override;

protected:
    // Main thread; takes the command over.
    void ProcessCommand(I_KVCommand* command);
    void RunAfter(uint32_t id);
    bool HasCmdRules(uint32_t id) const;
    // Creates the entry when it is missing.
    int PosCmdRules(uint32_t id);
    I_KVCommandSwitch* GetSwitch() const { return m_switch; }

    static std::atomic<C_KVScheduler*> m_this;
    static std::atomic<bool> m_shuting;

    bool m_pause = false;
    bool m_running = false;

private:
    void Post(I_KVCommand* command);
    bool HasExclusionRunning(uint32_t id);
    void ApplyDeleteRules(uint32_t id);
    static void Append(QList<uint32_t>& list, const uint32_t* ids, unsigned short count);

    QMutex m_mutex;
    I_KVConnect* m_link = nullptr;
    I_KVDispatch* m_dispatcher = nullptr;
    // One entry per running action, in step.
    QList<I_KVCommand*> m_runCommands;
    QList<uint32_t> m_runHandles;
    // Entry i of each rule list belongs to m_ruleIDs[i].
    QList<uint32_t> m_ruleIDs;
    QList<QList<uint32_t>> m_exclusions;
    QList<QList<uint32_t>> m_deletes;
    QList<QList<uint32_t>> m_afters;
    I_KVCommandSwitch* m_switch;
    bool m_registered = false;
};
