/*
 * Deletes from the service what the user no longer has on the source or, when asked, no longer
 * selects, once that has lasted a set number of days. Each vault is listed in full; a record that
 * looks unwanted gets a dated entry in a cache file, which carries the count from run to run, and
 * becomes a candidate when the entry is old enough. Candidates gather in a file list and a folder
 * list, and files go first because a folder is removed only when the service says it has no
 * children. With confirmation asked for, deletion waits until the vaults are walked and the
 * confirming command comes in.
 */
#include "engine/actions/C_KVActionPurge.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVCommandBuildLIST.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataFolderInfo.h"
#include "data/C_KVDataInfoFile.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVersionInfo.h"
#include "data/I_KVChildInfo.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "engine/actions/KVActionSwitch.h"
#include "foundation/C_KVSlowDown.h"
#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "service/C_KVServer.h"
#include "vault/C_KVVaultCachePysical.h"

#include <QDateTime>
#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kPurgeTag = 0x86000;
constexpr unsigned long kDetailTag = 0x84000;
constexpr unsigned long kErrorTag = 2048;
// The category of a record the remote selection does not know, and of every record when there is
// no remote selection. Such a record can still be purged, but it adds nothing to the progress
// figures.
constexpr long kNoCategory = -1;
constexpr uint32_t kPurgeStep = 42;
// Cache entries are written and read back with this one format. Changing it would make the dates
// already on disk unreadable, and Due() would start those counts again.
const char* const kDateFormat = "yyyy-MM-dd hh:mm:ss";
const QString kRequester = QStringLiteral("C_KVActionPurge");

void PurgeError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

void PurgeLog(const QString& text)
{
    KVReport(text, KVREPORT_PRIMARY, kPurgeTag);
}

QString Conf(const QString& key)
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    return centre ? centre->GetConfValue(key) : QString();
}

QString VaultName(long vault)
{
    return C_KVDataUtils::LogVaultDefine(static_cast<uint32_t>(vault));
}

// A local-disk vault: its records name folders and files of the disk, whose absence can be checked.
bool IsDiskVault(long vault)
{
    I_KVMetaVaultInfo* registry = KVGetMetaVaultInfo();
    const std::unique_ptr<I_KVVaultInfo> info(registry ? registry->GetVaultInfo(vault) : nullptr);
    return info && info->GetType() == KVTYPE_VAULT_LOCAL_CONFIG;
}

// A blocking vault request; null when it got no answer (undelivered, cancelled).
std::unique_ptr<I_KVCommand> AskVault(C_KVCommand& request, uint32_t replyID)
{
    // Waits without a time limit, so the calling action stands still until the vault answers or
    // the wait is broken off.
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    if (!waiter.Send(&request, replyID, answer, C_KVCommandSynchrone::kNoTimeout)) {
        // A failed send may still have left an answer behind, and it is owned here.
        delete answer;
        return nullptr;
    }
    return std::unique_ptr<I_KVCommand>(answer);
}

// A command reader that walks the optional parameters in order.
template <typename T> bool ReadAt(const I_KVCommand* command, unsigned int index, T& value)
{
    // False past the last parameter as well as when the parameter cannot be read as a T; Decode()
    // needs both to find where the vault list ends.
    return command && index < command->GetNbParam() && command->GetParam(index, &value);
}

// A record's ID as the key of its folder within its vault: no final "/", the root "".
QString FolderKey(long vault, QString id)
{
    // For example vault 12 with "docs/a/" gives "12|docs/a", and the root "/" gives "12|". The
    // vault number keeps equal paths of two vaults apart, as the key sets are shared by the whole
    // run.
    while (id.endsWith(QLatin1Char('/')))
        id.chop(1);
    return QString::number(vault) + QLatin1Char('|') + id;
}

} // namespace

C_KVActionPurge::C_KVActionPurge() = default;

C_KVActionPurge::~C_KVActionPurge() = default;

I_KVAction* C_KVActionPurge::Clone() const
{
    return new C_KVActionPurge;
}

QString C_KVActionPurge::GetActionName() const
{
    return QStringLiteral("C_KVActionPurge");
}

// The file outlives the run: it holds the date on which each missing item was first noticed,
// without which no item could ever reach its number of days.
QString C_KVActionPurge::CacheFile()
{
    return userpath() + QStringLiteral("cache/purge.cache");
}

// Without a centre or a switch the command is dropped silently.
void C_KVActionPurge::SendOnSwitch(C_KVCommand& command) const
{
    const I_KVCentreAccess* centre = GetCentreAccess();
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr)
        bus->SendCommand(&command);
}

