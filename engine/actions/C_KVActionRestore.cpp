/*
 * Brings the items of the restore selection back one record at a time. Action() reads the command,
 * stores it in the configuration and waits for a running backup to stop; restore_start() then
 * scans the selection into one container per member, and RestoreSelection() hands each record to
 * restore_DataInfoCmd(). Questions to the user go through Request(), which waits for the matching
 * reply. Cancel, pause and download progress can come in during the run, so m_scanMutex guards the
 * scan and m_countersMutex the progress counters.
 */
#include "engine/actions/C_KVActionRestore.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/C_KVDataMailCanceler.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVDataContainer.h"
#include "data/C_KVDataInfoFile.h"
#include "data/C_KVDataUtils.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVMultiSelection.h"
#include "data/C_KVVaultLocalConfig.h"
#include "data/I_KVDataInfoSelection.h"
#include "data/I_KVMetaVaultInfo.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVStateLog.h"
#include "engine/actions/C_KVRestoreApplications.h"
#include "engine/actions/KVRestoreHooks.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "foundation/KVSystemInfo.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoScan.h"

#include <QDir>
#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
constexpr unsigned long kRestoreTag = 0x1000000;
constexpr int32_t kRestoreScanID = 10000;
constexpr unsigned long kIsEmptyTimeoutMs = 5000;
const QString kRestoreStarted = QStringLiteral("RestoreStarted");

// Guards the place that AskForMissingDrive() puts in its question. While the place is empty, no
// question is asked.
QMutex g_missingDriveMutex;
QString g_missingDrive;

void RestoreError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

// RestoreSelection() uses this on the counterpart vault: with m_toOrigin set, records for these
// vaults go there even when another folder was chosen.
bool IsApplicationVault(long vaultID)
{
    return vaultID == 100005 || vaultID == 100007 || vaultID == 100008 || vaultID == 100009 || vaultID == 100013;
}

bool IsMailOrContact(const I_KVDataInfo* record)
{
    const int type = record->GetType();
    if (type == KVTYPE_MAIL || type == KVTYPE_CONTACT)
        return true;
    // A record of another type still counts when its metadata gives a mail or contact type.
    const int meta = C_KVDataUtils::MetaDataToType(record->GetMetaData());
    return meta == KVTYPE_MAIL || meta == KVTYPE_CONTACT;
}

void DeleteContainerFiles(const QStringList& containers)
{
    // A text that does not deserialise gives no container to delete and is passed over, so the
    // rest are still removed.
    for (const QString& text : containers) {
        C_KVDataContainer container(false, true);
        QString copy = text;
        if (container.DeSerialize(copy))
            container.DeleteContainerFile();
    }
}

} // namespace

C_KVActionRestore::C_KVActionRestore() = default;

C_KVActionRestore::~C_KVActionRestore() = default;

I_KVAction* C_KVActionRestore::Clone() const
{
    return new C_KVActionRestore;
}

QString C_KVActionRestore::GetActionName() const
{
    return QStringLiteral("C_KVActionRestore");
}

QString C_KVActionRestore::RestoreStartedValue(uint16_t policy, bool toOrigin, const QString& folder)
{
    // The folder comes last and is not escaped. Whoever splits the value must cut at the first two
    // bars only, as a path may contain one itself.
    return QString::number(policy) + QLatin1Char('|') + BoolToStr(toOrigin) + QLatin1Char('|') + folder;
}

void KVSetMissingDriveForTest(const QString& place)
{
    QMutexLocker locker(&g_missingDriveMutex);
    g_missingDrive = place;
}

