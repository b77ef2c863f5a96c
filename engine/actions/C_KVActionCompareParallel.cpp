/*
 * Finds out which queued local items need an upload. Batches taken from the priority queue are
 * reduced to items that have a remote counterpart and are not already waiting, the service is
 * asked about the counterparts in one request, and new or changed items are numbered, announced on
 * the switch and put into the to-backup container. Items the service gave no answer for return to
 * the priority queue, followed by a growing pause. The loop does not end when the queue is empty,
 * only on a cancel, and pause and cancel reach it through the commands it registers for. Records
 * are passed as raw pointers, so each list has one owner that must delete them.
 */
#include "engine/actions/C_KVActionCompareParallel.h"

#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVCommandBuildEXIST.h"
#include "data/C_KVDataPriorityQueue.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDisplayInfo.h"
#include "data/C_KVHashIndexer.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVVaultResult.h"
#include "engine/C_KVCurrentUploadManager.h"
#include "engine/actions/C_KVBackupQueues.h"
#include "engine/actions/KVActionSwitch.h"
#include "engine/actions/KVUploadParts.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/C_KVToolCrypt.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"

#include <QThread>

#include <algorithm>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
// 2 GiB (2^31 bytes); ValidateFileToBackup accepts only sizes below it when large files are
// discarded.
constexpr uint64_t kLargeFile = 2147483648ull;

void CompareError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

const QList<uint32_t> kCommands
    = { CMD_TOOL_CANCEL_BACKUP, CMD_TOOL_PAUSE_BACKUP, CMD_TOOL_RESUME_BACKUP, CMD_TOOL_BACKUP_PARALLEL_ENDED };

void DeleteAll(QList<I_KVDataInfo*>& records)
{
    qDeleteAll(records);
    records.clear();
}

} // namespace

// Shared by all instances, so numbering goes on from one run to the next within the process.
uint64_t C_KVActionCompareParallel::m_fileID = 0;

C_KVActionCompareParallel::C_KVActionCompareParallel() = default;

C_KVActionCompareParallel::~C_KVActionCompareParallel() = default;

I_KVAction* C_KVActionCompareParallel::Clone() const
{
    return new C_KVActionCompareParallel;
}

QString C_KVActionCompareParallel::GetActionName() const
{
    return QStringLiteral("C_KVActionCompare");
}

// Empty, so a call leaves a cancelled compare cancelled.
void C_KVActionCompareParallel::UnCancel() { }

// Also cancels the to-backup container, which is shared through C_KVBackupQueues, so the effect
// reaches beyond this object.
void C_KVActionCompareParallel::Cancel_old(unsigned char code)
{
    KVReport(QStringLiteral("C_KVActionCompareParallel::Cancel_old()"), KVREPORT_PRIMARY, kGeneralTag);
    C_KVAction::Cancel_old(code);
    if (const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer())
        toBackup->Cancel();
}

bool C_KVActionCompareParallel::ReceiveCommand(I_KVCommand* command)
{
    if (command)
        KVTakeRunControl(
            *this, command->GetCommandID(), true, QStringLiteral("C_KVActionCompareParallel::ReceiveCommand() cancel"));
    return true;
}

bool C_KVActionCompareParallel::Register()
{
    return KVJoinSwitch(this, kCommands);
}

void C_KVActionCompareParallel::Unregister()
{
    KVLeaveSwitch(this);
}

// A failed registration does not stop the compare; it then runs without the switch's commands. The
// end notice is sent however compareExist_start returned, and the switch is left only if it was
// joined.
void C_KVActionCompareParallel::Action()
{
    KVReport(QStringLiteral(" C_KVActionCompareParallel::Action()"), KVREPORT_PRIMARY, 0x106000, 1);
    const bool registered = Register();
    compareExist_start();
    C_KVCommand ended(CMD_TOOL_COMPARE_ENDED);
    ended.AddParam(false);
    kvupload::SendOnSwitch(&ended);
    if (registered)
        Unregister();
}

// Polls every 250 ms; a cancel ends the wait even while the pause is still set.
void C_KVActionCompareParallel::TestForPause()
{
    while (m_pause.load() && !IsCancel())
        QThread::msleep(250);
}