bool C_KVActionPurge::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return true;
    switch (command->GetCommandID()) {
    // Cancelling the backup stops the purge as well.
    case CMD_TOOL_CANCEL_BACKUP:
    case CMD_TOOL_CANCEL_PURGE:
        Cancel_old(0);
        break;
    case CMD_TOOL_PURGE_CONFIRMED: {
        // DeleteConfirmed() polls this flag, so it is set before the answer goes out.
        m_confirmed = true;
        C_KVCommand answer(CMD_TOOL_RET_PURGE);
        answer.SetReceiverID(command->GetReceiverID());
        SendOnSwitch(answer);
        break;
    }
    default:
        break;
    }
    return true;
}

// Sleeps in steps of 100 ms so that a cancel is noticed quickly: 1000 makes at most ten steps.
// Returns false when the run was cancelled, which tells the caller to stop.
bool C_KVActionPurge::SleepSteps(int milliseconds)
{
    for (int waited = 0; waited < milliseconds && !IsCancel(); waited += 100)
        QThread::msleep(100);
    return !IsCancel();
}

void C_KVActionPurge::Action()
{
    // Comes before any work, since the cancels and the confirmation reach ReceiveCommand() through
    // this registration; it is held until the end has been announced.
    KVJoinSwitch(this, { CMD_TOOL_CANCEL_BACKUP, CMD_TOOL_CANCEL_PURGE, CMD_TOOL_PURGE_CONFIRMED });
    if (!IsCancel()) {
        C_KVCommand uncancel(CMD_TOOL_UNCANCEL);
        SendOnSwitch(uncancel);
    }
    StartPurge();
    // Done here because StartPurge() has several ways out, some of them with the cache still open.
    m_cache.reset();

    // Sent even when StartPurge() refused to run, so whoever follows the purge gets an end in
    // every case; the first parameter tells a completed run from a refused or cancelled one.
    C_KVCommand end(CMD_TOOL_PURGE_END);
    end.AddParam(m_completed);
    end.AddParam(m_start.confirm);
    for (long vault : qAsConst(m_start.vaults))
        end.AddParam(static_cast<int32_t>(vault));
    SendOnSwitch(end);

    KVLeaveSwitch(this);
    m_files.clear();
    m_folders.clear();
}

// Reads one vault, enabled, days and recover, which are required, then any further vaults, then up
// to three flags. For example (1, true, 30, false, 2, true) gives vaults 1 and 2, 30 days and
// checkStrategy set, while confirm and confirmed keep their defaults.
bool C_KVActionPurge::Decode(const I_KVCommand* command, s_Start& start)
{
    start = s_Start();
    if (!command || command->GetNbParam() < 4)
        return false;
    int32_t first = 0;
    if (!command->GetParam(0, &first) || !command->GetParam(1, &start.enabled) || !command->GetParam(2, &start.days)
        || !command->GetParam(3, &start.recover))
        return false;
    start.vaults << first;
    unsigned int index = 4;
    int32_t vault = 0;
    // The list has no length of its own: it ends at the first parameter that does not read as an
    // int32_t, normally the first flag.
    while (ReadAt(command, index, vault)) {
        start.vaults << vault;
        ++index;
    }
    // The flags are known by position only, so a sender that wants to give the last must give the
    // two before it.
    for (bool* flag : { &start.checkStrategy, &start.confirm, &start.confirmed }) {
        if (!ReadAt(command, index, *flag))
            break;
        ++index;
    }
    return true;
}

uint16_t C_KVActionPurge::EffectiveDays(const I_KVCommand* command, uint16_t days) const
{
#ifndef NDEBUG
    // A developer's shortcut only: a file beside an installed program must not make purges immediate.
    const I_KVCentreAccess* centre = GetCentreAccess();
    const QString forced = centre ? centre->GetDebugOption(QStringLiteral("PurgeDays")) : QString();
    if (!forced.isEmpty())
        return static_cast<uint16_t>(KVStrToInt(forced));
#endif
    // The automatic purge takes its days from "purge_min_days": when that holds no number, the 0 the
    // run made of it is no choice of the user.
    if (command && command->GetCommandID() == CMD_ACTION_PURGE && days == 0) {
        const QString setting = Conf(QStringLiteral("purge_min_days")).trimmed();
        bool number = false;
        // A setting of "0" is a number and keeps 0 days, meaning removal at once; an empty setting
        // or "abc" is none and leads to kDefaultDays.
        setting.toLongLong(&number);
        if (!number)
            return kDefaultDays;
    }
    return days;
}

// Gives the reason why no purge may run, or an empty string when it may.
QString C_KVActionPurge::Refusal() const
{
    const C_KVBackupSelection* selection = GetBackupSelection();
    if (!selection)
        return QStringLiteral("no backup selection");
    if (selection->LoadFailed())
        return QStringLiteral("the backup selection could not be read");
    if (StrToBool(Conf(QStringLiteral("EmptySelection"))))
        return QStringLiteral("the backup selection is empty");
    return QString();
}

