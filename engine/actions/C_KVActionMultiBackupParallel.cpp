/*
 * Runs one backup from start to finish: it makes the queues and a scanner, starts purge, backup
 * and compare through commands on the switch, then walks the selection on its own thread. The scan
 * queue feeds the priority queue, which the compare empties towards the to-backup container. Ends
 * come back through ReceiveCommand as flags that the run polls, so the object must join the switch
 * before it starts anything. m_scanMutex guards the scanner against a pause, resume or cancel
 * arriving meanwhile. Teardown takes the scanner first, then the queues, and last the recovery
 * folder, which stays after an unfinished run.
 */
#include "engine/actions/C_KVActionMultiBackupParallel.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataQueue.h"
#include "data/C_KVHashIndexer.h"
#include "data/C_KVVaultToRestore.h"
#include "data/I_KVDataInfo.h"
#include "data/KVDataTypes.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/I_KVBackupClientFactory.h"
#include "engine/actions/C_KVBackupPriority.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/KVActionSwitch.h"
#include "engine/actions/KVServiceHoldings.h"
#include "foundation/I_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVProcess.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoScan.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
constexpr unsigned long kStrategyTag = 8192;
constexpr unsigned long kRunTag = 0x100000;
constexpr unsigned long kBannerTag = 0x1000000;
constexpr unsigned long kStepMs = 100;
constexpr unsigned long kDrainStepMs = 200;
constexpr int kDrainStepsAfterCancel = 10;
// How long the end of a run waits for the other actions to let go of the queues.
constexpr qint64 kReleaseWaitMs = 10000;
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";

void RunError(const QString& text, unsigned long tag = kErrorTag)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, tag);
}

QString Conf(const QString& key)
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(key) : QString();
}

// Empty without an application centre. The deletions in Action() and RebuildCacheWhenServiceLost()
// test for that, because an empty path would turn "BackupStep" into a name relative to the working
// directory.
QString RecoveryPath()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetRecoveryPath() : QString();
}

C_KVCurrentUploadManager* UploadManager()
{
    C_KVBackupCore* core = GetBackupCore();
    return core ? core->GetCurrentUploadManager() : nullptr;
}

// Polls every 10 ms until the last owner has let go, for at most kReleaseWaitMs per queue; then
// the run carries on with an error in the log. The handle has to be weak, since a shared one held
// here would itself keep the queue alive.
template <typename T> void WaitExpired(const std::weak_ptr<T>& handle, const QString& name)
{
    QElapsedTimer clock;
    clock.start();
    while (!handle.expired() && clock.elapsed() < kReleaseWaitMs)
        QThread::msleep(10);
    if (!handle.expired())
        RunError(QStringLiteral("C_KVActionMultiBackupParallel::Action() > ") + name + QStringLiteral(" still in use"));
}

const char* Flag(bool value)
{
    return value ? "1" : "0";
}

} // namespace

C_KVActionMultiBackupParallel::C_KVActionMultiBackupParallel()
    : m_priority(std::make_unique<C_KVBackupPriority>())
    , m_backupStep(QString())
{
}

// The end is announced on destruction, not at the end of Action(), so it goes out for an instance
// that never ran as well.
C_KVActionMultiBackupParallel::~C_KVActionMultiBackupParallel()
{
    m_priority.reset();
    SendOnSwitch(CMD_TOOL_BACKUP_ENDED);
}

std::shared_ptr<C_KVDataQueue> C_KVActionMultiBackupParallel::GetScanContainer()
{
    return C_KVBackupQueues::GetScanContainer();
}

std::shared_ptr<C_KVDataPriorityQueue> C_KVActionMultiBackupParallel::GetToBackupPriority()
{
    return C_KVBackupQueues::GetToBackupPriority();
}

std::shared_ptr<C_KVHashIndexer> C_KVActionMultiBackupParallel::GetToBackupContainer()
{
    return C_KVBackupQueues::GetToBackupContainer();
}

