/*
 * Runs one upload worker from its start command to its end notice. Action reads the options, joins
 * the command switch and enters backup_execute, whose loop gets an item, waits until it may go,
 * uploads it, reports the outcome and then drops, requeues or keeps the item. ReceiveCommand only
 * sets flags, which the loop reads between its steps and waits. Before an item from the queue is
 * uploaded its record is stored as the current upload, so a later run can begin with it. The
 * destructor of a worker that ran sends the end notice, built from what the run left in the
 * members.
 */
#include "engine/actions/C_KVActionBackupParallel.h"

#include "core/C_KVAppCenter.h"
#include "core/I_KVClientFactory.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVHashIndexer.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVDataInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/C_KVStateLog.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/KVActionSwitch.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVNetResult.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "vault/C_KVLSBackupCache.h"
#include "vault/I_KVVault.h"
#include "vault/e_KVVaultCap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

constexpr unsigned long kGeneralTag = 1;
// From this size a file's record is saved with the settings as its upload begins: a kill during it
// would otherwise cost sending it again after the others. Smaller files wait for the next save.
constexpr uint64_t kSavedRecordFrom = uint64_t(1) << 20;
constexpr unsigned long kErrorTag = 2048;

void WorkerError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// The switch in ReceiveCommand has cases for the last three only; pause, resume and cancel are
// left to KVTakeRunControl, which is asked first.
const QList<uint32_t> kCommands = { CMD_TOOL_PAUSE_BACKUP, CMD_TOOL_RESUME_BACKUP, CMD_TOOL_CANCEL_BACKUP,
    CMD_TOOL_SCAN_PHASE_DONE, CMD_TOOL_COMPARE_ENDED, CMD_TOOL_NETWORK_TYPE };

// Gives 0 when there is no application centre or no connection check. The upload loop goes on only
// at 1, so it waits in that case just as it does without a connection.
int ConnectivityStatus()
{
    const I_KVAppCenter* centre = GetAppCenter();
    const I_KVInternetCheckConnexion* check = centre ? centre->GetInternetCheckConnexion() : nullptr;
    return check ? static_cast<int>(check->GetCurrentStatus()) : 0;
}

// The caller owns the result. Null means the text could not be rebuilt or gave an object that is
// no data record.
std::unique_ptr<I_KVDataInfo> Rebuild(const QString& serialised)
{
    QString text = serialised;
    I_KVSerialize* object = nullptr;
    if (!C_KVSerialize::BuildOject(text, &object) || !object)
        return nullptr;
    // When the cast fails, the returned pointer holds only null, so the rebuilt object must be
    // deleted here or it would leak.
    auto* record = dynamic_cast<I_KVDataInfo*>(object);
    if (!record)
        delete object;
    return std::unique_ptr<I_KVDataInfo>(record);
}

} // namespace

// Counts the constructed workers, prototypes and clones included, so numbers are distinct within
// the process but those of the workers that run need not be consecutive.
std::atomic<uint32_t> C_KVActionBackupParallel::m_workers { 0 };

// State of one backup_execute call. The item outlives a loop pass when the connection was lost,
// which is how the same item is tried again. outOfSpace is cleared for each item and so tells
// about the last one, while errors and spaceLogged last for the whole run.
struct C_KVActionBackupParallel::s_Run {
    std::unique_ptr<I_KVDataInfo> item;
    int32_t errors = 0;
    bool outOfSpace = false;
    bool spaceLogged = false;
    int32_t idlePolls = 0;
};

C_KVActionBackupParallel::C_KVActionBackupParallel()
    : m_report(std::make_unique<C_KVCommand>())
    , m_number(++m_workers)
    , m_sleep(kvupload::ThreadSleep)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    // Until a start command says otherwise the setting decides: never clear text by default.
    m_crypto = static_cast<uint16_t>(StringToCrypto(kvupload::Conf(QStringLiteral("send_crypted"))));
}

