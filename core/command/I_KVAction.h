// A long-running piece of engine work that runs as a thread of its own: the dispatcher clones a
// registered prototype per command and addresses the running clone only through these operations.
#pragma once

#include "foundation/I_KVCommandReceive.h"

#include <QString>
#include <QThread>
#include <cstdint>

class I_KVCommand;
class I_KVDispatch;

class I_KVAction : public QThread, public I_KVCommandReceive
{
public:
    // Keeps the command (owned by the scheduler until the action has ended) and starts the thread.
    virtual void DoAction(I_KVCommand* command, I_KVDispatch* dispatcher) = 0;
    // The dispatcher is shutting down: the action no longer reports its end to it.
    virtual void DispatchShut() = 0;
    // Unique per action object within the process; never 0 for a live action.
    virtual uint32_t GetHandle() const = 0;
    virtual void Cancel_old(unsigned char code) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // A new, not yet started action of the same class with the prototype's settings, owned by the
    // caller; null when it cannot be made.
    virtual I_KVAction* Clone() const = 0;
    virtual QString GetActionName() const = 0;
};