bool C_KVActionRestore::AskForMissingDrive()
{
    QString place;
    {
        // The place is copied so that the lock is free again before the question below, which
        // waits without a time limit.
        QMutexLocker locker(&g_missingDriveMutex);
        place = g_missingDrive;
    }
    if (!m_folder.isEmpty() || place.isEmpty())
        return true;
    C_KVCommand request(CMD_TOOL_ASK_FOR_PATH);
    request.AddParam(place);
    std::unique_ptr<I_KVCommand> reply;
    QString folder;
    // No reply, a reply without a folder and an empty folder all count as a refusal.
    if (!Request(request, CMD_TOOL_RET_FOR_PATH, C_KVCommandSynchrone::kNoTimeout, reply)
        || !reply->GetParam(0, &folder) || folder.isEmpty()) {
        // Declined: nothing can be restored, and the user chose so; the run is not resumed.
        m_cancelledByUser = true;
        return false;
    }
    m_folder = folder;
    // The stored value is written again with the folder just chosen; the one saved by Action()
    // still has an empty folder.
    if (C_KVAppCenter* centre = GetAppCenter()) {
        centre->SetConf(kRestoreStarted, RestoreStartedValue(m_policy, m_toOrigin, m_folder), KVCONF_LOCAL);
        centre->SaveConf(false);
    }
    return true;
}