void C_KVActionPurge::StartPurge()
{
    // Ends before the start command is sent; Action() still sends the end.
    if (!Decode(m_command, m_start) || !m_start.enabled)
        return;
    m_start.days = EffectiveDays(m_command, m_start.days);
    m_confirmed = m_start.confirmed;

    const C_KVBackupSelection* selection = GetBackupSelection();
    // A missing remote selection is reported but does not stop the run: CategoryOf() then finds no
    // category, and records are purged without being counted.
    m_remote = selection ? selection->GetAllRemote() : nullptr;
    if (!m_remote)
        PurgeError(QStringLiteral(
            "C_KVActionPurge::Action() no remote selection : number of elements will not be synchronized !"));

    C_KVCommand started(CMD_TOOL_PURGE_START);
    started.AddParam(m_start.confirm);
    SendOnSwitch(started);

    m_cache = std::make_unique<C_KVDataInfoFile>(CacheFile());
    m_cache->Compact();

    // Holds the purge back while the scheduler still runs the wait for the backup, looking again
    // every half second; without a scheduler there is nothing to wait for.
    while (!IsCancel()) {
        I_KVScheduler* scheduler = GetScheduler();
        if (!scheduler || !scheduler->IsRunning(CMD_ACTION_WAIT_FOR_BACKUP))
            break;
        QThread::msleep(500);
    }
    QThread::msleep(1000);

    // Fetched again because the wait can be long and the selection may have been changed or
    // replaced meanwhile. The strategy is taken once here and serves for the whole run.
    selection = GetBackupSelection();
    m_strategy = selection ? selection->GetStrategyToBackup() : nullptr;
    m_sourceCheck = C_KVActionPurgeSourceCheck(C_KVActionPurgeSourceCheck::DiskRoots(m_strategy.get()));
    // Classify() takes every record as unselected when it has no strategy, so going on from here
    // would make the whole vault a candidate.
    if (m_start.checkStrategy && !m_strategy) {
        C_KVCommand nothing(CMD_TOOL_NOTHING_SELECTED);
        SendOnSwitch(nothing);
        PurgeError(QStringLiteral("C_KVActionPurge::Action() No strategy"));
        return;
    }
    if (m_start.recover) {
        PurgeError(QStringLiteral("NO PURGE WITH RECOVER !"));
        return;
    }
    // Every item would look deleted or unselected: what the service holds may be the only copy.
    const QString refusal = Refusal();
    if (!refusal.isEmpty()) {
        PurgeError(QStringLiteral("C_KVActionPurge::Action() no purge: ") + refusal);
        return;
    }
    NormalPurge();
}

long C_KVActionPurge::CategoryOf(const I_KVDataInfo* record) const
{
    return m_remote && record ? m_remote->GetSelID(record) : kNoCategory;
}

// Without confirmation each vault is emptied of its candidates right after its walk, so the two
// lists hold one vault at a time. With confirmation they pile up over all vaults and
// DeleteConfirmed() handles them together.
void C_KVActionPurge::NormalPurge()
{
    m_slowDown = std::make_unique<C_KVSlowDown>(10, 50);
    for (long vault : qAsConst(m_start.vaults)) {
        if (IsCancel())
            return;
        const QString name = VaultName(vault);
        PurgeLog(QStringLiteral(" C_KVActionPurge::Action() > Purge on ") + name + QStringLiteral(" ..."));
        // A vault that cannot be listed is passed over and the others go on. It has added no
        // candidates, because the walk starts only after a successful listing.
        if (!WalkVault(vault, name)) {
            if (IsCancel())
                return;
            continue;
        }
        if (IsCancel())
            return;
        if (!m_start.confirm) {
            PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > Deleting ") + QString::number(m_files.size())
                + QStringLiteral(" files on all vault"));
            DeleteAll(m_files, false);
            // Needs the finished walk, which marks the folders to keep, and must come before the
            // folders are deleted.
            DropHeldFolders();
            PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > Deleting ") + QString::number(m_folders.size())
                + QStringLiteral(" dirs on ") + name);
            DeleteAll(m_folders, false);
            PurgeLog(QStringLiteral(" C_KVActionPurge::Action() > Purge on ") + name + QStringLiteral(" ok"));
        }
    }
    if (m_start.confirm)
        DeleteConfirmed();
    if (m_somethingDeleted) {
        C_KVCommand info(CMD_TOOL_ASK_BACKUP_INFO);
        SendOnSwitch(info);
    }
    // A vault passed over for a failed listing does not prevent this; a cancel does.
    if (!IsCancel())
        m_completed = true;
}

