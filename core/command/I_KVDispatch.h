// Maps command identifiers to action prototypes and runs one clone per command; the scheduler
// addresses running actions only by the handle it got.
#pragma once

#include <cstdint>

class I_KVAction;
class I_KVCommand;
class I_KVScheduler;

class I_KVDispatch
{
public:
    virtual bool Init(I_KVScheduler* scheduler) = 0;
    // Takes the prototype over. When an identifier is registered twice, the first one is used.
    virtual bool RegisterAction(uint32_t id, I_KVAction* prototype) = 0;
    // Starts a clone for the command's identifier and returns its handle, 0 when none started.
    // The command stays the caller's, who keeps it alive until the action has ended.
    virtual uint32_t DoAction(I_KVCommand* command) = 0;
    // Operations on a handle no running action has do nothing.
    virtual void CancelAction(uint32_t handle, unsigned char code) = 0;
    virtual void PauseAction(uint32_t handle) = 0;
    virtual void ResumeAction(uint32_t handle) = 0;
    // Called on the main thread once the action's thread has finished: deletes the action.
    virtual void ActionEnded(uint32_t handle) = 0;
    virtual ~I_KVDispatch() = default;
    virtual bool Shut() = 0;
    virtual void InfoAction(uint32_t handle) = 0;
};
