// What the tests of the backup run and its pipeline stand on: a real centre, meta vault and local disk
// vault over a temporary HOME, the real selection model choosing folders of a temporary tree, the engine's
// core (its interrupted-upload record), and small actions in place of the compare and the upload worker
// that take from the priority queue and report their ends as those do.
#pragma once

#include "core/command/C_KVAction.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "engine/C_KVBackupCore.h"
#include "engine/actions/C_KVActionMultiBackupParallel.h"
#include "engine/actions/C_KVActionSmartScan.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/C_KVScanToPriority.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"
#include "tests/core/command/KVActionTestKit.h"
#include "tests/selection/KVScanTestKit.h"
#include "tests/support/KVCommandRecorder.h"
#include "tests/support/KVTempHome.h"
#include "tests/support/KVWaitUntil.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

#include <ostream>

// Readable failures for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kvbackup {

constexpr int kLongWaitMs = 120000;

inline I_KVCommandSwitch* Bus()
{
    return GetAppCenter() ? GetAppCenter()->GetCmdSwitch() : nullptr;
}

inline void SendOnBus(uint32_t id)
{
    C_KVCommand command(id);
    Bus()->SendCommand(&command);
}

// A file of the tree with a few bytes.
inline bool MakeFile(const QString& path, const QByteArray& bytes = "data")
{
    return kvscan::WriteBytes(path, bytes);
}

// Registers on the bus for its identifiers while its Action runs; cancelled by 10088 and 10080.
class C_PipelineAction : public C_KVAction
{
public:
    bool ReceiveCommand(I_KVCommand* command) override
    {
        if (!command)
            return true;
        const uint32_t id = command->GetCommandID();
        if (id == CMD_TOOL_CANCEL_BACKUP || id == CMD_TOOL_BACKUP_PARALLEL_ENDED)
            Cancel_old(0);
        Seen(id);
        return true;
    }
    I_KVAction* Clone() const override { return nullptr; }

protected:
    virtual void Seen(uint32_t) { }
    void Join(QList<uint32_t> ids)
    {
        Bus()->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
        ids << CMD_TOOL_CANCEL_BACKUP << CMD_TOOL_BACKUP_PARALLEL_ENDED;
        for (uint32_t id : ids)
            Bus()->RegisterCommandID(id, this);
    }
    void Leave() { Bus()->RemoveReceive(this); }
};