// Lists the vault completely, then classifies record by record. Returns false only when the
// listing failed or was cancelled; a cancel during the classification still returns true, so the
// callers test IsCancel() themselves.
bool C_KVActionPurge::WalkVault(long vault, const QString& name)
{
    std::unique_ptr<C_KVDataContainer> list;
    RecordList unlisted;
    const uint16_t listed = REQ_LIST(list, vault, unlisted);
    if (listed != 0 || !list) {
        KVReport(
            QStringLiteral("C_KVActionBackup::backup_execute() > cannot get list"), KVREPORT_SECONDARY, kDetailTag);
        PurgeLog(QStringLiteral(" C_KVActionPurge::Action() > Purge on ") + name + QStringLiteral(" failed"));
        // The container keeps a file on disk, which has to be removed on this way out as on the
        // normal one.
        if (list)
            list->DeleteContainerFile();
        return false;
    }
    PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > List on ") + name + QStringLiteral(" ok"));
    KVReport(QStringLiteral(" C_KVActionPurge::Action() > Debut de la purge."), KVREPORT_SECONDARY, kDetailTag);
    Send(CMD_TOOL_BACKUP_STEP, kPurgeStep);
    const unsigned long count = list->Count();
    PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > Checking ") + QString::number(count)
        + QStringLiteral(" files on ") + name + QStringLiteral(" ..."));
    for (unsigned long j = 0; j < count && !IsCancel(); ++j) {
        ++*m_slowDown;
        const std::unique_ptr<I_KVDataInfo> record(list->Extract(j));
        if (!record)
            PurgeError(QStringLiteral("C_KVActionPurge::Action() > Purge : invalide data"));
        else if (!Classify(record.get(), vault))
            Hold(record.get());
        // Reports at records 0, 33, 66 and so on, and then only the categories that changed, to
        // keep the switch from being flooded.
        if (m_start.confirm && j % 33 == 0)
            Report(false);
    }
    // What the walk could not see may hold anything.
    for (const std::unique_ptr<I_KVDataInfo>& folder : unlisted)
        Hold(folder.get());
    PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > Checking ") + QString::number(count)
        + QStringLiteral(" files on ") + name + QStringLiteral(" ok"));
    list->DeleteContainerFile();
    return true;
}

void C_KVActionPurge::DeleteConfirmed()
{
    // Sends every category, even those with nothing to purge, so that the figures are final before
    // the user is told they are ready.
    Report(true);
    C_KVCommand ready(CMD_TOOL_PURGE_READY);
    SendOnSwitch(ready);
    // There is no time limit: the run stays here until the confirmation or a cancel.
    while (!m_confirmed && !IsCancel())
        QThread::msleep(100);
    if (!IsCancel() && !m_files.empty()) {
        PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > Deleting ") + QString::number(m_files.size())
            + QStringLiteral(" files on all vault"));
        // The list mixes the vaults by now, so batches are cut where the vault changes.
        DeleteAll(m_files, true);
    }
    DropHeldFolders();
    if (!IsCancel() && !m_folders.empty()) {
        PurgeLog(QStringLiteral("  C_KVActionPurge::Action() > Deleting ") + QString::number(m_folders.size())
            + QStringLiteral(" dirs on all vault"));
        DeleteAll(m_folders, true);
    }
    if (!IsCancel()) {
        // The cache object is let go before its file is deleted. REQ_TRASH() leaves the entries
        // alone in a confirmed run because the whole file goes here; items still waiting out their
        // days start their count again.
        m_cache.reset();
        C_KVDataInfoFile::DeleteDataInfoFile(CacheFile());
    }
    PurgeLog(QStringLiteral(" C_KVActionPurge::Action() > cleanup terminated"));
}

// Marks the candidate folders at or above the record so that DropHeldFolders() keeps them. For
// "docs/a/b.txt" it looks up "docs/a/b.txt", "docs/a", "docs" and the root "". Only folders
// already taken can be marked, which works because the listing puts a folder before its contents.
void C_KVActionPurge::Hold(const I_KVDataInfo* record)
{
    if (m_folderKeys.isEmpty())
        return;
    const long vault = record->GetVaultID();
    QString path = record->GetID();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (;;) {
        const QString key = FolderKey(vault, path);
        if (m_folderKeys.contains(key))
            m_heldFolders.insert(key);
        if (path.isEmpty())
            return;
        // When no "/" is left, lastIndexOf() gives -1, which becomes 0: the path turns into the
        // root, which is looked up last before the loop ends.
        path.truncate(qMax(0, path.lastIndexOf(QLatin1Char('/'))));
    }
}