C_KVActionBackupParallel::~C_KVActionBackupParallel()
{
    // Only a worker that ran ends a run: the dispatcher's prototype and its failed clones say nothing.
    if (!m_started)
        return;
    C_KVCommand ended(CMD_TOOL_BACKUP_PARALLEL_ENDED);
    ended.AddParam(m_errors);
    ended.AddParam(m_outOfSpace);
    // True only for a complete run: not cancelled, everything queued and the compare ended. A
    // compare that ended with false clears m_allQueued, so the notice then says incomplete even if
    // each queued item was uploaded.
    ended.AddParam(!IsCancel() && m_allQueued.load() && m_compareEnded.load());
    kvupload::SendOnSwitch(&ended);
}

// A clone starts fresh: it gets its own number, and neither the flags nor a clock given through
// SetClock are carried over.
I_KVAction* C_KVActionBackupParallel::Clone() const
{
    return new C_KVActionBackupParallel;
}

QString C_KVActionBackupParallel::GetActionName() const
{
    return QStringLiteral("C_KVActionBackup||");
}

void C_KVActionBackupParallel::UnCancel() { }

void C_KVActionBackupParallel::Cancel_old(unsigned char code)
{
    C_KVAction::Cancel_old(code);
}

// Covers the waits, the start time and the retry pauses. The duration of an upload is measured
// with QElapsedTimer and does not follow this clock.
void C_KVActionBackupParallel::SetClock(kvupload::Sleeper sleep, std::function<QDateTime()> now)
{
    m_sleep = std::move(sleep);
    m_now = std::move(now);
}

// Stores into atomics and does no work itself, so the loop sees a change at its next look at the
// flag.
bool C_KVActionBackupParallel::ReceiveCommand(I_KVCommand* command)
{
    if (!command || KVTakeRunControl(*this, command->GetCommandID(), false, QString()))
        return true;
    switch (command->GetCommandID()) {
    case CMD_TOOL_SCAN_PHASE_DONE:
        m_allQueued.store(true);
        break;
    case CMD_TOOL_COMPARE_ENDED: {
        m_compareEnded.store(true);
        bool all = false;
        // The parameter overrides what the end of the scan had set; without a readable one the
        // earlier value of m_allQueued stands.
        if (command->GetParam(0, &all))
            m_allQueued.store(all);
        break;
    }
    case CMD_TOOL_NETWORK_TYPE: {
        uint16_t type = 0;
        if (command->GetParam(0, &type))
            m_connectionType.store(type);
        break;
    }
    default:
        break;
    }
    return true;
}

bool C_KVActionBackupParallel::Register()
{
    return KVJoinSwitch(this, kCommands);
}

void C_KVActionBackupParallel::Unregister()
{
    KVLeaveSwitch(this);
}

void C_KVActionBackupParallel::Action()
{
    // Set before anything can fail, so that a run that ends early still sends its end notice from
    // the destructor.
    m_started = true;
    KVReport(QStringLiteral(" C_KVActionBackupParallel::Action() > Backup start"), KVREPORT_PRIMARY, kGeneralTag);
    m_unlimited = false;
    // Without the cipher parameter the setting decides: an upload never falls back to clear text
    // because a caller left the parameter out.
    m_crypto = static_cast<uint16_t>(StringToCrypto(kvupload::Conf(QStringLiteral("send_crypted"))));
    // Parameters by position: 0 regulates by server load, 1 is the cipher, 2 lifts the free-space
    // check. One that is absent or unreadable leaves its member as it was.
    if (m_command) {
        bool flag = false;
        if (m_command->GetParam(0, &flag))
            m_regulate = flag;
        uint16_t crypto = 0;
        if (m_command->GetParam(1, &crypto))
            m_crypto = crypto;
        if (m_command->GetParam(2, &flag))
            m_unlimited = flag;
    }
    // Joined before the run begins, so that pause, cancel and the compare's end can reach the
    // worker while backup_start holds this thread.
    const bool registered = Register();

    // Reads upload_type0 to upload_type4. Only when one of them is off does the connection type
    // matter at the start, and only then is it asked for.
    bool allTypes = true;
    for (int type = 0; type < 5; ++type)
        if (!StrToBool(kvupload::Conf(QStringLiteral("upload_type") + QString::number(type))))
            allTypes = false;
    if (!allTypes)
        if (I_KVAppCenter* centre = GetAppCenter())
            if (I_KVInternetCheckConnexion* check = centre->GetInternetCheckConnexion())
                m_connectionType.store(static_cast<uint16_t>(check->GetCurrentType()));

    if (I_KVAppCenter* centre = GetAppCenter())
        if (I_KVClientFactory* factory = centre->GetClientFactory()) {
            // This vault is created just to ask for its capability and is freed at once. Without a
            // vault m_largeFiles is false.
            std::unique_ptr<I_KVVault> vault(factory->CreateRemoteVault());
            m_largeFiles = vault && vault->GetVaultCapability(KVVAULTCAP_PARALLEL);
        }

    backup_start();
    if (registered)
        Unregister();
    KVReport(QStringLiteral(" C_KVActionBackupParallel::Action() > Backup ok"), KVREPORT_PRIMARY, kGeneralTag);
}