void C_KVActionMultiBackupParallel::DeleteScanContainer()
{
    C_KVBackupQueues::DeleteScanContainer();
}

void C_KVActionMultiBackupParallel::DeleteBackupContainer()
{
    C_KVBackupQueues::DeleteBackupContainer();
}

void C_KVActionMultiBackupParallel::DeleteBackupPriority()
{
    C_KVBackupQueues::DeleteBackupPriority();
}

I_KVAction* C_KVActionMultiBackupParallel::Clone() const
{
    return new C_KVActionMultiBackupParallel;
}

QString C_KVActionMultiBackupParallel::GetActionName() const
{
    return QStringLiteral("C_KVActionMultiBackup||");
}

void C_KVActionMultiBackupParallel::SendOnSwitch(C_KVCommand& command)
{
    C_KVAppCenter* centre = GetAppCenter();
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr)
        bus->SendCommand(&command);
}

void C_KVActionMultiBackupParallel::SendOnSwitch(uint32_t id)
{
    C_KVCommand command(id);
    SendOnSwitch(command);
}

void C_KVActionMultiBackupParallel::LogState()
{
    if (KVReportLevel() < KVREPORT_PRIMARY)
        return;
    KVReport(QStringLiteral("C_KVActionMultiBackupParallel() State scan ") + Flag(m_allScanned)
            + QStringLiteral(" compare ") + Flag(m_compareEnded) + QStringLiteral(" Backup ") + Flag(m_backupEnded)
            + QStringLiteral(" Purge ") + Flag(m_purgeEnded),
        KVREPORT_PRIMARY, kGeneralTag);
}

// Turns commands from the switch into flags for the polling loops and does no long work itself. A
// new case here takes effect only if its identifier is also in the list that startMultiBackup()
// passes to KVJoinSwitch.
bool C_KVActionMultiBackupParallel::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return true;
    switch (command->GetCommandID()) {
    case CMD_TOOL_BACKUP_PARALLEL_ENDED: {
        // False until the command says otherwise: m_allDone lets Action() delete the recovery
        // folder, so a missing answer must keep it.
        bool allDone = false;
        command->GetParam(2, &allDone);
        m_allDone = allDone;
        // Set after m_allDone, because this flag releases the drain loop and Action() reads
        // m_allDone soon after.
        m_backupEnded = true;
        LogState();
        break;
    }
    case CMD_TOOL_CANCEL_BACKUP:
        // The cancel comes before the resume, so that a paused run wakes up already cancelled and
        // does not go on working in between.
        Cancel_old(0);
        Resume();
        break;
    case CMD_TOOL_PURGE_END:
        m_purgeEnded = true;
        LogState();
        break;
    case CMD_ACTION_RESTORE:
    case CMD_TOOL_BACKUP_NOW:
        // Makes Action() drop the recovery folder even when this run did not finish, so the next
        // one starts without its leftovers.
        m_restoreOrBackupNow = true;
        break;
    case CMD_TOOL_COMPARE_ENDED:
        m_compareEnded = true;
        LogState();
        break;
    case CMD_TOOL_BUILD_CACHE_END:
        m_cacheRebuilt = true;
        break;
    case CMD_TOOL_CANCEL_PURGE:
        m_purgeEnded = true;
        // Read by doPurge(), which then sends no purge command if this arrives in time;
        // m_purgeEnded alone would only stop the waiting for it.
        m_purgeSkipped = true;
        LogState();
        break;
    default:
        break;
    }
    return true;
}