// Names ending in ".part" are refused whatever their size. The size limit counts only while the
// option is on, and a file of exactly 2 GiB is then refused.
bool C_KVActionCompareParallel::ValidateFileToBackup(const I_KVDataInfo* record)
{
    if (!record)
        return false;
    const C_KVDisplayInfo* display = record->GetDisplayInfo();
    if (display && display->GetCaption().endsWith(QLatin1String(".part")))
        return false;
    if (!StrToBool(kvupload::CoreOption(QStringLiteral("BACKUP_DISCARDBIGFILES"))))
        return true;
    return record->GetSize() < kLargeFile;
}

// Adds four parameters per item, always in this order: number, full path, vault and size. The size
// is that of the encrypted data, not of the local file. The record must not be null.
void C_KVActionCompareParallel::AddGroup(C_KVCommand& message, uint64_t fileID, const I_KVDataInfo* record)
{
    const C_KVDisplayInfo* display = record->GetDisplayInfo();
    message.AddParam(fileID);
    message.AddParam(record->GetAbsolutePath() + (display ? display->GetCaption() : QString()));
    message.AddParam(static_cast<int32_t>(record->GetVaultID()));
    message.AddParam(static_cast<uint64_t>(C_KVToolCrypt::GetCryptedSize(record->GetSize())));
}

// Announces what is already waiting when the compare starts: the interrupted upload first, then
// the content of the to-backup container. It also moves m_fileID past the numbers these items
// carry, so it must run before the first batch is numbered.
void C_KVActionCompareParallel::AnnounceWaiting()
{
    QList<I_KVDataInfo*> list;
    if (const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer())
        if (toBackup->count() > 0)
            list = toBackup->GetAll();
    C_KVCurrentUploadManager* current = kvupload::CurrentUpload();
    if (current && current->CheckCurrentUploadExistInMode(KVCURRENTUPLOAD_NORMAL)) {
        QString text = current->GetCurrentUpload();
        I_KVSerialize* object = nullptr;
        if (C_KVSerialize::BuildOject(text, &object) && object) {
            if (auto* record = dynamic_cast<I_KVDataInfo*>(object)) {
                // The original stays in m_interrupted so that GetCorrespondingList can skip this
                // item; the list gets a clone because its records are deleted below.
                m_interrupted.reset(record);
                list.prepend(record->Clone());
            } else {
                delete object;
            }
        }
    }
    if (list.isEmpty())
        return;
    auto message = std::make_unique<C_KVCommand>(CMD_TOOL_ADD_DATA_TO_UPLOAD);
    C_KVSlowDown throttle(5, 40);
    long step = 1;
    for (int i = 0; i < list.size(); ++i) {
        I_KVDataInfo* record = list.at(i);
        const QStringList fields = record->GetApplicationData().split(QLatin1Char('|'));
        // The number is the second field of the application data: "a|57|b" gives 57. Too few
        // fields or a text that is no number give 0, and the item is not announced.
        const uint64_t id = fields.size() >= 2 ? fields.at(1).toULongLong() : 0;
        if (id != 0) {
            ++throttle;
            // Keeps later numbers unique: with m_fileID at 12, an item numbered 57 raises it to
            // 58, and CompareBatch, which increments first, gives 59 next.
            if (id >= m_fileID)
                m_fileID = id + 1;
            AddGroup(*message, id, record);
        }
        delete record;
        // Messages grow as the list goes on: they are sent after index 0, 10, 100, 1000 and so on,
        // thus covering 1, 10, 90 and 900 items. The first item is announced at once, and a long
        // list does not cause a message per item.
        if (i % step == 0) {
            step *= 10;
            kvupload::SendOnSwitch(message.get());
            message = std::make_unique<C_KVCommand>(CMD_TOOL_ADD_DATA_TO_UPLOAD);
        }
    }
    if (message->GetNbParam() > 0)
        kvupload::SendOnSwitch(message.get());
}