// Turns the result into the two flags of the end notice. Lack of space counts as an error too; a
// cancelled run sets neither flag and shows only in the notice's third parameter.
int C_KVActionBackupParallel::backup_start()
{
    const e_RunResult result = backup_execute();
    if (result == RUN_OUT_OF_SPACE) {
        m_outOfSpace = true;
        m_errors = true;
    } else if (result == RUN_ERRORS) {
        m_errors = true;
    }
    return 0;
}

// An item's end carries three parameters: id, uploaded flag and size. Its start carries the id,
// plus true only for a changed item, and there the size is ignored.
void C_KVActionBackupParallel::SendReport(uint32_t id, uint64_t fileID, bool flag, uint64_t size)
{
    m_report->Init(id);
    m_report->AddParam(fileID);
    if (id == CMD_TOOL_RET_BACKUP_FILE) {
        m_report->AddParam(flag);
        m_report->AddParam(size);
    } else if (flag) {
        // The start of an item the service holds in another state: the log shows it updated.
        m_report->AddParam(true);
    }
    kvupload::SendOnScheduler(m_report.get());
}

// Expects run.item to be empty. An item taken just before a cancel still returns true, so the
// caller has to look at the cancel flag again.
bool C_KVActionBackupParallel::Fetch(s_Run& run)
{
    // EndCurrentUpload has already stored this item's record, so it is not recorded a second time.
    if (m_next) {
        run.item = std::move(m_next);
        return true;
    }
    bool first = true;
    while (!run.item && !IsCancel()) {
        // The poll's pause only when the queue had nothing the last time: a pause before every
        // item held the worker to twenty items a second.
        if (!first)
            Sleep(50);
        first = false;
        const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer();
        // Without a queue there is nothing left to wait for: the worker cancels itself and the run
        // ends as RUN_CANCELLED.
        if (!toBackup) {
            m_cancel.store(true);
            break;
        }
        if (toBackup->count() > 0) {
            run.item.reset(toBackup->TakeFirst());
            if (run.item) {
                m_idleSent = false;
                RecordCurrentUpload(run.item.get());
            }
            // If TakeFirst gave null the loop goes round again, this time after the 50 ms pause.
            continue;
        }
        const std::shared_ptr<C_KVDataPriorityQueue> priority = C_KVBackupQueues::GetToBackupPriority();
        if (!IsCancel() && m_allQueued.load() && priority && priority->count() == 0 && !m_idleSent) {
            // The notice waits for eleven empty polls of 250 ms, at least 2750 ms, so a short gap
            // in the queue does not raise it. The count is not reset: after a later item the next
            // empty look sends the notice at once.
            if (run.idlePolls > 10) {
                C_KVCommand notice(CMD_TOOL_GUI_NOTIFY);
                notice.AddParam(static_cast<int16_t>(6));
                kvupload::SendOnSwitch(&notice);
                m_idleSent = true;
            } else {
                ++run.idlePolls;
                Sleep(250);
            }
        }
        // Looked at only when the queue was found empty, so items still waiting when the compare
        // ends are uploaded first.
        if (m_compareEnded.load())
            return false;
    }
    return run.item != nullptr;
}