// The cancel state is set before the scanner is looked up. CreateScanner() checks that state under
// the same mutex, so a scanner made at this moment is cancelled either here or there.
void C_KVActionMultiBackupParallel::Cancel_old(unsigned char code)
{
    C_KVAction::Cancel_old(code);
    SendOnSwitch(CMD_TOOL_CANCEL_ALL);
    {
        QMutexLocker locker(&m_scanMutex);
        if (m_scan) {
            m_scan->m_cancel = true;
            // The scanner holds a plain pointer to the scan queue; taking it away keeps a scan
            // that is winding down from adding more records.
            m_scan->SetUniqueContainer(nullptr);
        }
    }
    // What the queues hold stays in their files; the priority queue keeps serving the compare.
    if (const std::shared_ptr<C_KVDataQueue> scan = GetScanContainer())
        scan->Cancel();
    if (const std::shared_ptr<C_KVHashIndexer> toBackup = GetToBackupContainer())
        toBackup->Cancel();
}

void C_KVActionMultiBackupParallel::Pause()
{
    C_KVAction::Pause();
    QMutexLocker locker(&m_scanMutex);
    if (m_scan)
        m_scan->m_pause = true;
}

void C_KVActionMultiBackupParallel::Resume()
{
    C_KVAction::Resume();
    QMutexLocker locker(&m_scanMutex);
    if (m_scan)
        m_scan->m_pause = false;
}

// Returns on a resume and on a cancel alike, so a caller that must not go on after a cancel has to
// test IsCancel() itself.
void C_KVActionMultiBackupParallel::WaitWhilePaused()
{
    while (m_pause.load() && !IsCancel())
        QThread::msleep(kStepMs);
}

// Sleeps in steps of kStepMs and tests for a cancel before each, which rounds the time up: 250 ms
// takes three steps, 300 ms.
void C_KVActionMultiBackupParallel::SleepUnlessCancelled(unsigned long ms)
{
    for (unsigned long slept = 0; slept < ms && !IsCancel(); slept += kStepMs)
        QThread::msleep(kStepMs);
}

void C_KVActionMultiBackupParallel::Action()
{
    KVReport(QStringLiteral("Multibackup ..."), KVREPORT_PRIMARY, kRunTag);
    KVReport(QStringLiteral("-- Backup Start --"), KVREPORT_PRIMARY, kBannerTag);
    bool cleanUp = false;
    // Without parameter 0 m_cleanUp keeps the value it had.
    if (m_command && m_command->GetParam(0, &cleanUp))
        m_cleanUp = cleanUp;
    startMultiBackup();
    C_KVAppCenter* centre = GetAppCenter();
    // Leaves the switch before the teardown, so that no further command reaches the scanner and
    // queues while they are being taken down.
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr)
        bus->RemoveReceive(this);
    KVReport(QStringLiteral("Multibackup ok"), KVREPORT_PRIMARY, kRunTag);
    KVReport(QStringLiteral("-- Backup End --"), KVREPORT_PRIMARY, kBannerTag);
    SendResult();

    {
        // The scanner goes before everything it points to: CreateScanner() gave it plain pointers
        // to the scan queue, m_priority and the strategy. The lock keeps Pause(), Resume() and
        // Cancel_old() from using it while it is shut and destroyed.
        QMutexLocker locker(&m_scanMutex);
        if (m_scan)
            m_scan->Shut();
        m_scan.reset();
    }
    ReleaseQueues();
    m_strategy.reset();

    const QString recovery = RecoveryPath();
    // Must follow ReleaseQueues(), as the queues keep their files in this folder. In the other
    // cases the folder stays, and the next run finds there what was still waiting.
    if ((m_allDone || m_restoreOrBackupNow) && !recovery.isEmpty()) {
        DelDirectory(recovery);
        if (C_KVCurrentUploadManager* manager = UploadManager())
            manager->NotifyFileSelectionChange();
    }
    // Once a full scan is through and the run has come this far, the record has served. Left in
    // place, its allScan value of 1 would make the next run skip its scan loop.
    if (m_allScanned && !m_smartScan && !recovery.isEmpty())
        DelFile(recovery + QStringLiteral("BackupStep"));
    if (m_allDone && !IsCancel()) {
        C_KVCommand calculate(CMD_ACTION_CALCULATE);
        calculate.AddParam(false);
        SendOnSwitch(calculate);
        QThread::msleep(1000);
    }
}