// Takes the marked folders out of the candidates. Their cache entries are not touched here, so the
// days already counted are not lost by this.
void C_KVActionPurge::DropHeldFolders()
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (!m_heldFolders.contains(FolderKey((*it)->GetVaultID(), (*it)->GetID()))) {
            ++it;
            continue;
        }
        KVReport(QStringLiteral(" C_KVActionPurge::Action() > ") + (*it)->GetID()
                + QStringLiteral(" kept: it holds what stays on the service"),
            KVREPORT_SECONDARY, kDetailTag);
        it = m_folders.erase(it);
    }
}

// Empties the list from the front in batches of at most kBatch. With oneVaultPerBatch, records of
// vaults 1, 1, 2 make a batch of two and a batch of one, each after a pause of a second that a
// cancel cuts short.
void C_KVActionPurge::DeleteAll(RecordList& candidates, bool oneVaultPerBatch)
{
    while (!candidates.empty() && !IsCancel()) {
        if (oneVaultPerBatch && !SleepSteps(1000))
            return;
        const long vault = candidates.front()->GetVaultID();
        size_t taken = 0;
        while (taken < candidates.size() && taken < static_cast<size_t>(kBatch)
            && (!oneVaultPerBatch || candidates[taken]->GetVaultID() == vault))
            ++taken;
        RecordList batch;
        batch.reserve(taken);
        for (size_t i = 0; i < taken; ++i)
            batch.push_back(std::move(candidates[i]));
        // The records leave the list before the request is made, so whatever the service refuses
        // is not tried again from here; REQ_TRASH() does its own retry.
        candidates.erase(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(taken));
        if (!IsCancel())
            REQ_TRASH(batch, false);
    }
}

// Returns true when the record was taken as a candidate. False means that it stays, whether it
// still exists, is not yet due or could not be judged, and WalkVault() then holds its parents.
bool C_KVActionPurge::Classify(const I_KVDataInfo* record, long vault)
{
    const long category = CategoryOf(record);
    if (category != kNoCategory && !m_counters.contains(category))
        m_counters.insert(category, s_Counter());
    const C_KVBackupSelection* selection = GetBackupSelection();
    // Without a selection this is -1, which REQ_EXIST() answers with "exists", and the record is
    // kept.
    const long localVault = selection ? selection->GetVaultCorrespondence(vault) : -1;

    bool candidate = false;
    if (m_start.checkStrategy) {
        const long counterpartVault = selection ? selection->GetVaultCorrespondence(record->GetVaultID()) : -1;
        I_KVDataInfo* built = nullptr;
        // The strategy speaks of source items, so the record is first translated to its
        // counterpart in the source vault.
        if (!C_KVDataUtils::BuildDataInfo(record, static_cast<int32_t>(counterpartVault), &built) || !built) {
            delete built;
            PurgeError(QStringLiteral("C_KVActionPurge::Action() cannot create datainfo dst"));
            return false;
        }
        const std::unique_ptr<I_KVDataInfo> counterpart(built);
        candidate = !m_strategy || !m_strategy->ContainsSelectedData(counterpart.get());
    }
    // An unselected item is a candidate whether or not it still exists; for the others the source
    // is asked.
    if (!candidate) {
        if (REQ_EXIST(record, localVault)) {
            // The item is there, so an earlier sighting as missing no longer counts: if it
            // vanishes again later, its days start from zero.
            const int index = m_cache ? m_cache->GetDataInfoIndex(record) : -1;
            if (index >= 0)
                m_cache->Delete(record);
            return false;
        }
    }
    // Due() writes a date into the record it is given, so it gets a copy.
    std::unique_ptr<I_KVDataInfo> copy(record->Clone());
    if (!copy || !Due(copy.get()))
        return false;
    return Take(copy.get(), category);
}

// Tells whether the item has been unwanted for long enough, and notes the date of the first
// sighting. With 30 days, the first run adds an entry and returns false, a run 29 days later still
// returns false, and one 30 days later returns true.
bool C_KVActionPurge::Due(I_KVDataInfo* record)
{
    const QDateTime now = GetServerTime();
    const int index = m_cache ? m_cache->GetDataInfoIndex(record) : -1;
    if (index < 0) {
        // With 0 days there is nothing to wait for, so no entry is made.
        if (m_start.days == 0)
            return true;
        record->SetApplicationData(now.toString(QLatin1String(kDateFormat)));
        if (m_cache)
            m_cache->Add(record);
        return false;
    }
    const std::unique_ptr<I_KVDataInfo> entry(m_cache->GetDataInfo(static_cast<unsigned int>(index)));
    const QDateTime firstSeen
        = entry ? QDateTime::fromString(entry->GetApplicationData(), QLatin1String(kDateFormat)) : QDateTime();
    if (!firstSeen.isValid()) {
        // An entry whose date does not read starts its count again rather than counting as old.
        record->SetApplicationData(now.toString(QLatin1String(kDateFormat)));
        m_cache->Replace(entry.get(), record);
        return m_start.days == 0;
    }
    // Signed: a first sighting that lies ahead of the service's clock (a clock set back) is not old.
    // A taken candidate keeps its date until the service says it is removed: a folder may have to wait
    // for what it holds, and a run that stops (or loses power) before the removal must not start
    // the count again.
    return firstSeen.daysTo(now) >= static_cast<qint64>(m_start.days);
}

