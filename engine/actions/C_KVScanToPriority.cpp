#include "engine/actions/C_KVScanToPriority.h"

#include "core/C_KVAppCenter.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/I_KVDataInfo.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/KVActionSwitch.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QThread>

#include <memory>

namespace {

constexpr unsigned long kErrorTag = 2048;

// A record the priority queue could not take goes back to the scan queue while the run still has one
// (its file keeps it for the next run).
bool PutBack(const I_KVDataInfo* record)
{
    const std::shared_ptr<C_KVDataQueue> scan = C_KVBackupQueues::GetScanContainer();
    if (scan && scan->Enqueue(record))
        return true;
    return false;
}

} // namespace

I_KVAction* C_KVScanToPriority::Clone() const
{
    return new C_KVScanToPriority;
}

QString C_KVScanToPriority::GetActionName() const
{
    return QStringLiteral("C_KVScanToPriority");
}

bool C_KVScanToPriority::ReceiveCommand(I_KVCommand* command)
{
    if (command)
        KVTakeRunControl(
            *this, command->GetCommandID(), true, QStringLiteral("C_KVScanToPriority::ReceiveCommand() cancel"));
    return true;
}

void C_KVScanToPriority::TestForPause()
{
    while (m_pause.load() && !IsCancel())
        QThread::msleep(250);
}

void C_KVScanToPriority::Action()
{
    KVJoinSwitch(this,
        { CMD_TOOL_CANCEL_BACKUP, CMD_TOOL_PAUSE_BACKUP, CMD_TOOL_RESUME_BACKUP, CMD_TOOL_BACKUP_PARALLEL_ENDED });
    while (!IsCancel()) {
        TestForPause();
        QList<I_KVDataInfo*> batch = TakeBatch();
        MoveBatch(batch);
    }
    KVLeaveSwitch(this);
}

QList<I_KVDataInfo*> C_KVScanToPriority::TakeBatch()
{
    QList<I_KVDataInfo*> batch;
    while (!IsCancel() && batch.isEmpty()) {
        // A pause that comes while the queue is empty holds the next batch too.
        TestForPause();
        const std::shared_ptr<C_KVDataQueue> scan = C_KVBackupQueues::GetScanContainer();
        if (!scan) {
            KVReport(QLatin1String(KVREPORT_ERROR_PREFIX)
                    + QStringLiteral("C_KVScanToPriority::Action() > No ScanContainer() Cancel()"),
                KVREPORT_ERROR, kErrorTag);
            Cancel_old(0);
            break;
        }
        if (scan->count() > 0) {
            for (I_KVDataInfo* record : scan->Dequeue(kBatch)) {
                if (record)
                    batch.append(record);
            }
        } else {
            QThread::msleep(kPollMs);
        }
    }
    return batch;
}

void C_KVScanToPriority::MoveBatch(QList<I_KVDataInfo*>& batch)
{
    int lost = 0;
    bool putBack = false;
    // A cancel stops the taking, not the move: what was taken from the scan queue still reaches the
    // priority queue (saved with it), or goes back.
    while (!batch.isEmpty()) {
        const std::unique_ptr<I_KVDataInfo> record(batch.takeFirst());
        const std::shared_ptr<C_KVDataPriorityQueue> priority = C_KVBackupQueues::GetToBackupPriority();
        if (priority && priority->Enqueue(record.get()))
            continue;
        putBack = true;
        if (!PutBack(record.get()))
            ++lost;
    }
    // No priority queue yet (a run making its queues): the records wait for it in the scan queue.
    if (putBack && !IsCancel())
        QThread::msleep(kPollMs);
    if (lost > 0) {
        KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVScanToPriority::Action() > ")
                + QString::number(lost) + QStringLiteral(" records left for the next full scan"),
            KVREPORT_ERROR, kErrorTag);
    }
}