void C_KVActionCompareParallel::compareExist_start()
{
    if (IsCancel())
        return;
    const C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection || !selection->GetStrategyToBackup()) {
        CompareError(QStringLiteral(
            "C_KVActionCompareParallel::compareExist_start() > cannot get the backup strategy > no compare"));
        return;
    }
    AnnounceWaiting();

    const QString wait = kvupload::DebugOption(QStringLiteral("WaitBeforeCompare"));
    // A negative debug value is raised to 0 before the conversion to unsigned, which would
    // otherwise turn it into an enormous wait.
    const uint64_t waitMs = wait.isEmpty() ? kDefaultWaitMs : static_cast<uint64_t>(std::max(0LL, KVStrToInt(wait)));
    kvupload::SleepSteps(waitMs, 500, m_cancel);

    while (!IsCancel()) {
        TestForPause();
        QList<I_KVDataInfo*> batch;
        while (!IsCancel() && batch.isEmpty()) {
            const std::shared_ptr<C_KVDataPriorityQueue> priority = C_KVBackupQueues::GetToBackupPriority();
            if (!priority) {
                CompareError(
                    QStringLiteral("C_KVActionCompareParallel::compareExist_start() > No BackupPriority() : cancel"));
                // Without the queue there is nothing to wait for, so the run cancels itself, which
                // ends both loops.
                m_cancel.store(true);
                break;
            }
            if (priority->count() > 0)
                batch = priority->Dequeue(kBatch);
            else
                QThread::msleep(150);
        }
        if (IsCancel()) {
            // Taken but not compared: back into the persistent queue for the next run.
            Requeue(batch);
            // Requeue does not take the records over, so they are deleted here.
            DeleteAll(batch);
            break;
        }
        CompareBatch(batch);
    }
    // The interrupted item is skipped during this run only.
    m_interrupted.reset();
}

// Offers the records to the queue again; the caller keeps ownership and deletes them afterwards.
// False means there was no queue or at least one record was refused; the remaining records are
// still tried.
bool C_KVActionCompareParallel::Requeue(const QList<I_KVDataInfo*>& batch)
{
    const std::shared_ptr<C_KVDataPriorityQueue> priority = C_KVBackupQueues::GetToBackupPriority();
    if (!priority)
        return false;
    // Without waiting for room: the compare is the queue's only consumer. What finds it full is left
    // to the next scan, as an unanswered batch would be.
    bool all = true;
    for (const I_KVDataInfo* record : batch)
        if (record && !priority->Enqueue(record, false))
            all = false;
    return all;
}

// Takes over the records of the batch and leaves the list empty. Everything rests on position:
// GetCorrespondingList shortens the batch so that counterpart i, and therefore result i, belongs
// to record i.
void C_KVActionCompareParallel::CompareBatch(QList<I_KVDataInfo*>& batch)
{
    QList<I_KVDataInfo*> counterparts = GetCorrespondingList(batch);
    QList<const I_KVDataInfo*> asked;
    for (const I_KVDataInfo* counterpart : qAsConst(counterparts))
        asked.append(counterpart);
    C_KVCommandBuildEXIST request(&asked);
    const I_KVVaultResult* result = asked.isEmpty() ? nullptr : request.GetEXIST_LIST();
    if (request.IsCanceled())
        Cancel_old(0);
    // Fewer results than records count as no answer at all, since the pairing by index could not
    // be relied on. A batch that was filtered down to nothing also ends here, but without a
    // request or a pause.
    if (!result || result->count() < static_cast<uint32_t>(batch.size())) {
        DeleteAll(counterparts);
        if (!batch.isEmpty()) {
            // The service could not be asked: the items are not lost until the next full scan, they
            // wait in the persistent priority queue, and the next request waits a growing pause.
            Requeue(batch);
            RetryPause(batch.size());
        }
        DeleteAll(batch);
        return;
    }
    C_KVCommand message(CMD_TOOL_ADD_DATA_TO_UPLOAD);
    C_KVSlowDown throttle(5, 30);
    QList<I_KVDataInfo*> kept;
    QList<I_KVDataInfo*> unanswered;
    for (int i = 0; i < batch.size(); ++i) {
        ++throttle;
        // Each record now belongs to this pointer, and a `continue` deletes it unless it was
        // released into `kept` or `unanswered`. That is why the batch is later cleared without
        // deleting.
        std::unique_ptr<I_KVDataInfo> record(batch.at(i));
        if (!ValidateFileToBackup(record.get()) || IsCancel())
            continue;
        const e_KVNetResult code = result->getResult(static_cast<uint32_t>(i));
        const I_KVDataInfo* stored = result->getResultData(static_cast<uint32_t>(i));
        if (code != KVNET_OK && code != KVNET_ITEM_MISSING) {
            // The service could not say: not "nothing to upload", the item is asked about again.
            unanswered.append(record.release());
            continue;
        }
        // An item the service lacks is new, and one it holds with other data is changed. One held
        // with the same data needs no upload and is dropped.
        const bool isNew = code == KVNET_ITEM_MISSING;
        const bool changed = code == KVNET_OK && !record->IsSameData(stored);
        if (!isNew && !changed)
            continue;
        // Incremented before use, so the first number is 1 and 0 stays free to mean "no number" in
        // AnnounceWaiting.
        ++m_fileID;
        // The tag must be written before the record is queued, because AnnounceWaiting reads the
        // number from the application data of items found waiting.
        record->SetApplicationData(s_KVUploadTag::Build(record->GetApplicationData(), m_fileID, changed));
        AddGroup(message, m_fileID, record.get());
        kept.append(record.release());
    }
    batch.clear();
    DeleteAll(counterparts);
    if (message.GetNbParam() > 0)
        kvupload::SendOnSwitch(&message);
    // The items are announced, and this pause passes, before any of them enters the container from
    // which uploads are taken.
    QThread::msleep(kBatchPauseMs);
    for (I_KVDataInfo* record : qAsConst(kept)) {
        if (!IsCancel())
            if (const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer())
                toBackup->Add(record);
        // The record is deleted whether it was added or not, so the container must not depend on
        // this pointer.
        delete record;
    }
    if (unanswered.isEmpty()) {
        // A fully answered batch ends the series of failures; the next one starts again from the
        // shortest pause.
        m_retryMs = 0;
        return;
    }
    Requeue(unanswered);
    RetryPause(unanswered.size());
    DeleteAll(unanswered);
}