bool C_KVActionRestore::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return true;
    switch (command->GetCommandID()) {
    case CMD_TOOL_CANCEL_RESTORE:
        // Set before the cancel itself: Action() tests both at its end, and a cancel seen without
        // this flag would keep the stored value and so resume a restore the user had stopped.
        m_cancelledByUser = true;
        Cancel_old(0);
        break;
    case CMD_TOOL_DOWNLOAD_PROGRESS: {
        uint64_t bytes = 0;
        uint64_t whole = 0;
        if (command->GetParam(0, &bytes)) {
            command->GetParam(1, &whole);
            SendProgress(bytes, whole);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void C_KVActionRestore::Cancel_old(unsigned char code)
{
    // The base class is told first. restore_start() creates the scan under m_scanMutex and then
    // reads IsCancel(), so a cancel either finds the scan here or is noticed there; in the reverse
    // order it could fall between the two.
    C_KVAction::Cancel_old(code);
    {
        QMutexLocker locker(&m_scanMutex);
        if (m_scan) {
            m_scan->m_cancel = true;
            m_scan->SetUniqueContainer(nullptr);
        }
    }
    C_KVCommand cancelAll(CMD_TOOL_CANCEL_ALL);
    SendOnSwitch(cancelAll);
}

void C_KVActionRestore::Pause()
{
    C_KVAction::Pause();
    // Same order as in Cancel_old(): the base state first, then the scan if there is one. A scan
    // created later copies m_pause in restore_start().
    QMutexLocker locker(&m_scanMutex);
    if (m_scan)
        m_scan->m_pause = true;
}

void C_KVActionRestore::Resume()
{
    C_KVAction::Resume();
    QMutexLocker locker(&m_scanMutex);
    if (m_scan)
        m_scan->m_pause = false;
}

void C_KVActionRestore::SendOnSwitch(C_KVCommand& command)
{
    // Without an application centre or a switch the command is dropped silently.
    C_KVAppCenter* centre = GetAppCenter();
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr)
        bus->SendCommand(&command);
}

bool C_KVActionRestore::TakeCommand()
{
    if (!m_command || m_command->GetNbParam() < 2)
        return false;
    uint16_t policy = 0;
    QString folder;
    bool toOrigin = false;
    if (!m_command->GetParam(0, &policy) || !m_command->GetParam(1, &folder) || !m_command->GetParam(2, &toOrigin))
        return false;
    // The members change only once all three parameters have been read, so a refused command
    // leaves them as they were.
    m_policy = policy;
    m_folder = folder;
    m_toOrigin = toOrigin;
    return true;
}

void C_KVActionRestore::Action()
{
    C_KVAppCenter* centre = GetAppCenter();
    if (!TakeCommand()) {
        RestoreError(QStringLiteral("C_KVActionRestore::Action() Invalid command restore"));
        Send(CMD_TOOL_RESTORE_ENDED);
    } else {
        KVReport(QStringLiteral("C_KVActionRestore::Action() > type : ") + QString::number(m_policy)
                + QStringLiteral(" path : ") + m_folder,
            KVREPORT_PRIMARY, kGeneralTag);
        if (centre) {
            // Saved before any work is done, so that a run broken off midway leaves its parameters
            // behind.
            centre->SetConf(kRestoreStarted, RestoreStartedValue(m_policy, m_toOrigin, m_folder), KVCONF_LOCAL);
            centre->SaveConf(false);
        }
        I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr;
        if (bus) {
            // From here on the switch can deliver the user's cancel to ReceiveCommand().
            // m_onSwitch records it, so that RegisterProgress() does not add the action a second
            // time.
            bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
            bus->RegisterCommandID(CMD_TOOL_CANCEL_RESTORE, this);
            m_onSwitch = true;
        }
        // Starting a restore cancels a running backup run; it must have stopped first.
        while (I_KVScheduler* scheduler = GetScheduler()) {
            // Looks again every 250 ms with no limit on the wait; the loop also ends when there is
            // no scheduler to ask.
            if (!scheduler->IsRunning(CMD_ACTION_MULTI_BACKUP))
                break;
            QThread::msleep(250);
        }
        Send(CMD_TOOL_RESTORE_STARTED);
        // The uncancel goes out only if this restore has not been cancelled meanwhile, as it would
        // otherwise work against the CMD_TOOL_CANCEL_ALL sent by Cancel_old().
        if (!IsCancel()) {
            QThread::msleep(250);
            C_KVCommand uncancel(CMD_TOOL_UNCANCEL);
            SendOnSwitch(uncancel);
        }
        QThread::msleep(500);
        // Waits until the mail canceler no longer reports a cancel, which could otherwise reach
        // into the restore. A cancel of this run ends the wait too.
        while (C_KVDataMailCanceler::IsCancel() && !IsCancel())
            QThread::msleep(100);

        KVReport(QStringLiteral("-- Restore Start --"), KVREPORT_PRIMARY, kRestoreTag);
        CleanCaches();
        restore_start();
        CleanCaches();
        KVReport(QStringLiteral("-- Restore End --"), KVREPORT_PRIMARY, kRestoreTag);
        {
            // Cancel_old(), Pause() and Resume() use the scan through m_scan, so it is destroyed
            // under their mutex.
            QMutexLocker locker(&m_scanMutex);
            m_scan.reset();
        }
        Send(CMD_TOOL_RESTORE_ENDED, IsCancel());
        // The switch was given a plain pointer to this action, so it must be taken off before the
        // action can go away. This covers an addition made by RegisterProgress() as well.
        if (bus && m_onSwitch) {
            bus->RemoveReceive(this);
            m_onSwitch = false;
        }
    }
    // Any other cancel (a quit, a stop answer, a refused check) keeps the value: the next start-up
    // resumes the restore.
    if (IsCancel() && !m_cancelledByUser)
        return;
    // Reached after a finished run, after a cancel by the user, and also when the command was
    // invalid or the run gave up without being cancelled. None of these is to be resumed.
    if (centre) {
        centre->SetConf(kRestoreStarted, QString(), KVCONF_LOCAL);
        centre->SaveConf(false);
    }
}

void C_KVActionRestore::restore_start()
{
    C_KVBackupSelection* selection = GetBackupSelection();
    const std::shared_ptr<C_KVMultiSelection> multi = selection && selection->InitSelection(KVSELECTMODE_RESTORE)
        ? selection->GetMultiSelection(KVSELECTMODE_RESTORE)
        : nullptr;
    if (!multi) {
        RestoreError(QStringLiteral("C_KVActionRestore::restore_start() select to restore is null"));
        return;
    }
    // The missing drive comes first because the answer may fill m_folder, and
    // TestCloseApplication() asks about open browsers only while m_folder is empty.
    if (!AskForMissingDrive() || !TestLocalMachine()) {
        // The base version is enough: no scan exists yet, and no CMD_TOOL_CANCEL_ALL has to go out
        // on the switch.
        C_KVAction::Cancel_old(0);
        return;
    }
    const int count = multi->Count();
    // Used below without the lock. m_scan stays the owner, and Action() resets it only after this
    // method has returned.
    C_KVDataInfoScan* scan = nullptr;
    {
        QMutexLocker locker(&m_scanMutex);
        m_scan = std::make_unique<C_KVDataInfoScan>();
        scan = m_scan.get();
        scan->m_vaultToRestore = selection->GetVaultToRestore();
        scan->m_scanID = kRestoreScanID;
        // Catches a cancel or pause that came before the scan existed and so found nothing to
        // mark.
        if (IsCancel())
            scan->m_cancel = true;
        if (m_pause)
            scan->m_pause = true;
    }
    QStringList containers;
    if (scan->Init(multi.get(), false, false))
        containers = scan->Scan(true);
    // The index i stands for the same selection in the containers, the counters and the
    // multi-selection. Any other number of containers would break that match, so the run is given
    // up and the containers already made are deleted.
    if (IsCancel() || containers.size() != count) {
        DeleteContainerFiles(containers);
        return;
    }
    // Sets up one slot per selection and sends its totals at once, with nothing restored yet, so
    // that listeners know every total before the first record is written.
    for (int i = 0; i < count; ++i) {
        {
            QMutexLocker locker(&m_countersMutex);
            m_bytesRestored.append(0);
            // A negative size is taken as 0; cast directly, -1 would become 18446744073709551615
            // bytes to restore.
            m_bytesToRestore.append(static_cast<uint64_t>(qMax<int64_t>(0, scan->GetSize(i))));
            m_itemsRestored.append(0);
            m_itemsToRestore.append(static_cast<uint32_t>(qMax(0, scan->GetNb(i))));
            m_currentIndex = i;
            m_currentID = multi->GetSelection(i) ? multi->GetSelection(i)->GetID() : -1;
        }
        SendProgress();
    }
    {
        QMutexLocker locker(&m_countersMutex);
        // An index of -1 silences SendProgress() until a selection is being restored.
        m_currentIndex = -1;
        m_currentID = -1;
    }

    // The vault ID that stands for the chosen folder; -1 means that each record goes to the
    // counterpart of its own vault.
    long alternative = -1;
    if (!m_folder.isEmpty()) {
        const C_KVVaultLocalConfig config(m_folder);
        C_KVAppCenter* centre = GetAppCenter();
        I_KVMetaVaultInfo* registry = centre ? centre->GetMetaVaultInfo() : nullptr;
        alternative = registry ? registry->GetVaultID(&config) : -1;
    }

    for (int i = 0; i < count && !IsCancel(); ++i) {
        // m_roots describes the current selection only, so it is emptied even when the selection
        // turns out to be null.
        m_roots.clear();
        if (I_KVDataInfoSelection* member = multi->GetSelection(i)) {
            for (const I_KVDataInfo* root : member->GetRootSelectedList()) {
                const auto* named = dynamic_cast<const C_KVDataWithName*>(root);
                m_roots.append({ root->GetVaultID(), named ? named->GetAbsoluteName() : root->GetAbsolutePath() });
            }
        }
        {
            QMutexLocker locker(&m_countersMutex);
            m_currentIndex = i;
            m_currentID = -1;
        }
        RestoreSelection(i, containers.at(i), alternative);
    }
    {
        QMutexLocker locker(&m_countersMutex);
        m_currentIndex = -1;
    }
    // A cancel merely ends the loop above, so the container files are deleted in that case too.
    DeleteContainerFiles(containers);
}

void C_KVActionRestore::RestoreSelection(int index, const QString& containerText, long alternative)
{
    C_KVBackupSelection* selection = GetBackupSelection();
    const std::shared_ptr<C_KVMultiSelection> multi
        = selection ? selection->GetMultiSelection(KVSELECTMODE_RESTORE) : nullptr;
    I_KVDataInfoSelection* member = multi ? multi->GetSelection(index) : nullptr;
    const long selectionID = member ? member->GetID() : -1;

    QString text = containerText;
    auto container = std::make_unique<C_KVDataContainer>(false, true);
    // A container that cannot be read costs only this selection; restore_start() goes on with the
    // next.
    if (!container->DeSerialize(text)) {
        RestoreError(QStringLiteral("C_KVActionRestore::restore_start()  cannot deserialize container"));
        return;
    }
    const unsigned long entries = container->Count();
    for (unsigned long j = 0; j < entries; ++j) {
        // Pause and cancel are looked at between records, so this loop does not interrupt a record
        // already under way. A cancel also ends a pause.
        while (m_pause && !IsCancel())
            QThread::msleep(100);
        if (IsCancel())
            return;
        // The extracted record is owned here and freed at the end of each turn. An empty entry is
        // skipped, though progress is still sent for it.
        const std::unique_ptr<I_KVDataInfo> record(container->Extract(j));
        if (record) {
            const bool mailOrContact = IsMailOrContact(record.get());
            {
                QMutexLocker locker(&m_countersMutex);
                m_currentID = selectionID;
            }
            SendProgress();
            const long counterpart = selection ? selection->GetVaultCorrespondence(record->GetVaultID()) : -1;
            // Take a chosen folder with vault 7 and m_toOrigin set: a mail whose counterpart is
            // 101600 goes to 101600, while a plain file whose counterpart is 12 goes to 7. With
            // m_toOrigin unset both go to 7, and with no folder chosen each goes to its
            // counterpart.
            const bool toApplication = m_toOrigin && (mailOrContact || IsApplicationVault(counterpart));
            const long destination = alternative == -1 || toApplication ? counterpart : alternative;
            const uint16_t result = restore_DataInfoCmd(record.get(), destination);
            {
                QMutexLocker locker(&m_countersMutex);
                // Counted whatever the result, so the counters also move past records that failed.
                m_bytesRestored[index] += C_KVDataUtils::UserSize(record.get());
                m_itemsRestored[index] += 1;
            }
            if (result == kWritten || result == kKept) {
                if (C_KVStateLog* stateLog = GetStateLog())
                    stateLog->SetFileRestoreNow();
                // Notes which temporary cache files no longer match the destination, for
                // CleanCaches() to delete after the run.
                if (destination == 101100)
                    m_cleanOe = true;
                else if (destination == 101300)
                    m_cleanOml = true;
                else if (destination == 101500)
                    m_cleanWm = true;
            } else {
                RestoreError(QStringLiteral("C_KVActionRestore::restore_start()  restore data error ")
                    + QString::number(result));
            }
        }
        SendProgress();
    }
}

void C_KVActionRestore::CleanCaches()
{
    // File names are appended to this directly, so it has to end with a separator.
    const QString temporary = tmppath();
    if (m_cleanThunderbird)
        C_KVRestoreApplications::CleanThunderbirdCache();
    if (m_cleanOml) {
        // This cache can have several files, recognised by their prefix, where the two below have
        // fixed names. Hidden files are listed as well.
        const QStringList names = QDir(temporary).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : names) {
            if (name.startsWith(QLatin1String("oml")))
                C_KVDataInfoFile::DeleteDataInfoFile(temporary + name);
        }
    }
    if (m_cleanOe) {
        C_KVDataInfoFile::DeleteDataInfoFile(temporary + QStringLiteral("oeml"));
        C_KVDataInfoFile::DeleteDataInfoFile(temporary + QStringLiteral("oefl"));
    }
    if (m_cleanWm) {
        C_KVDataInfoFile::DeleteDataInfoFile(temporary + QStringLiteral("wmml"));
        C_KVDataInfoFile::DeleteDataInfoFile(temporary + QStringLiteral("wmfl"));
    }
    // Lowering the flags makes a further call do nothing until another restore raises one.
    m_cleanThunderbird = m_cleanOml = m_cleanOe = m_cleanWm = false;
}

void C_KVActionRestore::SendProgress(uint64_t downloaded, uint64_t whole)
{
    C_KVCommand progress(CMD_TOOL_RESTORE_PROGRESS);
    {
        // The lock covers only the reading of the counters. The command is sent after it is
        // released, so a receiver that calls back into this action does not find the mutex held.
        QMutexLocker locker(&m_countersMutex);
        const int i = m_currentIndex;
        if (i < 0 || i >= m_bytesRestored.size())
            return;
        progress.AddParam(static_cast<int32_t>(m_currentID));
        // Records already finished, plus the share of the current one worked out from the download
        // so far. RestoreSelection() adds a record's full size only after its command has
        // returned.
        progress.AddParam(m_bytesRestored.at(i) + C_KVDataUtils::UserShare(downloaded, whole, m_currentSize));
        progress.AddParam(m_bytesToRestore.at(i));
        progress.AddParam(m_itemsRestored.at(i));
        progress.AddParam(m_itemsToRestore.at(i));
    }
    SendOnSwitch(progress);
}

void C_KVActionRestore::RegisterProgress()
{
    if (m_progressRegistered)
        return;
    C_KVAppCenter* centre = GetAppCenter();
    if (I_KVCommandSwitch* bus = centre ? centre->GetCmdSwitch() : nullptr) {
        // Action() has normally added this action to the switch already; only the extra command ID
        // is then needed.
        if (!m_onSwitch) {
            bus->AddReceive(this, KVSWITCH_PRIORITY_NORMAL);
            m_onSwitch = true;
        }
        bus->RegisterCommandID(CMD_TOOL_DOWNLOAD_PROGRESS, this);
    }
    // Set even when there was no switch, so later calls return at once.
    m_progressRegistered = true;
}

bool C_KVActionRestore::Request(
    C_KVCommand& request, uint32_t replyID, unsigned long long timeout, std::unique_ptr<I_KVCommand>& reply)
{
    C_KVCommandSynchrone waiter;
    I_KVCommand* answer = nullptr;
    const bool answered = waiter.Send(&request, replyID, answer, timeout);
    // Ownership is taken before the result is looked at, so an answer handed over by a failed wait
    // is freed too. On false the caller always finds reply empty.
    reply.reset(answer);
    if (!answered)
        reply.reset();
    return answered && reply;
}

bool C_KVActionRestore::Ask(uint32_t question)
{
    C_KVCommand request(question);
    std::unique_ptr<I_KVCommand> reply;
    bool stop = false;
    // The reply's ID must be the question's ID plus one, so the two constants have to stay
    // neighbours. True means stop; a missing or unreadable answer counts as permission to go on.
    return Request(request, question + 1, C_KVCommandSynchrone::kNoTimeout, reply) && reply->GetParam(0, &stop) && stop;
}

bool C_KVActionRestore::IsVaultEmpty(long vaultID)
{
    C_KVCommand request(CMD_TOOL_ASK_VAULT_ISEMPTY);
    request.AddParam(static_cast<int32_t>(vaultID));
    std::unique_ptr<I_KVCommand> reply;
    // Starts as a failure, so only a reply that carries 0 lets the second parameter count. A
    // timeout, an error or a missing value all mean "not empty", and TestLocalMachine() then
    // checks the vault's application as if there were data to restore.
    uint16_t result = 1;
    bool empty = false;
    return Request(request, CMD_TOOL_RET_VAULT_ISEMPTY, kIsEmptyTimeoutMs, reply) && reply->GetParam(0, &result)
        && result == 0 && reply->GetParam(1, &empty) && empty;
}

bool C_KVActionRestore::MailerIdentification()
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    // Without a centre or options the identification is off, and no question about mail programs
    // is asked.
    return options && options->GetBool(QStringLiteral("RESTORATION_MAILER_IDENTIFICATION"));
}