// Puts a copy in the list of its kind; the caller keeps its own record.
bool C_KVActionPurge::Take(const I_KVDataInfo* record, long category)
{
    std::unique_ptr<I_KVDataInfo> copy(record->Clone());
    if (!copy)
        return false;
    if (C_KVDataUtils::IsFolder(copy.get())) {
        m_folderKeys.insert(FolderKey(copy->GetVaultID(), copy->GetID()));
        // Inserted at the front because the listing names parents first: "docs" then "docs/a"
        // become "docs/a", "docs", so the inner folder is tried before the one around it.
        m_folders.insert(m_folders.begin(), std::move(copy));
        return true;
    }
    if (category != kNoCategory) {
        const C_KVVersionInfo* versions = copy->GetVersionInfo();
        s_Counter& counter = m_counters[category];
        // A file counts with its older versions: 100 bytes with 3 versions of 250 bytes together
        // add 4 to the count and 350 to the size.
        counter.count += 1 + static_cast<uint32_t>(versions ? versions->GetNbVersions() : 0);
        counter.size += copy->GetSize() + (versions ? versions->GetSizeVersions() : 0);
        counter.changed = true;
    }
    m_files.push_back(std::move(copy));
    return true;
}

// Sends running totals, not differences, so a receiver replaces its figures rather than adding to
// them.
void C_KVActionPurge::Report(bool all)
{
    for (auto it = m_counters.begin(); it != m_counters.end(); ++it) {
        if (!all && !it->changed)
            continue;
        it->changed = false;
        C_KVCommand progress(CMD_TOOL_PURGE_CALC_PROGRESS);
        progress.AddParam(static_cast<int32_t>(it.key()));
        progress.AddParam(it->count);
        progress.AddParam(it->size);
        SendOnSwitch(progress);
    }
}

// Asks the source vault whether the item is still there. True keeps the item, so every failure,
// cancel or unclear answer returns true; false needs a successful reply that carries no item.
bool C_KVActionPurge::REQ_EXIST(const I_KVDataInfo* record, long localVault)
{
    if (!record || localVault == -1) {
        PurgeError(QStringLiteral("C_KVActionPurge::REQ_EXIST() param is null !"));
        return true;
    }
    if (record->GetVaultID() == 5 && !record->GetAbsolutePath().contains(QLatin1Char(':')))
        return true;
    if (KVReportLevel() >= KVREPORT_FULL)
        KVReport(QStringLiteral(" C_KVActionPurge::REQ_EXIST() > ") + record->GetID(), KVREPORT_FULL, kDetailTag);
    I_KVDataInfo* built = nullptr;
    if (!C_KVDataUtils::BuildDataInfo(record, static_cast<int32_t>(localVault), &built) || !built) {
        delete built;
        PurgeError(QStringLiteral("C_KVActionPurge::REQ_EXIST() cannot create datainfo dst"));
        return true;
    }
    const std::unique_ptr<I_KVDataInfo> local(built);
    if (IsCancel())
        return true;
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_EXIST);
    ask.AddParam(static_cast<const I_KVSerialize*>(local.get()));
    const std::unique_ptr<I_KVCommand> reply = AskVault(ask, CMD_TOOL_RET_VAULT_EXIST);
    if (!reply) {
        PurgeError(QStringLiteral("C_KVActionPurge::REQ_EXIST() CMD_TOOL_RET_VAULT_EXIST send error"));
        return true;
    }
    // Starts as an error so that a result that cannot be read does not pass for success.
    uint16_t result = 1;
    if (!reply->GetParam(0, &result) || result != 0) {
        PurgeError(QStringLiteral("C_KVActionPurge::REQ_EXIST() error on req_exist for ") + local->GetID());
        return true;
    }
    I_KVSerialize* found = nullptr;
    // An object in the reply means that the item exists; its contents do not matter, but it has to
    // be freed.
    if (reply->GetNbParam() > 1 && reply->GetParam(1, &found) && found) {
        delete found;
        return true;
    }
    // The disk says the item is gone. Believe it only while its volume is mounted and the selection
    // root above it is there: an unplugged disk or a missing root is no deletion by the user.
    if (IsDiskVault(localVault) && !m_sourceCheck.CanBeAbsent(C_KVActionPurgeSourceCheck::DiskPath(local.get()))) {
        KVReport(QStringLiteral(" C_KVActionPurge::REQ_EXIST() > ") + local->GetID()
                + QStringLiteral(" kept: its volume or selection root is not there"),
            KVREPORT_SECONDARY, kDetailTag);
        return true;
    }
    return false;
}

