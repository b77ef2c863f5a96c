// The cancel state a cancellable object carries as a base: the transactions it works under and
// which of them were cancelled or paused, registered with the process's cancel manager.
#pragma once

#include "core/command/I_KVCancel.h"

#include <QList>
#include <QMutex>

class C_KVCancel : public I_KVCancel
{
public:
    C_KVCancel() = default;
    // Unregisters what is still started, so that the manager never calls a destroyed object.
    ~C_KVCancel() override;
    C_KVCancel(const C_KVCancel&) = delete;
    C_KVCancel& operator=(const C_KVCancel&) = delete;

    void Cancel(uint64_t transaction) override;
    void Resume(uint64_t transaction) override;
    void Pause(uint64_t transaction) override;

    // An order given for the transaction before it starts is applied by the manager here.
    virtual void StartTransaction(uint64_t transaction);
    // The cancelled mark stays: a later test for the transaction still answers true.
    virtual void EndTransaction(uint64_t transaction);
    virtual bool IsCancellled(uint64_t transaction);
    virtual bool IsPaused(uint64_t transaction);

private:
    // Written by the manager on the switch's thread, read by the working thread.
    mutable QMutex m_lock;
    QList<uint64_t> m_transactions;
    QList<uint64_t> m_cancelled;
    QList<uint64_t> m_paused;
};