// In place of the compare: takes records from the priority queue by tens and keeps their names in the
// order they came; with finish set it ends by itself once the scan phase is done and both queues are
// empty. Reports 10140 at its end.
class C_TestCompare : public C_PipelineAction
{
public:
    QString GetActionName() const override { return QStringLiteral("C_TestCompare"); }
    QStringList Names() const
    {
        QMutexLocker locker(&m_mutex);
        return m_names;
    }
    std::atomic<bool> finish { false };
    // While set nothing is taken.
    std::atomic<bool> hold { false };
    std::atomic<bool> phaseDone { false };
    // Called with each name as it is taken (the child of the kill test writes it out).
    std::function<void(const QString&)> onTake;

protected:
    void Seen(uint32_t id) override
    {
        if (id == CMD_TOOL_SCAN_PHASE_DONE)
            phaseDone = true;
    }
    void Action() override
    {
        Join({ CMD_TOOL_SCAN_PHASE_DONE });
        while (!IsCancel()) {
            const auto priority = C_KVBackupQueues::GetToBackupPriority();
            if (!hold && priority && priority->count() > 0) {
                for (I_KVDataInfo* record : priority->Dequeue(10)) {
                    if (!record)
                        continue;
                    const QString name = kvscan::NameOf(record);
                    {
                        QMutexLocker locker(&m_mutex);
                        m_names << name;
                    }
                    if (onTake)
                        onTake(name);
                    delete record;
                }
                continue;
            }
            const auto scan = C_KVBackupQueues::GetScanContainer();
            if (finish && phaseDone && (!scan || scan->count() == 0) && (!priority || priority->count() == 0))
                break;
            QThread::msleep(20);
        }
        Leave();
        C_KVCommand ended(CMD_TOOL_COMPARE_ENDED);
        ended.AddParam(uint32_t(0));
        Bus()->SendCommand(&ended);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_names;
};

// In place of the upload worker: ends once the compare has ended (all done) or when cancelled, and
// reports 10080 (errors, out of space, all done).
class C_TestUpload : public C_PipelineAction
{
public:
    QString GetActionName() const override { return QStringLiteral("C_TestUpload"); }

protected:
    void Seen(uint32_t id) override
    {
        if (id == CMD_TOOL_COMPARE_ENDED)
            m_compareEnded = true;
    }
    void Action() override
    {
        Join({ CMD_TOOL_COMPARE_ENDED });
        while (!IsCancel() && !m_compareEnded)
            QThread::msleep(20);
        Leave();
        C_KVCommand ended(CMD_TOOL_BACKUP_PARALLEL_ENDED);
        ended.AddParam(false);
        ended.AddParam(false);
        ended.AddParam(!IsCancel());
        Bus()->SendCommand(&ended);
    }

private:
    std::atomic<bool> m_compareEnded { false };
};

// The actions of one run, started when the run asks for them, as the dispatcher would.
class C_Pipeline
{
public:
    C_Pipeline()
        : m_starter(Bus(),
            { CMD_ACTION_SCAN_TO_PRIORITY, CMD_ACTION_SMART_SCAN, CMD_ACTION_COMPARE, CMD_ACTION_BACKUP,
                CMD_ACTION_PURGE, CMD_ACTION_CALCULATE })
    {
        m_starter.onReceive = [this](I_KVCommand* command) {
            QMutexLocker locker(&m_mutex);
            C_KVAction* action = nullptr;
            switch (command->GetCommandID()) {
            case CMD_ACTION_SCAN_TO_PRIORITY:
                action = &toPriority;
                break;
            case CMD_ACTION_SMART_SCAN:
                action = &smartScan;
                break;
            case CMD_ACTION_COMPARE:
                action = &compare;
                break;
            case CMD_ACTION_BACKUP:
                action = &upload;
                break;
            default:
                return;
            }
            if (!action->isRunning() && !action->isFinished())
                action->DoAction(&m_start, nullptr);
        };
    }
    ~C_Pipeline() { Stop(); }
    // Cancels and waits for every started action.
    void Stop()
    {
        for (C_KVAction* action : Actions())
            action->Cancel_old(0);
        for (C_KVAction* action : Actions())
            action->wait();
    }
    bool AllEnded()
    {
        for (C_KVAction* action : Actions()) {
            if (action->isRunning())
                return false;
        }
        return true;
    }
    int Count(uint32_t id) const { return m_starter.Count(id); }
    QList<C_KVAction*> Actions() { return { &toPriority, &smartScan, &compare, &upload }; }

    C_KVScanToPriority toPriority;
    C_KVActionSmartScan smartScan;
    C_TestCompare compare;
    C_TestUpload upload;

private:
    QMutex m_mutex;
    C_KVCommand m_start { 0 };
    C_KVCommandRecorder m_starter;
};

// The centre, meta vault and local disk over the HOME, the selection model choosing folders of the
// tree as "other files" (chosen manually), the engine's core, a scheduler for the actions' sends.
class C_RunStage
{
public:
    // The whole computer is the HOME unless another folder is given.
    bool Start(const QString& computerRoot = QDir::homePath())
    {
        if (!m_stage.Start(true, QStringLiteral("http://127.0.0.1:1/base"), {}, computerRoot))
            return false;
        m_scheduler = std::make_unique<kvtest::C_TestScheduler>(Bus());
        m_core = std::make_unique<C_KVBackupCore>();
        return true;
    }
    void Stop()
    {
        DeleteBackupSelection();
        C_KVBackupQueues::DeleteScanContainer();
        C_KVBackupQueues::DeleteBackupContainer();
        C_KVBackupQueues::DeleteBackupPriority();
        m_core.reset();
        m_scheduler.reset();
        m_stage.Stop();
    }
    // The selection model choosing these folders (absolute names ending in "/") of the local disk.
    bool Choose(const QStringList& folders)
    {
        if (!GetAppCenter()->SetConfValue(C_KVBackupSelection::GetConfKeyForMode(0, 4), "2", 3))
            return false;
        if (!CreateBackupSelection() || !InitBackupSelection())
            return false;
        auto selection = std::make_unique<C_KVDataInfoSelection>();
        selection->SetID(4);
        for (const QString& folder : folders)
            selection->AddDataInfo(kvscan::Record(folder).get(), KVSELECTION_INCLUDE);
        GetBackupSelection()->SetManualSelection(0, 4, selection.release());
        return true;
    }
    QString Recovery() const { return GetAppCenter()->GetRecoveryPath(); }
    C_KVBackupCore& Core() { return *m_core; }

private:
    kvscan::C_ScanStage m_stage;
    std::unique_ptr<kvtest::C_TestScheduler> m_scheduler;
    std::unique_ptr<C_KVBackupCore> m_core;
};

} // namespace kvbackup