// Takes weak handles first, then drops each owner it knows of, and only then waits for the others.
// m_scanQueue has to be reset as well: this object's own share would otherwise keep the scan queue
// alive for the full waiting time. The three waits follow one another, so the worst case is 30 s.
void C_KVActionMultiBackupParallel::ReleaseQueues()
{
    const std::weak_ptr<C_KVDataQueue> scan = GetScanContainer();
    const std::weak_ptr<C_KVHashIndexer> toBackup = GetToBackupContainer();
    const std::weak_ptr<C_KVDataPriorityQueue> priority = GetToBackupPriority();
    m_scanQueue.reset();
    DeleteScanContainer();
    DeleteBackupContainer();
    KVReport(QStringLiteral("C_KVActionMultiBackupParallel::Action() > Liberation de la priority queue"),
        KVREPORT_PRIMARY, kGeneralTag);
    DeleteBackupPriority();
    WaitExpired(scan, QStringLiteral("ScanQueue"));
    WaitExpired(toBackup, QStringLiteral("ToBackup"));
    WaitExpired(priority, QStringLiteral("BackupPriorityQueue"));
}

void C_KVActionMultiBackupParallel::startMultiBackup()
{
    if (!IsCancel())
        SendOnSwitch(CMD_TOOL_UNCANCEL);
    // Joined before the first announcement and before any action is started, so that a quick end
    // report is not missed.
    KVJoinSwitch(this,
        { CMD_TOOL_CANCEL_BACKUP, CMD_TOOL_BACKUP_PARALLEL_ENDED, CMD_TOOL_PURGE_END, CMD_TOOL_COMPARE_ENDED,
            CMD_TOOL_BACKUP_NOW, CMD_TOOL_CANCEL_PURGE, CMD_ACTION_RESTORE, CMD_TOOL_BUILD_CACHE_END });
    Send(CMD_TOOL_BACKUP_STARTED);

    C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection) {
        RunError(QStringLiteral(" C_KVActionMultiBackupParallel::Action() > GetBackupSelection() is NULL"));
    } else if (!selection->InitStrategy()) {
        RunError(QStringLiteral("C_KVActionMultiBackupParallel::Action() > init strategy error"));
    } else {
        KVReport(QStringLiteral("C_KVActionMultiBackupParallel::Action() >  strategy OK"), KVREPORT_PRIMARY,
            kStrategyTag, 1);
        m_strategy = selection->GetStrategyToBackup();
        if (!m_strategy)
            RunError(QStringLiteral("C_KVActionMultiBackupParallel::Action() > no strategy"));
    }
    // All three failures above meet here, since each leaves m_strategy empty; the run ends without
    // queues or a scan.
    if (!m_strategy) {
        SendOnSwitch(CMD_TOOL_NOTHING_SELECTED);
        SendResult();
        return;
    }

    WaitWhilePaused();
    C_KVCommand watch(CMD_TOOL_WATCH_SELECTION);
    watch.AddParam(static_cast<const I_KVSerialize*>(m_strategy.get()));
    SendOnSwitch(watch);
    KVReport(QStringLiteral(" C_KVActionMultiBackupParallel::Action() > ")
            + QString::number(m_strategy->selectionsCount()) + QStringLiteral(" selections to backup"),
        KVREPORT_PRIMARY, kRunTag);
    WaitWhilePaused();

    if (IsCancel()) {
        SendResult();
        return;
    }
    launchMultiBackup();
    while (m_pause.load() && !IsCancel())
        QThread::msleep(kStepMs);
    if (IsCancel()) {
        // Each round repeats the cancel and waits half a second, so an action that joined the
        // switch after the first one still gets it. The purge counts here, unlike in the drain
        // loop of launchMultiBackup(), and kCancelRounds bounds the wait if an end is never
        // reported.
        for (int round = 0; round < kCancelRounds && !(m_backupEnded && m_compareEnded && m_purgeEnded); ++round) {
            SendOnSwitch(CMD_TOOL_CANCEL_ALL);
            QThread::msleep(500);
        }
    }
    SendOnSwitch(CMD_TOOL_UNCANCEL);
}