void C_KVActionBackupParallel::EndCurrentUpload()
{
    // Taking the next item drops the finished one's key from the queue's index, as the next fetch
    // would; its record is replaced in the same write, so a kill in between can neither send the
    // finished item again nor lose the next one.
    if (!m_next && !IsCancel())
        if (const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer())
            if (toBackup->count() > 0) {
                m_next.reset(toBackup->TakeFirst());
                if (m_next)
                    m_idleSent = false;
            }
    // With no item taken, null stores an empty string in place of the finished item's record.
    // After a cancel the waiting items stay in the queue.
    RecordCurrentUpload(m_next.get());
}

void C_KVActionBackupParallel::RecordCurrentUpload(const I_KVDataInfo* item)
{
    C_KVCurrentUploadManager* current = kvupload::CurrentUpload();
    if (!current)
        return;
    current->SetCurrentUpload(item ? item->Serialize() : QString());
    // The limit is inclusive: 1048576 bytes save the settings at once, 1048575 do not. Clearing
    // the record never forces a save.
    if (item && item->GetSize() >= kSavedRecordFrom)
        if (I_KVAppCenter* centre = GetAppCenter())
            centre->SaveConf(false);
}

bool C_KVActionBackupParallel::Retry(const I_KVDataInfo* item)
{
    const QString key = C_KVHashIndexer::GetHash(item);
    s_Attempt& attempt = m_attempts[key];
    // The fifth failure gives up, so an item is requeued at most four times. The entry is removed
    // after the log line, because attempt refers into the hash and is invalid once removed.
    if (++attempt.count >= kMaxAttempts) {
        KVReport(QStringLiteral("  C_KVActionBackupParallel::backup_execute() > ") + item->GetID()
                + QStringLiteral(" failed ") + QString::number(attempt.count)
                + QStringLiteral(" times: left to the next scan"),
            KVREPORT_PRIMARY, kGeneralTag);
        m_attempts.remove(key);
        return false;
    }
    // Failures 1 to 4 give 2000, 4000, 8000 and 16000 ms. The inner limit of 10 keeps the shift
    // within int (2000 << 10 is 2048000) should kMaxAttempts be raised; kLastRetryMs would cap the
    // pause from the sixth failure on.
    const int pause = std::min(kLastRetryMs, kFirstRetryMs << std::min(attempt.count - 1, 10));
    attempt.notBefore = m_now().addMSecs(pause);
    const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer();
    if (!toBackup)
        return false;
    // Clears the key the queue kept for this item when it was taken, before the same item is added
    // again under that key.
    toBackup->ClearFirstHash();
    // Only while there is room, without waiting for it: the worker is the queue's only consumer, and
    // the compare may fill the last places between a look at the count and the add.
    return toBackup->Add(item, false);
}