bool C_KVActionRestore::MailerInstalled(const QString& name)
{
    // The match is exact, so the names in TestApplicationExist() must be spelled as MailClients()
    // spells them.
    return C_KVRestoreApplications::MailClients().contains(name);
}

bool C_KVActionRestore::TestLocalMachine()
{
    C_KVBackupSelection* selection = GetBackupSelection();
    const std::shared_ptr<C_KVMultiSelection> multi
        = selection ? selection->GetMultiSelection(KVSELECTMODE_RESTORE) : nullptr;
    if (!multi)
        return false;
    // Vaults selected from their root are kept apart from those selected in part, because a whole
    // vault may turn out to hold nothing.
    QList<long> whole;
    QList<long> partial;
    for (int i = 0; i < multi->Count(); ++i) {
        I_KVDataInfoSelection* member = multi->GetSelection(i);
        if (!member)
            continue;
        for (const I_KVDataInfo* record : member->GetRootSelectedList()) {
            QList<long>& list = C_KVDataUtils::IsRoot(record) ? whole : partial;
            if (!list.contains(record->GetVaultID()))
                list.append(record->GetVaultID());
        }
    }
    // A vault in both lists needs no emptiness request. With whole {5, 6} and partial {6, 7}, only
    // 5 is asked about; if it holds something, partial becomes {6, 7, 5}, otherwise 5 is left out.
    for (long id : partial)
        whole.removeAll(id);
    for (long id : whole) {
        if (!IsVaultEmpty(id) && !partial.contains(id))
            partial.append(id);
    }
    // The checks concern the applications written to, hence the counterparts and not the vaults
    // read from.
    QList<long> targets;
    for (long id : partial)
        targets.append(selection->GetVaultCorrespondence(id));

    m_missingMailers.clear();
    m_thunderbirdAsked = false;
    const bool identification = MailerIdentification();
    for (long target : targets) {
        // The result is not needed here: missing programs gather in m_missingMailers for one
        // question after the loop. A refusal to go on from TestCloseApplication() ends the whole
        // check before that question.
        if (identification)
            TestApplicationExist(target);
        if (!TestCloseApplication(target))
            return false;
    }
    if (identification && !m_missingMailers.isEmpty()) {
        C_KVCommand request(CMD_TOOL_ASK_FOR_MAILER_RESTORATION);
        for (const QString& name : m_missingMailers)
            request.AddParam(name);
        std::unique_ptr<I_KVCommand> reply;
        // Only an explicit false from the user stops the restore; when the question gets no reply,
        // the error is reported and the restore goes on.
        if (!Request(request, CMD_TOOL_RET_FOR_MAILER_RESTORATION, C_KVCommandSynchrone::kNoTimeout, reply)) {
            RestoreError(
                QStringLiteral("C_KVActionRestore::restore_DataInfo() CMD_TOOL_ASK_FOR_MAILER_RESTORATION send error"));
        } else {
            bool goOn = true;
            if (reply->GetParam(0, &goOn) && !goOn)
                return false;
        }
    }
    return true;
}