bool C_KVActionMultiBackupParallel::CreateQueues()
{
    const QString recovery = RecoveryPath();
    bool made = C_KVBackupQueues::CreateScanContainer(recovery);
    KVReport(QStringLiteral("C_KVActionMultiBackupParallel::launchMultiBackup() > Allocation de la priority queue"),
        KVREPORT_PRIMARY, kGeneralTag);
    // The call stands before "&& made" so that it runs even when an earlier queue failed; the
    // other way round, one failure would skip the rest. The priority object is only lent to the
    // queue and has to outlive it.
    made = C_KVBackupQueues::CreateBackupPriority(recovery, m_priority.get()) && made;
    made = C_KVBackupQueues::CreateBackupContainer(recovery) && made;
    return made;
}

void C_KVActionMultiBackupParallel::launchMultiBackup()
{
    m_allScanned = false;
    m_backupEnded = false;
    m_compareEnded = false;
    const QString recovery = RecoveryPath();
    if (!recovery.isEmpty())
        ForcePrivateDirectory(recovery);

    if (!IsCancel()) {
        // Queues an earlier run may have left.
        ReleaseQueues();
        if (!m_priority)
            m_priority = std::make_unique<C_KVBackupPriority>();
        if (!CreateQueues())
            RunError(QStringLiteral("C_KVActionMultiBackupParallel::launchMultiBackup() > queue creation error"));
        // Has to come before the next steps: when the service lost files it empties last_scan_end,
        // which makes DecideSmartScan() choose a full scan, and deletes BackupStep, so that Load()
        // finds no old progress.
        RebuildCacheWhenServiceLost();
        m_smartScan = DecideSmartScan();
        CreateScanner(m_strategy.get());
        m_backupStep.SetFileName(recovery + QStringLiteral("BackupStep"));
        // Loaded after CreateScanner(), so the saved step replaces the one taken from the scanner.
        // With allScan set, doScan() passes over its loop and the run works on what the queues
        // still hold.
        if (m_backupStep.Load(true)) {
            m_scanStep = static_cast<int>(KVStrToInt(m_backupStep[QStringLiteral("scanStep")]));
            m_allScanned = StrToBool(m_backupStep[QStringLiteral("allScan")]);
        }
    }
    // The consumers are started before the scan, because doScan() walks the files on this very
    // thread and returns only when it is done; the records are handled while it is still finding
    // more. The interrupted upload is queued before this scan adds anything.
    doPurge();
    doBackup();
    doCompare();
    RequeueInterruptedUpload();
    doScan();

    if (m_allScanned) {
        QThread::msleep(1000);
        Send(CMD_TOOL_SCAN_PHASE_DONE);
    } else if (!IsCancel()) {
        RunError(QStringLiteral("C_KVActionMultiBackupParallel::Action() Scan end but not all is scanned ?"));
        // The phase is closed even though the walk is incomplete, for instance without a scanner:
        // the drain loop below has no time limit unless the run is cancelled.
        m_allScanned = true;
        QThread::msleep(1000);
        Send(CMD_TOOL_SCAN_PHASE_DONE);
    }

    // Waits for backup and compare, however long they take. After a cancel it allows ten more
    // steps of 200 ms, about 2 s, and then leaves the rest to the cancel rounds in
    // startMultiBackup().
    int afterCancel = 0;
    while (!(m_backupEnded && m_compareEnded)) {
        if (IsCancel() && ++afterCancel > kDrainStepsAfterCancel)
            return;
        QThread::msleep(kDrainStepMs);
    }
}