// Copies the whole tree of the vault into out. Returns 0 on success, 6 on a cancel and another
// value when the root cannot be listed. A failure further down does not fail the call: the folder
// concerned goes into unlisted.
uint16_t C_KVActionPurge::REQ_LIST(std::unique_ptr<C_KVDataContainer>& out, long vault, RecordList& unlisted)
{
    if (IsCancel())
        return 6;
    out = std::make_unique<C_KVDataContainer>(false, false);
    const std::unique_ptr<I_KVDataInfo> root(C_KVDataUtils::GetRoot(static_cast<int32_t>(vault)));
    if (!root)
        return 1;
    s_KVLISTOptions options;
    // One level per request, with REQ_LISTDIR() going down, so that a failure can be pinned to the
    // folder it happened in.
    options.depth = 1;
    options.filesOnly = false;
    options.foldersOnly = false;
    options.sort = false;
    options.firstOnly = false;
    options.withHidden = false;
    options.slowDown = StrToBool(Conf(QStringLiteral("normal_speed")));
    options.attributeMask = 0;
    options.reserved = false;
    options.withSystem = false;
    options.initId = -1;
    C_KVCommandBuildLIST builder(root.get(), options);
    I_KVDataContainer* listed = nullptr;
    const uint16_t result = builder.GetLIST(listed);
    const std::unique_ptr<I_KVDataContainer> owned(listed);
    if (result != 0 || !owned)
        return result != 0 ? result : 1;
    const unsigned long count = owned->Count();
    for (unsigned long i = 0; i < count; ++i) {
        if (IsCancel())
            return 6;
        const std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
        if (!record) {
            // The unreadable entry could be anything below the root, so the root counts as not
            // fully seen.
            if (std::unique_ptr<I_KVDataInfo> copy { root->Clone() })
                unlisted.push_back(std::move(copy));
            continue;
        }
        // The folder is added before its contents; Hold() and the order of the folder candidates
        // depend on this.
        out->Add(record.get());
        if (record->GetType() == KVTYPE_FOLDER)
            REQ_LISTDIR(record.get(), *out, unlisted);
    }
    owned->DeleteContainerFile();
    // REQ_LISTDIR() just returns on a cancel, so the list may be cut short here and must not be
    // reported as whole.
    return IsCancel() ? 6 : 0;
}

// Adds everything below the folder, depth first. It has no return value: a folder that could not
// be read whole goes into unlisted, and WalkVault() then keeps it and its parents.
void C_KVActionPurge::REQ_LISTDIR(const I_KVDataInfo* folder, C_KVDataContainer& out, RecordList& unlisted)
{
    if (IsCancel())
        return;
    s_KVLISTOptions options;
    options.depth = 1;
    options.sort = false;
    options.slowDown = StrToBool(Conf(QStringLiteral("normal_speed")));
    C_KVCommandBuildLIST builder(folder, options);
    I_KVDataContainer* listed = nullptr;
    const uint16_t result = builder.GetLIST(listed);
    const std::unique_ptr<I_KVDataContainer> owned(listed);
    bool whole = result == 0 && owned;
    const unsigned long count = whole ? owned->Count() : 0;
    for (unsigned long i = 0; i < count && !IsCancel(); ++i) {
        const std::unique_ptr<I_KVDataInfo> record(owned->Extract(i));
        if (!record) {
            whole = false;
            continue;
        }
        out.Add(record.get());
        if (record->GetType() == KVTYPE_FOLDER)
            REQ_LISTDIR(record.get(), out, unlisted);
    }
    if (owned)
        owned->DeleteContainerFile();
    if (!whole) {
        if (std::unique_ptr<I_KVDataInfo> copy { folder->Clone() })
            unlisted.push_back(std::move(copy));
    }
}