bool C_KVActionRestore::TestApplicationExist(long target)
{
    QString name;
    // Two vault IDs lead to each name. A target outside the list depends on no mail program and
    // passes.
    switch (target) {
    case 101100:
    case 110100:
        name = QStringLiteral("Outlook Express");
        break;
    case 101200:
    case 110200:
        name = QStringLiteral("Mozilla Thunderbird");
        break;
    case 101300:
    case 110300:
        name = QStringLiteral("Microsoft Outlook");
        break;
    case 101500:
    case 110400:
        name = QStringLiteral("Windows Mail");
        break;
    case 101600:
    case 110500:
        name = QStringLiteral("Mac Mail");
        break;
    default:
        return true;
    }
    if (MailerInstalled(name))
        return true;
    // 101200 and 110200 both stand for the same program, which must appear only once in the
    // question.
    if (!m_missingMailers.contains(name))
        m_missingMailers.append(name);
    return false;
}

bool C_KVActionRestore::TestCloseApplication(long target)
{
    // True lets the restore go on. The conditions run from left to right, so the user is asked
    // only when the program is open; if Ask() then returns true, the result is false and
    // restore_start() cancels the run.
    switch (target) {
    case 100007:
    case 100013:
        return !(m_folder.isEmpty() && C_KVRestoreApplications::IsFirefoxOpened() && Ask(CMD_TOOL_ASK_CLOSE_FIREFOX));
    case 100008:
        return !(m_folder.isEmpty() && C_KVRestoreApplications::IsSafariOpened() && Ask(CMD_TOOL_ASK_CLOSE_SAFARI));
    case 100009:
        return !(m_folder.isEmpty() && C_KVRestoreApplications::IsChromeOpened() && Ask(CMD_TOOL_ASK_CLOSE_CHROME));
    case 101600:
        // m_folder is not consulted: with m_toOrigin set, mail goes to its own vault even when a
        // folder was chosen.
        return !(C_KVRestoreApplications::IsMacMailOpened() && Ask(CMD_TOOL_ASK_CLOSE_MAIL));
    case 110200:
        if (!MailerIdentification())
            return true;
        if (!m_thunderbirdAsked && C_KVRestoreApplications::IsThunderBirdOpened()
            && Ask(CMD_TOOL_ASK_MAILER_IDENTIFICATION))
            return false;
        // Set whether or not the program was open, so one passed check serves the rest of the
        // targets. TestLocalMachine() clears it before its loop.
        m_thunderbirdAsked = true;
        return true;
    default:
        return true;
    }
}
