// Moves the records of the backup run's scan queue, in arrival order and by batches, into its priority
// queue, where each gets its upload priority on entry; polls the scan queue until it is cancelled.
#pragma once

#include "core/command/C_KVAction.h"

#include <QList>

class I_KVDataInfo;

class C_KVScanToPriority : public C_KVAction
{
public:
    I_KVAction* Clone() const override;
    QString GetActionName() const override;
    bool ReceiveCommand(I_KVCommand* command) override;
    virtual void TestForPause();
    bool IsPaused() const { return m_pause.load(); }

    static constexpr int kBatch = 1000;
    static constexpr unsigned long kPollMs = 150;

protected:
    void Action() override;

private:
    QList<I_KVDataInfo*> TakeBatch();
    // Every record of the batch reaches a queue again, also after a cancel.
    void MoveBatch(QList<I_KVDataInfo*>& batch);
};