// Needs both the setting and the end time of an earlier full scan. As whole dates are compared, a
// scan that ended ten minutes before midnight is already one day old just after it.
bool C_KVActionMultiBackupParallel::SmartScanAllowed(
    const QString& autoStart, const QString& lastScanEnd, const QDate& today)
{
    if (!StrToBool(autoStart) || lastScanEnd.isEmpty())
        return false;
    const QDateTime last = QDateTime::fromString(lastScanEnd, QLatin1String(kDateFormat));
    // Calendar days; a date in the future allows it, a text that does not parse is long past.
    return last.isValid() && last.date().daysTo(today) <= kSmartScanDays;
}

void C_KVActionMultiBackupParallel::RebuildCacheWhenServiceLost()
{
    const C_KVBackupSelection* selection = GetBackupSelection();
    const s_KVServiceHoldings holdings = KVCountServiceHoldings(selection ? selection->GetVaultToRestore() : nullptr);
    if (!holdings.ServiceLostFiles() || IsCancel())
        return;
    KVReport(QStringLiteral("C_KVActionMultiBackupParallel::launchMultiBackup() > the service holds ")
            + QString::number(holdings.service) + QStringLiteral(" files, the listing cache ")
            + QString::number(holdings.cached)
            + QStringLiteral(": rebuilding the cache, scanning in full and uploading again what is missing"),
        KVREPORT_PRIMARY, kRunTag);
    // A full scan from the first step: what the lost files' scan left in the resume record is void.
    if (C_KVAppCenter* centre = GetAppCenter())
        centre->SetConf(QStringLiteral("last_scan_end"), QString(), KVCONF_LOCAL);
    const QString recovery = RecoveryPath();
    if (!recovery.isEmpty())
        DelFile(recovery + QStringLiteral("BackupStep"));
    // Cleared before the command goes out: an end reported earlier must not count, and one that
    // arrives before the loop starts must not be wiped.
    m_cacheRebuilt = false;
    SendOnSwitch(CMD_ACTION_BUILD_CACHE);
    // The compare must not start before the caches answer for the service again.
    while (!m_cacheRebuilt.load() && !IsCancel())
        QThread::msleep(kStepMs);
}

bool C_KVActionMultiBackupParallel::DecideSmartScan()
{
    if (!SmartScanAllowed(
            Conf(QStringLiteral("auto_start")), Conf(QStringLiteral("last_scan_end")), QDate::currentDate()))
        return false;
    qint32 pids[10];
    quint32 count = 0;
    const int found = GetAllPIDsForProcessName("KVMacFSWatcher", pids, 10, &count, nullptr);
    // Results 0 and -5 are both accepted; with any other the run falls back to a full scan, which
    // does not depend on change notifications.
    if (found != 0 && found != -5) {
        RunError(QStringLiteral("C_KVActionMultiBackupParallel::launchMultiBackup() > SMART_SCAN is defined but "
                                "KVMacFSWatcher is not running, realtime notification disabled"));
        return false;
    }
    return true;
}

void C_KVActionMultiBackupParallel::CreateScanner(C_KVBackupStrategy* strategy)
{
    auto scan = std::make_unique<C_KVDataInfoScan>();
    scan->m_hidden = StrToBool(Conf(QStringLiteral("hidden")));
    // Held as a member because the scanner gets only a plain pointer; this share keeps the queue
    // alive until ReleaseQueues().
    m_scanQueue = GetScanContainer();
    scan->SetUniqueContainer(m_scanQueue.get());
    scan->m_priority = m_priority.get();
    const bool bound = scan->Init(strategy, false, true, m_smartScan);
    KVReport(QStringLiteral("C_KVActionMultiBackupParallel::Action() globalStep : ")
            + QString::number(scan->GetGlobalStep()) + QStringLiteral(" step : ") + QString::number(scan->GetStep()),
        KVREPORT_PRIMARY, kRunTag);
    m_scanStep = scan->GetStep();
    QMutexLocker locker(&m_scanMutex);
    if (!bound) {
        // An unbound scanner would never report the strategy as walked: the scan phase goes without.
        KVReport(QStringLiteral("C_KVActionMultiBackupParallel::Action() scan init error"), KVREPORT_ERROR, kRunTag);
        return;
    }
    // A cancel that came before this lock found no scanner to stop, so it is applied here, before
    // the scanner becomes visible to others.
    if (IsCancel()) {
        scan->m_cancel = true;
        scan->SetUniqueContainer(nullptr);
    }
    // Read under the lock that Pause and Resume take: a pause and its resume that both land while the
    // scanner is being made would otherwise leave it paused for good.
    scan->m_pause = m_pause.load();
    m_scan = std::move(scan);
}