// True only when the service clearly answers with a count of zero; without an answer the folder is
// taken to hold something.
bool C_KVActionPurge::HasNoChildren(const I_KVDataInfo* folder)
{
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_CHILDINFO);
    ask.AddParam(static_cast<const I_KVSerialize*>(folder));
    const std::unique_ptr<I_KVCommand> reply = AskVault(ask, CMD_TOOL_RET_VAULT_CHILDINFO);
    I_KVSerialize* object = nullptr;
    if (!reply || reply->GetNbParam() < 3 || !reply->GetParam(2, &object) || !object)
        return false;
    const std::unique_ptr<I_KVSerialize> owned(object);
    const auto* children = dynamic_cast<const I_KVChildInfo*>(owned.get());
    return children && children->Count() == 0;
}

// Asks for the removal of one batch and goes through the result given for each item. What was not
// removed is sent once more after two seconds; the second pass has retry set, so there is no
// third.
uint16_t C_KVActionPurge::REQ_TRASH(const RecordList& batch, bool retry)
{
    if (retry)
        QThread::msleep(2000);
    if (batch.empty())
        return 0;
    KVReport(QStringLiteral("C_KVActionPurge::REQ_TRASH() > Purge ") + QString::number(batch.size())
            + QStringLiteral(" on vault ") + VaultName(batch.front()->GetVaultID()),
        KVREPORT_PRIMARY, kGeneralTag);
    // Deleted, not trashed: what the purge ends must stop counting against the quota. Its days and
    // "a doubt keeps the item" are the safety. A batch holds files or folders, never both.
    const bool folders = C_KVDataUtils::IsFolder(batch.front().get());
    C_KVCommand request(CMD_TOOL_ASK_VAULT_REMOVE);
    request.AddParam(kRequester);
    request.AddParam(false);
    int added = 0;
    for (const std::unique_ptr<I_KVDataInfo>& record : batch) {
        // Asked just before the request, so a folder that has been filled since the listing is
        // left out. A parent in the same batch as its child still shows that child and is left out
        // too.
        if (C_KVDataUtils::IsFolder(record.get()) != folders || (folders && !HasNoChildren(record.get())))
            continue;
        request.AddParam(static_cast<const I_KVSerialize*>(record.get()));
        ++added;
    }
    if (added == 0)
        return 0;
    const std::unique_ptr<I_KVCommand> reply = AskVault(request, CMD_TOOL_RET_VAULT_REMOVE);
    uint16_t overall = 1;
    if (!reply || !reply->GetParam(0, &overall))
        return 1;
    if (overall != 0)
        PurgeError(QStringLiteral("C_KVActionPurge::REQ_TRASH() > Purge Error"));
    // Set even when the overall result is an error, since part of the batch may have gone.
    m_somethingDeleted = true;

    RecordList again;
    // From index 3 on the reply holds pairs of a result and a record: with 7 parameters these are
    // 3 and 4, then 5 and 6. The bound leaves out a pair without its second half.
    for (unsigned int p = 3; p + 1 < reply->GetNbParam(); p += 2) {
        uint16_t result = 1;
        I_KVSerialize* object = nullptr;
        if (!reply->GetParam(p, &result) || !reply->GetParam(p + 1, &object) || !object)
            continue;
        std::unique_ptr<I_KVSerialize> owned(object);
        auto* record = dynamic_cast<I_KVDataInfo*>(owned.get());
        if (!record)
            continue;
        const bool deleted = C_KVVaultCachePysical::IsADeleteResult(static_cast<e_KVNetResult>(result));
        if (!retry && !deleted) {
            // The record is the object owned: the retry list takes it over.
            static_cast<void>(owned.release());
            // Left uncounted in this pass: its counters go out after the retry, so each file is
            // reported once, with its last result.
            again.emplace_back(record);
            continue;
        }
        // The date goes only now that the service has confirmed the removal; an item that is still
        // there keeps its count for the next run.
        if (deleted && m_cache && !m_start.confirm && m_cache->GetDataInfoIndex(record) >= 0)
            m_cache->Delete(record);
        const long category = CategoryOf(record);
        if (category == kNoCategory) {
            PurgeError(QStringLiteral("C_KVActionPurge::REQ_TRASH() > Purge Désynchro ! ") + record->GetID());
        } else if (!C_KVDataUtils::IsFolder(record)) {
            const C_KVVersionInfo* versions = record->GetVersionInfo();
            C_KVCommand counters(CMD_TOOL_PURGE_COUNTERS);
            counters.AddParam(result);
            counters.AddParam(static_cast<uint32_t>(category));
            // Size and number include the older versions, as in Take(), so these figures can be
            // set against the calculated totals.
            counters.AddParam(static_cast<uint64_t>(record->GetSize() + (versions ? versions->GetSizeVersions() : 0)));
            counters.AddParam(static_cast<uint32_t>((versions ? versions->GetNbVersions() : 0) + 1));
            SendOnSwitch(counters);
        }
    }
    if (!retry && !again.empty())
        return REQ_TRASH(again, true);
    return overall;
}
