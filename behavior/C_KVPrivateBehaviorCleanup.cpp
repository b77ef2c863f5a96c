/*
 * Drives a clean-up by commands: Start() pauses the engine and asks for the purge, then the
 * answers reaching ReceiveCommand() take it from its start through the count, the wait for a
 * go-ahead and the deletion to its end, and the window follows by signals. OkToDelete() sends the
 * go-ahead back, or notes it when the purge is not ready yet. m_running marks the time between
 * Start() and Finish(), and the first of the purge's end and the start time-out to call Finish()
 * resumes the engine. The flags are atomic because two threads use them.
 */
#include "behavior/C_KVPrivateBehaviorCleanup.h"

#include "behavior/KVBehaviorBus.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVVaultToRestore.h"
#include "foundation/KVCommandID.h"
#include "selection/C_KVBackupSelection.h"

namespace {

void SendSimple(uint32_t id)
{
    C_KVCommand command(id);
    kvbehavior::Send(command);
}

} // namespace

C_KVPrivateBehaviorCleanup::C_KVPrivateBehaviorCleanup()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_PURGE_CALC_PROGRESS, CMD_TOOL_PURGE_READY, CMD_TOOL_PURGE_COUNTERS, CMD_TOOL_PURGE_START,
            CMD_TOOL_PURGE_END });
    m_startTimer.setSingleShot(true);
    m_startTimer.setInterval(kStartTimeoutMs);
    connect(&m_startTimer, &QTimer::timeout, this, &C_KVPrivateBehaviorCleanup::OnStartTimeout);
}

C_KVPrivateBehaviorCleanup::~C_KVPrivateBehaviorCleanup()
{
    kvbehavior::Detach(this);
}

void C_KVPrivateBehaviorCleanup::Start()
{
    m_running = true;
    m_purgeHeard = false;
    m_abandoned = false;
    SendSimple(CMD_TOOL_PAUSE_ALL);

    C_KVBackupSelection* selection = GetBackupSelection();
    const C_KVVaultToRestore* table = selection ? selection->GetVaultToRestore() : nullptr;
    const QList<long> vaults = table ? table->RemoteIDs() : QList<long>();
    C_KVCommand purge(CMD_ACTION_PURGE_CLEANUP);
    // The first vault leads the command, -1 standing in when there is none, and the others come
    // after three fixed parameters, so the loop starts at 1. Vaults 4, 7 and 9 give 4, true, 0,
    // false, 7, 9, true, true.
    purge.AddParam(int32_t(vaults.value(0, -1)));
    purge.AddParam(true);
    purge.AddParam(uint16_t(0));
    purge.AddParam(false);
    for (int i = 1; i < vaults.size(); ++i)
        purge.AddParam(int32_t(vaults.at(i)));
    purge.AddParam(true);
    purge.AddParam(true);
    kvbehavior::Send(purge);
    m_startTimer.start();
}

void C_KVPrivateBehaviorCleanup::Cancel()
{
    SendSimple(CMD_TOOL_CANCEL_PURGE);
}

void C_KVPrivateBehaviorCleanup::OkToDelete()
{
    if (m_waitingValidation)
        SendSimple(CMD_TOOL_PURGE_CONFIRMED);
    else
        m_earlyConfirmation = true;
}

void C_KVPrivateBehaviorCleanup::Finish()
{
    // The time-out on the main thread and the purge's end on the delivery thread may cross.
    if (!m_running.exchange(false))
        return;
    SendSimple(CMD_TOOL_RESUME_ALL);
    emit CleanupEnded();
}

void C_KVPrivateBehaviorCleanup::OnStartTimeout()
{
    // Nothing stops the timer once the purge has shown up, so a tick that comes later must do
    // nothing.
    if (!m_running || m_purgeHeard)
        return;
    kvbehavior::Error(QStringLiteral("C_KVPrivateBehaviorCleanup::OnStartTimeout() > the purge never started, "
                                     "resuming"));
    // Set before Finish() clears m_running: from then on ReceiveCommand() takes its not-running
    // branch, which needs this flag to recognise the late purge.
    m_abandoned = true;
    Finish();
}

bool C_KVPrivateBehaviorCleanup::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    if (!m_running) {
        // The exchange is the last test, so only a start in confirmation mode uses up m_abandoned,
        // and the cancel goes out once.
        bool confirmation = false;
        // Otherwise it would wait for a go-ahead for good.
        if (command->GetCommandID() == CMD_TOOL_PURGE_START && command->GetParam(0, &confirmation) && confirmation
            && m_abandoned.exchange(false)) {
            kvbehavior::Error(QStringLiteral("C_KVPrivateBehaviorCleanup::ReceiveCommand() > the purge of a clean-up "
                                             "given up started late, cancelling it"));
            SendSimple(CMD_TOOL_CANCEL_PURGE);
        }
        return true;
    }
    switch (command->GetCommandID()) {
    case CMD_TOOL_PURGE_START: {
        bool confirmation = false;
        if (command->GetParam(0, &confirmation) && confirmation) {
            m_purgeHeard = true;
            // A go-ahead left over from an earlier clean-up must not confirm this one.
            m_waitingValidation = false;
            m_earlyConfirmation = false;
            emit CleanupStarted();
        }
        break;
    }
    case CMD_TOOL_PURGE_CALC_PROGRESS: {
        m_purgeHeard = true;
        int32_t category = 0;
        uint32_t count = 0;
        uint64_t size = 0;
        if (command->GetParam(0, &category) && command->GetParam(1, &count) && command->GetParam(2, &size))
            emit CalculateCleanupProgress(e_KVBackupCategory(category), count, size);
        break;
    }
    case CMD_TOOL_PURGE_READY:
        m_purgeHeard = true;
        // Must be true before OkToDelete() is called below, which would otherwise just note the
        // go-ahead again and send nothing.
        m_waitingValidation = true;
        for (int category = 0; category < KVCATEGORY_COUNT; ++category) {
            m_sizes[category] = 0;
            m_counts[category] = 0;
        }
        emit WaitForValidation();
        if (m_earlyConfirmation)
            OkToDelete();
        break;
    case CMD_TOOL_PURGE_COUNTERS: {
        m_purgeHeard = true;
        uint32_t category = 0;
        uint64_t size = 0;
        uint32_t count = 0;
        if (command->GetParam(1, &category) && command->GetParam(2, &size) && command->GetParam(3, &count)
            && category < uint32_t(KVCATEGORY_COUNT)) {
            // The command carries increments while the signal carries totals since the purge was
            // ready: 10 files, then 5 more in the same category, are shown as 10, then 15.
            m_sizes[category] += size;
            m_counts[category] += count;
            emit CleanupProgress(e_KVBackupCategory(category), m_counts[category], m_sizes[category]);
        }
        break;
    }
    case CMD_TOOL_PURGE_END: {
        // Only the end of a purge in confirmation mode is this clean-up's: the scheduled purge that its
        // start cancels ends just after it, and its end must not close a clean-up still counting.
        bool confirmation = false;
        if (command->GetParam(1, &confirmation) && confirmation) {
            m_purgeHeard = true;
            Finish();
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void C_KVPrivateBehaviorCleanup::UIConnected() { }