void C_KVActionMultiBackupParallel::doPurge()
{
    I_KVScheduler* scheduler = GetScheduler();
    if (scheduler && (scheduler->IsRunning(CMD_ACTION_PURGE) || scheduler->IsRunning(CMD_ACTION_PURGE_CLEANUP)))
        m_purgeSkipped = true;
    // Without a purge action nobody would ever report its end.
    I_KVBackupClientFactory* factory = GetKVBackupFactory();
    // Made only to learn whether the factory offers a purge, and destroyed on return; the purge
    // itself is started by the command.
    const std::unique_ptr<I_KVAction> purge(factory ? factory->CreateActionPurge() : nullptr);
    if (m_purgeSkipped || !purge) {
        m_purgeEnded = true;
        return;
    }
    WaitWhilePaused();
    C_KVCommand command(CMD_ACTION_PURGE);
    const C_KVBackupSelection* selection = GetBackupSelection();
    const C_KVVaultToRestore* table = selection ? selection->GetVaultToRestore() : nullptr;
    const QList<long> vaults = table ? table->RemoteIDs() : QList<long>();
    // The parameters go by position, with the first vault at the front and the others after the
    // fourth value. Vaults 7, 8 and 9 give: 7, enabled, days, false, 8, 9, the unselect flag,
    // clean-up, clean-up. With no vault the list begins at the enabled flag.
    if (!vaults.isEmpty())
        command.AddParam(static_cast<int32_t>(vaults.first()));
    command.AddParam(StrToBool(Conf(QStringLiteral("purge_enabled"))));
    command.AddParam(static_cast<uint16_t>(m_cleanUp ? 0 : KVStrToInt(Conf(QStringLiteral("purge_min_days")))));
    command.AddParam(false);
    for (int i = 1; i < vaults.size(); ++i)
        command.AddParam(static_cast<int32_t>(vaults[i]));
    // False only when doNotPurgeUnselect is set and this is no clean-up; a clean-up overrides the
    // setting, just as it forces the minimum age to 0 days.
    command.AddParam(!(StrToBool(Conf(QStringLiteral("doNotPurgeUnselect"))) && !m_cleanUp));
    command.AddParam(m_cleanUp);
    command.AddParam(m_cleanUp);
    // Tested again because a cancel of the run or of the purge may have come during the pause
    // above. The end is then marked here, as no purge will report it.
    if (IsCancel() || m_purgeSkipped) {
        m_purgeEnded = true;
        return;
    }
    SendOnSwitch(command);
}

void C_KVActionMultiBackupParallel::doBackup()
{
    KVReport(QStringLiteral("Multibackup launch backup"), KVREPORT_PRIMARY, kRunTag);
    WaitWhilePaused();
    Send(CMD_TOOL_BACKUP_STEP, uint32_t(15));
    SendOnSwitch(CMD_ACTION_BACKUP);
}

// CMD_TOOL_COMPARE_ENDED tells the run that the compare is over; besides releasing the drain loop
// it stops the scan loop in doScan().
void C_KVActionMultiBackupParallel::doCompare()
{
    KVReport(QStringLiteral("Multibackup launch compare"), KVREPORT_PRIMARY, kRunTag);
    WaitWhilePaused();
    SendOnSwitch(CMD_ACTION_COMPARE);
}

