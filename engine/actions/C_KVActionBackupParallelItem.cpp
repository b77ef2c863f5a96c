// The upload of one item by the upload worker, and its look-ups on the service: the item's remote
// record, what the service holds of it, and the backup set's space figures.
#include "engine/actions/C_KVActionBackupParallel.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "data/C_KVDataBackupInfo.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVNetResult.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "selection/C_KVBackupSelection.h"
#include "vault/C_KVLSBackupCache.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace {

// Tag of this file's error reports; ItemError passes it with every message.
constexpr unsigned long kErrorTag = 2048;
// Bounds one wait for the space figures at 20 seconds; the get, put and exist requests in these
// methods wait without a limit.
constexpr unsigned long long kBackupInfoTimeoutMs = 20000;

void ItemError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// Parameter 0 of a reply holds the result. A null reply or an absent parameter reads as
// KVNET_FAILURE, and `present` lets the caller tell that case from a failure the service reported.
uint16_t ResultOf(const I_KVCommand* reply, bool* present = nullptr)
{
    uint16_t result = KVNET_FAILURE;
    const bool has = reply && reply->GetParam(0, &result);
    if (present)
        *present = has;
    return has ? result : KVNET_FAILURE;
}

} // namespace

// The size limit applies only while m_largeFiles is off, and it is exclusive: a file of exactly
// kLargeFile bytes is refused. A null record passes here, and backup_DataInfo refuses a null item
// by itself.
bool C_KVActionBackupParallel::ValidateFileToUpload(const I_KVDataInfo* record)
{
    if (m_largeFiles || !record)
        return true;
    return record->GetSize() < kLargeFile;
}

// Translates the record's local vault into its remote counterpart and builds the matching record
// there. The caller owns the result. Null means there is no selection, the vault has no
// counterpart (a negative id), or the record could not be built.
I_KVDataInfo* C_KVActionBackupParallel::GetDataInfoLeaf(const I_KVDataInfo* record)
{
    const C_KVBackupSelection* selection = GetBackupSelection();
    if (!record || !selection)
        return nullptr;
    const long remote = selection->GetVaultCorrespondence(record->GetVaultID());
    if (remote < 0)
        return nullptr;
    I_KVDataInfo* built = nullptr;
    if (!C_KVDataUtils::BuildDataInfo(record, static_cast<int32_t>(remote), &built))
        return nullptr;
    return built;
}

// Uploads in two blocking steps: the get request has the item copied to a temporary file named
// after fileID, then the put request sends that copy with the remote record. The calls wait
// without a time limit, so a cancel is checked before each step and is also recognised in the
// answer to a failed send.
uint16_t C_KVActionBackupParallel::backup_DataInfo(const I_KVDataInfo* item, uint64_t fileID)
{
    if (!item) {
        ItemError(QStringLiteral("C_KVActionBackupParallel::backup_DataInfo() param is null !"));
        return KVNET_FAILURE;
    }
    // Waits here before anything is copied. A cancel also ends this wait, which is why IsCancel is
    // tested before the first request.
    TestForPause();
    const QString target = bkpath() + QString::number(fileID);
    if (IsCancel())
        return KVNET_CANCELLED;

    QString path;
    {
        C_KVCommand get(CMD_TOOL_ASK_VAULT_GET);
        get.AddParam(m_requester);
        get.AddParam(static_cast<const I_KVSerialize*>(item));
        get.AddParam(target);
        C_KVCommandSynchrone waiter;
        I_KVCommand* answer = nullptr;
        const bool sent = waiter.Send(&get, CMD_TOOL_RET_VAULT_GET, answer, C_KVCommandSynchrone::kNoTimeout);
        // Takes ownership before `sent` is looked at, because a failed send can still deliver an
        // answer, namely the cancel notice tested below.
        const std::unique_ptr<I_KVCommand> reply(answer);
        if (!sent) {
            QFile::remove(target);
            // A cancelled transaction arrives as a failed send whose answer is the cancel command.
            // It cancels the whole action and returns KVNET_CANCELLED, so the caller does not take
            // it for an ordinary failure.
            if (reply && reply->GetCommandID() == CMD_TOOL_CANCEL_TRANSACTION) {
                Cancel_old(0);
                return KVNET_CANCELLED;
            }
            return KVNET_FAILURE;
        }
        const uint16_t result = ResultOf(reply.get());
        if (result != KVNET_OK) {
            ItemError(
                QStringLiteral("C_KVActionBackupParallel::backup_DataInfo() cannot get file for src ") + item->GetID());
            QFile::remove(target);
            return result;
        }
        // The path to upload is the one named in parameter 3 of the reply, not assumed to be
        // `target`. If it cannot be read it is cleared, which leads to KVNET_COPY_MISSING below.
        if (!reply->GetParam(3, &path))
            path.clear();
    }
    // A successful get whose file is not on disk has its own code, so it can be told from a failed
    // request.
    if (path.isEmpty() || !QFile::exists(path)) {
        QFile::remove(target);
        return KVNET_COPY_MISSING;
    }
    std::unique_ptr<I_KVDataInfo> remote(GetDataInfoLeaf(item));
    if (!remote) {
        QFile::remove(target);
        ItemError(QStringLiteral("C_KVActionBackupParallel::backup_DataInfo() cannot create datainfo dst"));
        return KVNET_FAILURE;
    }
    // The get may have taken long; this second check keeps a cancelled run from starting the
    // upload.
    if (IsCancel()) {
        QFile::remove(target);
        return KVNET_CANCELLED;
    }
#ifndef NDEBUG
    // A debugging aid only: the service receives an empty file and records the item as stored.
    if (kvupload::DebugOption(QStringLiteral("UplaodEmpty")) == QLatin1String("YES")) {
        path = target;
        QFile::resize(target, 0);
    }
#endif
    C_KVCommand put(CMD_TOOL_ASK_VAULT_PUT);
    put.AddParam(m_requester);
    put.AddParam(path);
    put.AddParam(static_cast<const I_KVSerialize*>(remote.get()));
    put.AddParam(true);
    put.AddParam(m_crypto);
    remote.reset();
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool sent = waiter.Send(&put, CMD_TOOL_RET_VAULT_PUT, answer, C_KVCommandSynchrone::kNoTimeout);
    const std::unique_ptr<I_KVCommand> reply(answer);
    if (!sent) {
        QFile::remove(target);
        if (reply && reply->GetCommandID() == CMD_TOOL_CANCEL_TRANSACTION) {
            Cancel_old(0);
            return KVNET_CANCELLED;
        }
        return KVNET_FAILURE;
    }
    bool present = false;
    const uint16_t result = ResultOf(reply.get(), &present);
    if (!present)
        return KVNET_FAILURE;
    QFile::remove(target);
    // Only a stored item ends the current upload and has its path announced on the scheduler.
    // After any other result the code is returned without these two steps.
    if (result == KVNET_OK) {
        EndCurrentUpload();
        C_KVCommand name(CMD_TOOL_BACKUP_FILE_NAME);
        name.AddParam(path);
        kvupload::SendOnScheduler(&name);
    }
    return result;
}