C_KVActionBackupParallel::e_RunResult C_KVActionBackupParallel::backup_execute()
{
    TestForPause();
    if (IsCancel())
        return RUN_CANCELLED;
    // Starts each run with an empty temporary directory, so copies left by an interrupted run do
    // not pile up.
    DelDirectory(bkpath());
    ForcePrivateDirectory(bkpath());
    TestForPause();
    // A run starts from the stored record, never from an item an earlier run had taken.
    m_next.reset();

    C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection || !selection->GetAllRemote()) {
        WorkerError(QStringLiteral(
            "C_KVActionBackupParallel::Action() no remote selection : number of elements will not be synchronized !"));
        return RUN_CANCELLED;
    }
    s_Run run;
    {
        bool got = false;
        const C_KVDataBackupInfo info = GetBackupInfo(got);
        m_emptySet = info.m_used == 0;
        if (m_emptySet && got) {
            const QString text = kvupload::Conf(QStringLiteral("start_backup_time"));
            const QDateTime start = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
            KVReport(QStringLiteral("C_KVActionBackupParallel::backup_execute() > start at ") + text, KVREPORT_PRIMARY,
                kGeneralTag);
            // Only an empty set whose figures were received waits for its start time. The wait
            // ends one minute early: for 22:00:00 it still sleeps at 21:58:30 (90 s left) and goes
            // on at 21:59:00. A past or unreadable time does not wait.
            while (start.isValid() && !IsCancel() && m_now().secsTo(start) > 60)
                Sleep(1000);
        }
    }
    KVReport(
        QStringLiteral("  C_KVActionBackupParallel::backup_execute() > backuping ..."), KVREPORT_PRIMARY, kGeneralTag);
    m_requester = QStringLiteral("ActionBackup") + QString::number(m_number);
    Sleep(500);

    // An interrupted upload goes first, ahead of the queue. If its record cannot be rebuilt the
    // item stays null and the loop fetches one as usual.
    if (C_KVCurrentUploadManager* current = kvupload::CurrentUpload())
        if (current->CheckCurrentUploadExistInMode(KVCURRENTUPLOAD_NORMAL))
            run.item = Rebuild(current->GetCurrentUpload());

    while (!IsCancel()) {
        TestForPause();
        if (!run.item && !Fetch(run))
            break;
        if (IsCancel())
            return RUN_CANCELLED;
        // The flag still belongs to the previous item here. After a refusal for space the worker
        // waits ten seconds, in steps of 100 ms so that a cancel is noticed, and the flag is
        // cleared further down.
        if (run.outOfSpace && !kvupload::SleepSteps(10000, 100, m_cancel, m_sleep))
            return RUN_CANCELLED;
        while (ConnectivityStatus() != 1 && !IsCancel())
            Sleep(250);
        if (IsCancel())
            return RUN_CANCELLED;

        // A requeued item waits out its pause.
        const QString key = C_KVHashIndexer::GetHash(run.item.get());
        const auto attempt = m_attempts.constFind(key);
        if (attempt != m_attempts.constEnd() && attempt->notBefore.isValid()) {
            // Only the rest of the pause is waited: an item due at 12:00:04 that comes up at
            // 12:00:03 waits 1000 ms, and one that comes up later does not wait.
            const qint64 wait = m_now().msecsTo(attempt->notBefore);
            if (wait > 0 && !kvupload::SleepSteps(static_cast<uint64_t>(wait), 100, m_cancel, m_sleep))
                return RUN_CANCELLED;
        }

        s_KVUploadTag tag = s_KVUploadTag::Parse(run.item->GetApplicationData());
        run.outOfSpace = false;
        const uint64_t size = run.item->GetSize();
        bool uploaded = false;
        bool refusedForSpace = false;
        bool refusedForName = false;
        if (!m_unlimited) {
            const uint64_t needed = C_KVToolCrypt::GetCryptedSize(size);
            bool got = false;
            const C_KVDataBackupInfo info = GetBackupInfo(got);
            // Compares the size after encryption, not the file's own. An exact fit is refused as
            // well: 500 needed with 500 free does not go. Without figures the check is skipped and
            // the upload is tried.
            if (got && needed >= info.GetSizeFree()) {
                ++run.errors;
                run.outOfSpace = true;
                refusedForSpace = true;
                if (!run.spaceLogged) {
                    WorkerError(QStringLiteral("C_KVActionBackupParallel::backup_execute() >  Espace insuffisant"));
                    run.spaceLogged = true;
                }
            }
        }
        std::unique_ptr<I_KVDataInfo> before;
        QElapsedTimer timer;
        timer.start();
        if (!refusedForSpace) {
            TestForPause();
            bool allowed = ValidateFileToUpload(run.item.get());
            if (allowed && m_regulate) {
                allowed = RegulateServer();
                // Up to 101 requests in all. If the load never allows the upload, the item is not
                // sent and no error is counted, but it goes through Retry like a failure when the
                // service can be reached.
                for (int retries = 0; !allowed && !IsCancel() && retries < 100; ++retries)
                    allowed = RegulateServer();
            }
            if (IsCancel())
                return RUN_CANCELLED;
            // Restarted so that the waits for pauses and server load do not count as upload time
            // in PauseBetweenUpload.
            timer.restart();
            // Must be read before the upload, since afterwards the service holds the new state and
            // the difference in size could no longer be worked out.
            if (tag.changed)
                before.reset(GetDataOnBack(run.item.get()));
            if (allowed) {
                SendReport(CMD_TOOL_BACKUP_FILE_START, tag.fileID, tag.changed, 0);
                const uint16_t result = backup_DataInfo(run.item.get(), tag.fileID);
                if (result == KVNET_OK) {
                    KVReport(QStringLiteral(" C_KVActionBackupParallel::backup_execute() > Envoi de ")
                            + run.item->GetID() + QStringLiteral(" OK."),
                        KVREPORT_SECONDARY, kGeneralTag);
                    m_attempts.remove(key);
                    selection->RemoveBackupNowData(run.item.get());
                    std::unique_ptr<I_KVDataInfo> after(GetDataOnBack(run.item.get()));
                    const std::shared_ptr<C_KVMultiSelection> remote = selection->GetAllRemote();
                    if (after && remote) {
                        // The id found for the service's new record replaces the one in the tag,
                        // but only when the selection knows the record; a negative id keeps the
                        // tag's.
                        const long id = remote->GetSelID(after.get());
                        if (id >= 0)
                            tag.selection = static_cast<int32_t>(id);
                    } else if (remote) {
                        std::unique_ptr<I_KVDataInfo> moved(GetDataInfoLeaf(run.item.get()));
                        if (moved)
                            tag.selection = static_cast<int32_t>(remote->GetSelID(moved.get()));
                    }
                    ReportCounters(run.item.get(), before.get(), after.get(), tag);
                    uploaded = true;
                } else if (result == KVNET_HTTP_ERROR) {
                    // The service failed: the run ends here.
                    SendReport(CMD_TOOL_RET_BACKUP_FILE, tag.fileID, false, size);
                    return RUN_ERRORS;
                } else {
                    ++run.errors;
                    // Refused before it was sent: no later attempt would go otherwise.
                    refusedForName = result == KVNET_BAD_PARAMETER || result == KVNET_NAME_TOO_LONG;
                    WorkerError(QStringLiteral("C_KVActionBackupParallel::backup_execute() > Echec de l'envoi de ")
                        + run.item->GetID());
                    QCoreApplication::processEvents();
                    Sleep(50);
                }
            }
        }
        before.reset();
        if (!refusedForSpace) {
            bool got = false;
            const C_KVDataBackupInfo info = GetBackupInfo(got);
            if (got) {
                m_report->Init(CMD_TOOL_RET_BACKUP_INFO);
                m_report->SetReceiverID(m_number);
                m_report->AddParam(static_cast<uint16_t>(0));
                m_report->AddParam(static_cast<const I_KVSerialize*>(&info));
                kvupload::SendOnScheduler(m_report.get());
                // m_report is shared by the later reports, so the receiver is reset or they would
                // carry this worker's number as well.
                m_report->SetReceiverID(0);
            }
        }
        // Asked again after the attempt, to tell a failed item from a lost connection. When
        // nothing was uploaded and the connection is gone, run.item is kept: the loop waits for
        // the connection and tries the same item again without using up one of its attempts.
        const bool online = ConnectivityStatus() == 1;
        if (uploaded || online) {
            if (C_KVStateLog* log = GetStateLog())
                log->SetFileBackupNow();
            SendReport(CMD_TOOL_RET_BACKUP_FILE, tag.fileID, uploaded, size);
            if (uploaded)
                PauseBetweenUpload(size, static_cast<int32_t>(timer.elapsed()));
        } else {
            SendReport(CMD_TOOL_RET_BACKUP_FILE, tag.fileID, false, size);
        }
        if (uploaded || online) {
            // A failure while the service answers: the item waits in the persistent queue and is tried
            // again later in the run rather than only after the next full scan.
            const bool failed = !uploaded && !refusedForSpace && !refusedForName && ValidateFileToUpload(run.item.get())
                && !IsCancel();
            // The next item taken already dropped this one's key; its own must stay until it is done.
            if (!(failed && Retry(run.item.get())) && !m_next) {
                // Reached for an item that was uploaded, refused or given up. A requeued item
                // keeps its key, which now belongs to its new place in the queue.
                if (const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer())
                    toBackup->ClearFirstHash();
            }
            run.item.reset();
        }
    }
    KVReport(QStringLiteral("  C_KVActionBackupParallel::backup_execute() > backuping ok: ")
            + QString::number(run.errors) + QStringLiteral(" errors"),
        KVREPORT_PRIMARY, kGeneralTag);
    if (IsCancel())
        return RUN_CANCELLED;
    // Only the last item decides this. If an earlier item was refused and the last one fitted, the
    // run ends as RUN_ERRORS instead.
    if (run.outOfSpace)
        return RUN_OUT_OF_SPACE;
    // Failed attempts are counted, not failed items: an upload that failed once and then succeeded
    // still makes this RUN_ERRORS.
    return run.errors > 0 ? RUN_ERRORS : RUN_DONE;
}