void C_KVActionMultiBackupParallel::RequeueInterruptedUpload()
{
    C_KVCurrentUploadManager* manager = UploadManager();
    if (!manager || !manager->CheckCurrentUploadExistInMode(KVCURRENTUPLOAD_SELECTION_CHANGED))
        return;
    const std::unique_ptr<I_KVDataInfo> record(KVRebuildDataInfo(manager->GetCurrentUpload()));
    if (!record)
        return;
    // The compare appended "|", the file identifier, "|" and the changed flag.
    const int bar = record->GetApplicationData().indexOf(QLatin1Char('|'));
    // The record passes through the compare again, which would append a second set. "abc|42|1" has
    // its first bar at 3 and is cut to "abc"; a text without a bar, or starting with one, stays as
    // it is.
    if (bar > 0)
        record->SetApplicationData(record->GetApplicationData().left(bar));
    if (const std::shared_ptr<C_KVDataQueue> scan = GetScanContainer())
        scan->Enqueue(record.get());
}

void C_KVActionMultiBackupParallel::doScan()
{
    KVReport(QStringLiteral("Multibackup Scan ..."), KVREPORT_PRIMARY, kRunTag);
    SendOnSwitch(CMD_ACTION_SCAN_TO_PRIORITY);
    SendOnSwitch(CMD_ACTION_SMART_SCAN);
    SleepUnlessCancelled(2000);
    while (!IsCancel() && !m_allScanned && !m_compareEnded) {
        WaitWhilePaused();
        C_KVDataInfoScan* scan = nullptr;
        {
            // Only the lookup is locked. Holding the mutex during Scan() would block Pause() and
            // Cancel_old() until it returned. The plain pointer stays valid because m_scan is
            // replaced and reset only on the thread that runs Action().
            QMutexLocker locker(&m_scanMutex);
            scan = m_scan.get();
        }
        if (IsCancel() || m_compareEnded || !scan)
            break;
        scan->Scan(true);
        m_allScanned = scan->AllIsProceed();
        // A smart scan leaves last_scan_end alone, so the days allowed by SmartScanAllowed() count
        // from the last full scan and a full one comes round again.
        if (m_allScanned && !m_smartScan) {
            if (C_KVAppCenter* centre = GetAppCenter())
                centre->SetConf(QStringLiteral("last_scan_end"),
                    QDateTime::currentDateTime().toString(QLatin1String(kDateFormat)), KVCONF_LOCAL);
            SaveStep();
        }
        if (scan->ThereWasBannishVault())
            m_vaultSkipped = true;
        KVReport(QStringLiteral("Multibackup Scan ok"), KVREPORT_PRIMARY, kRunTag);
    }
}

// Writes the two values that launchMultiBackup() reads back. A failed save is logged and does not
// stop the run.
void C_KVActionMultiBackupParallel::SaveStep()
{
    m_backupStep[QStringLiteral("scanStep")] = QString::number(m_scanStep);
    m_backupStep[QStringLiteral("allScan")] = m_allScanned ? QStringLiteral("1") : QStringLiteral("0");
    if (!m_backupStep.Save(true, 3))
        RunError(
            QStringLiteral("C_KVActionMultiBackupParallel::SaveStep() > cannot save ") + m_backupStep.GetFileName());
}

// Does nothing unless the scanner reported a banished vault; then it asks for another run to be
// scheduled, so that the vault gets a new chance.
void C_KVActionMultiBackupParallel::SendResult()
{
    if (!m_vaultSkipped)
        return;
    C_KVCommand next(CMD_TOOL_SCHEDULE_NEXT);
    next.AddParam(uint32_t(60));
    SendOnSwitch(next);
    QThread::msleep(1000);
}
