// The process-wide registry transaction -> objects working under it: it takes the cancel, pause and
// resume orders from the command switch and forwards them; it also hands out transaction identifiers.
#pragma once

#include "foundation/I_KVCommandReceive.h"

#include <cstdint>

class I_KVCancel;

class I_KVCancelManager : public I_KVCommandReceive
{
public:
    bool ReceiveCommand(I_KVCommand* command) override = 0;
    ~I_KVCancelManager() override = default;
    // Transaction 0 is never registered.
    virtual void StartTransaction(uint64_t transaction, I_KVCancel* object) = 0;
    virtual void EndTransaction(uint64_t transaction, I_KVCancel* object) = 0;
    // Transaction 0 stands for all: the same as CancelAll, PauseAll, ResumeAll.
    virtual void Cancel(uint64_t transaction) = 0;
    virtual void Resume(uint64_t transaction) = 0;
    virtual void Pause(uint64_t transaction) = 0;
    virtual void CancelAll() = 0;
    virtual void ResumeAll() = 0;
    virtual void PauseAll() = 0;

    // 1 first, then counting up; never reused within the process. Any thread.
    static uint64_t GetNewTransactionID();
};

// The process's cancel manager (the one the application centre created), null while none exists.
// C_KVCancel reaches the manager only through here.
I_KVCancelManager* GetCancelManager();