// A changed item reports the difference between its two states and needs both records; if either
// is missing no counters are sent. A new item reports its full size and counts as one more file in
// the cache.
void C_KVActionBackupParallel::ReportCounters(
    const I_KVDataInfo* item, const I_KVDataInfo* before, const I_KVDataInfo* after, const s_KVUploadTag& tag)
{
    // A missing record or one without version information counts as zero versions of zero size.
    const auto versions = [](const I_KVDataInfo* record, int32_t& count, uint64_t& size) {
        const C_KVVersionInfo* info = record ? record->GetVersionInfo() : nullptr;
        count = info ? info->GetNbVersions() : 0;
        size = info ? info->GetSizeVersions() : 0;
    };
    C_KVLSBackupCache* cache = C_KVLSBackupCache::GetCache();
    C_KVCommand counters(CMD_TOOL_BACKUP_COUNTERS);
    if (tag.changed) {
        if (!before) {
            WorkerError(QStringLiteral(" C_KVActionBackupParallel::backup_execute() > Error desynchro on update ")
                + item->GetID());
            return;
        }
        if (!after)
            return;
        int32_t beforeCount = 0, afterCount = 0;
        uint64_t beforeSize = 0, afterSize = 0;
        versions(before, beforeCount, beforeSize);
        versions(after, afterCount, afterSize);
        // File and kept versions together: 100 + 40 before and 120 + 90 after give 70. Both sums
        // are made signed before subtracting, because the difference is negative when the item now
        // takes less room.
        const int64_t delta
            = static_cast<int64_t>(after->GetSize() + afterSize) - static_cast<int64_t>(before->GetSize() + beforeSize);
        const int32_t added = afterCount - beforeCount;
        counters.AddParam(static_cast<int32_t>(after->GetVaultID()));
        counters.AddParam(tag.selection);
        // A negative difference travels as its unsigned 64-bit pattern; converting it back to a
        // signed value restores it.
        counters.AddParam(static_cast<uint64_t>(delta));
        // The service holds the item already: a new version is no new file in the counts shown.
        counters.AddParam(uint32_t(0));
        if (cache)
            cache->incSize(delta, 0);
        KVReport(QStringLiteral(" C_KVActionBackupParallel::backup_execute() > Update = ") + QString::number(added)
                + QStringLiteral(" new file"),
            KVREPORT_PRIMARY, kGeneralTag);
        kvupload::SendOnSwitch(&counters);
        return;
    }
    const C_KVBackupSelection* selection = GetBackupSelection();
    // Without a selection -1 is sent as the vault id.
    const long remote = selection ? selection->GetVaultCorrespondence(item->GetVaultID()) : -1;
    counters.AddParam(static_cast<int32_t>(remote));
    counters.AddParam(tag.selection);
    if (after) {
        counters.AddParam(static_cast<uint64_t>(after->GetSize()));
        if (cache)
            cache->incSize(static_cast<long long>(after->GetSize()), 1);
    } else {
        // The service's record could not be read, so the local size after encryption stands in for
        // it.
        counters.AddParam(static_cast<uint64_t>(C_KVToolCrypt::GetCryptedSize(item->GetSize())));
        if (cache)
            cache->incSize(static_cast<long long>(item->GetSize()), 1);
        WorkerError(
            QStringLiteral(" C_KVActionBackupParallel::backup_execute() > Error desynchro on ") + item->GetID());
    }
    kvupload::SendOnSwitch(&counters);
}