// The pause starts at kFirstRetryMs and doubles with each call up to kLastRetryMs, until
// CompareBatch resets it. The sleep goes in steps of 100 ms so that a cancel can cut it short.
void C_KVActionCompareParallel::RetryPause(int count)
{
    m_retryMs = m_retryMs == 0 ? kFirstRetryMs : std::min(kLastRetryMs, m_retryMs * 2);
    KVReport(QStringLiteral("C_KVActionCompareParallel::compareExist_start() > no answer for ") + QString::number(count)
            + QStringLiteral(" items: asked again in ") + QString::number(m_retryMs) + QStringLiteral(" ms"),
        KVREPORT_PRIMARY, kGeneralTag);
    kvupload::SleepSteps(static_cast<uint64_t>(m_retryMs), 100, m_cancel);
}

// Returns the remote counterparts, owned by the caller, and rewrites the batch to the records they
// belong to, in the same order. A record is deleted and left out if it repeats an earlier one, has
// no remote vault, is the interrupted upload, cannot be built for the remote side, or already
// waits in the container.
QList<I_KVDataInfo*> C_KVActionCompareParallel::GetCorrespondingList(QList<I_KVDataInfo*>& batch)
{
    QList<I_KVDataInfo*> result;
    QList<I_KVDataInfo*> kept;
    C_KVSlowDown throttle(5, 30);
    const C_KVBackupSelection* selection = GetBackupSelection();
    const std::shared_ptr<C_KVHashIndexer> toBackup = C_KVBackupQueues::GetToBackupContainer();
    for (I_KVDataInfo* record : qAsConst(batch)) {
        ++throttle;
        if (!record)
            continue;
        // Holds the record until it is kept, so each `continue` below frees it.
        std::unique_ptr<I_KVDataInfo> owned(record);
        const bool twice = std::any_of(
            kept.cbegin(), kept.cend(), [&](const I_KVDataInfo* earlier) { return earlier->IsSameID(record); });
        if (twice)
            continue;
        const long vault = selection ? selection->GetVaultCorrespondence(record->GetVaultID()) : -1;
        if (vault == -1)
            continue;
        if (m_interrupted && m_interrupted->IsSameID(record))
            continue;
        I_KVDataInfo* counterpart = nullptr;
        if (!C_KVDataUtils::BuildDataInfo(record, static_cast<int32_t>(vault), &counterpart) || !counterpart)
            continue;
        if (toBackup && toBackup->Exists(record)) {
            // Not yet in the result list, so it would have no owner after the `continue`.
            delete counterpart;
            continue;
        }
        // Both lists grow together; adding to only one would shift the pairing that CompareBatch
        // depends on.
        result.append(counterpart);
        kept.append(owned.release());
    }
    batch = kept;
    return result;
}