// Looks the item up by its remote record and returns what the service holds, owned by the caller.
// Null covers several cases alike: a null item, no remote counterpart, a cancel, a failed send,
// and an item the service does not hold.
I_KVDataInfo* C_KVActionBackupParallel::GetDataOnBack(const I_KVDataInfo* item)
{
    if (!item) {
        ItemError(QStringLiteral("C_KVActionBackupParallel::GetDataOnBack() param is null !"));
        return nullptr;
    }
    std::unique_ptr<I_KVDataInfo> remote(GetDataInfoLeaf(item));
    if (IsCancel() || !remote)
        return nullptr;
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_EXIST);
    ask.AddParam(static_cast<const I_KVSerialize*>(remote.get()));
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool sent = waiter.Send(&ask, CMD_TOOL_RET_VAULT_EXIST, answer, C_KVCommandSynchrone::kNoTimeout);
    const std::unique_ptr<I_KVCommand> reply(answer);
    if (!sent) {
        ItemError(QStringLiteral("C_KVActionBackupParallel::GetDataOnBack() CMD_TOOL_RET_VAULT_EXIST send error"));
        return nullptr;
    }
    bool present = false;
    const uint16_t result = ResultOf(reply.get(), &present);
    I_KVSerialize* object = nullptr;
    // The order of the tests matters: the object is read only after a present result of 0, and a
    // null object counts as no record.
    if (!present || result != 0 || !reply->GetParam(1, &object) || !object) {
        // The service not holding the item is no failure: nothing to report beyond a trace.
        KVReport(QStringLiteral("C_KVActionBackupParallel::GetDataOnBack() > no record on the service for ")
                + item->GetID() + QStringLiteral(" (result ") + QString::number(present ? result : 1)
                + QStringLiteral(")"),
            KVREPORT_SECONDARY, 1);
        return nullptr;
    }
    // The object taken from the reply belongs to this method, so one of another type is deleted
    // here; otherwise ownership passes to the caller.
    auto* record = dynamic_cast<I_KVDataInfo*>(object);
    if (!record)
        delete object;
    return record;
}

// `got` tells real figures from the default object that is returned when none were found. The
// cache is tried first on each round, so figures that arrived during a pause end the loop without
// another request.
C_KVDataBackupInfo C_KVActionBackupParallel::GetBackupInfo(bool& got)
{
    got = false;
    int pause = kFirstInfoRetryMs;
    while (!IsCancel()) {
        if (C_KVLSBackupCache* cache = C_KVLSBackupCache::GetCache()) {
            std::unique_ptr<C_KVDataBackupInfo> cached(cache->LSBackup());
            if (cached) {
                got = true;
                return *cached;
            }
        }
        C_KVCommand ask(CMD_TOOL_ASK_BACKUP_INFO);
        C_KVCommandSynchrone waiter;
        I_KVCommand* answer = nullptr;
        const bool sent = waiter.SendForAll(&ask, CMD_TOOL_RET_BACKUP_INFO, answer, kBackupInfoTimeoutMs);
        const std::unique_ptr<I_KVCommand> reply(answer);
        // The content of the reply is not read: an answer only means that the cache is worth
        // reading again. If it is still empty, the method returns with `got` false and does not
        // repeat the request; only failed sends are retried.
        if (sent) {
            C_KVLSBackupCache* cache = C_KVLSBackupCache::GetCache();
            std::unique_ptr<C_KVDataBackupInfo> cached(cache ? cache->LSBackup() : nullptr);
            if (cached) {
                got = true;
                return *cached;
            }
            return C_KVDataBackupInfo();
        }
        if (reply && reply->GetCommandID() == CMD_TOOL_CANCEL_TRANSACTION) {
            ItemError(QStringLiteral("C_KVActionBackupParallel::backup_start() > getsize cancel"));
            Cancel_old(0);
            break;
        }
        ItemError(QStringLiteral("C_KVActionBackupParallel::backup_start() > could not get the size"));
        // A request that fails at once is not repeated in a tight loop.
        kvupload::SleepSteps(static_cast<uint64_t>(pause), 100, m_cancel, m_sleep);
        // The pause doubles after each failed request, starting from kFirstInfoRetryMs and never
        // exceeding kLastInfoRetryMs.
        pause = std::min(kLastInfoRetryMs, pause * 2);
    }
    return C_KVDataBackupInfo();
}
