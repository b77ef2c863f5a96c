// Decides on the main thread which commands start actions and when, by per-identifier rules; the
// actions' own commands leave through it.
#pragma once

#include "core/command/I_KVConnectReceive.h"
#include "foundation/I_KVCommandReceive.h"

#include <cstdint>

class I_KVConnect;
class I_KVDispatch;

class I_KVScheduler : public I_KVConnectReceive, public I_KVCommandReceive
{
public:
    // Any thread: the bytes are turned into a command processed later on the main thread.
    void Receive(unsigned char* bytes, uint32_t length) override = 0;
    void ConnectionEvent(e_KVConnectEvent event) override = 0;
    ~I_KVScheduler() override = default;
    // Without a link, outgoing commands go to the command switch. True when a dispatcher was given.
    virtual bool Init(I_KVConnect* link, I_KVDispatch* dispatcher) = 0;
    // From now on commands may start actions.
    virtual void Run() = 0;
    // No new actions; the running ones are cancelled, not waited for.
    virtual bool Shut() = 0;
    virtual void SetReceiver(uint32_t id, I_KVCommandReceive* receiver) = 0;
    // Looks at a command just before it would start an action; false vetoes the start.
    virtual bool Preprocess(I_KVCommand* command) = 0;
    // Registers for the identifiers that start actions.
    virtual void RegisterToSwitch() = 0;
    // The caller keeps its command.
    virtual bool SendCommand(I_KVCommand* command) = 0;
    // Main thread, from the dispatcher, once the action of that handle has ended.
    virtual void ActionEnded(uint32_t handle) = 0;
    // Whether an action started by a command with that identifier runs.
    virtual bool IsRunning(uint32_t id) = 0;
    // Switch's delivery thread: copies the command for the main thread.
    bool ReceiveCommand(I_KVCommand* command) override = 0;
    // The engine has a session: backup runs may start. Any thread; a scheduler without sessions
    // never has one.
    virtual bool IsLoggedIn() const { return false; }
};

// The process's scheduler, null while none exists or while it shuts down.
I_KVScheduler* GetScheduler();
