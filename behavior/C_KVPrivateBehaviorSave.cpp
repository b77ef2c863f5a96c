/*
 * Reports a backup's course to the interface and lets single items be backed up at once.
 * ReceiveCommand turns the bus commands into signals and tracks the running, paused and uploading
 * state, which the request methods leave untouched. The current item is remembered from its start
 * command, because progress reports carry only byte counts. A request for particular items changes
 * the manual file selection first and then starts a backup, or waits for the upload in hand to
 * finish.
 */
#include "behavior/C_KVPrivateBehaviorSave.h"

#include "behavior/KVBehaviorBus.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "data/C_KVDataUtils.h"
#include "data/I_KVDataInfo.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "selection/C_KVDataInfoSelection.h"

#include <QMetaType>

namespace {

// Items of these roots are shown by their path alone.
bool ShownWithoutCaption(int32_t vault)
{
    return vault == 100000 || vault == 19000 || vault == 10000;
}

void SendSimple(uint32_t id)
{
    C_KVCommand command(id);
    kvbehavior::Send(command);
}

} // namespace

// The attached identifiers match the cases of ReceiveCommand and have to be kept in step with
// them.
C_KVPrivateBehaviorSave::C_KVPrivateBehaviorSave()
{
    kvbehavior::Attach(this,
        { CMD_TOOL_PAUSE_ALL, CMD_TOOL_RESUME_ALL, CMD_TOOL_BACKUP_STARTED, CMD_TOOL_BACKUP_ENDED,
            CMD_TOOL_ADD_DATA_TO_UPLOAD, CMD_TOOL_UPLOAD_PROGRESS, CMD_TOOL_RET_BACKUP_FILE, CMD_TOOL_BACKUP_FILE_START,
            CMD_TOOL_BACKUP_ITEM_NOW });
    qRegisterMetaType<e_KVRoot>("e_KVRoot");
    qRegisterMetaType<e_KVRestoreDataResult>("e_KVRestoreDataResult");
}

C_KVPrivateBehaviorSave::~C_KVPrivateBehaviorSave()
{
    kvbehavior::Detach(this);
}

// Only asks for a backup; BackupStarted is emitted when CMD_TOOL_BACKUP_STARTED arrives.
void C_KVPrivateBehaviorSave::Start()
{
    C_KVCommand now(CMD_TOOL_BACKUP_NOW);
    now.AddParam(false);
    kvbehavior::Send(now);
}

// The paused flag changes in ReceiveCommand when this command comes round, not here.
void C_KVPrivateBehaviorSave::Pause()
{
    SendSimple(CMD_TOOL_PAUSE_ALL);
}

void C_KVPrivateBehaviorSave::Resume()
{
    SendSimple(CMD_TOOL_RESUME_ALL);
}

void C_KVPrivateBehaviorSave::Cancel()
{
    SendSimple(CMD_TOOL_CANCEL_BACKUP);
}

bool C_KVPrivateBehaviorSave::ShowProgress()
{
    // One report every kProgressEveryMs, whichever item it is about: small files follow each other
    // faster than that, and each report shown waits in the window's queue of every receiver.
    return kvbehavior::TakeTurnEvery(m_progressShownMs, kProgressEveryMs);
}

bool C_KVPrivateBehaviorSave::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_BACKUP_STARTED:
        if (!m_running.exchange(true)) {
            emit BackupStarted();
            // A pause may have been set before this backup began. It is told again after
            // BackupStarted, so the interface doesn't show a paused backup as running.
            if (m_paused)
                emit BackupPaused();
        }
        break;
    case CMD_TOOL_BACKUP_ENDED:
        if (m_running.exchange(false))
            emit BackupEnded();
        break;
    case CMD_TOOL_PAUSE_ALL:
        // Recorded even when no backup runs, so that the next start can report it.
        m_paused = true;
        emit BackupPaused();
        break;
    case CMD_TOOL_RESUME_ALL:
        if (m_paused.exchange(false))
            emit BackupResumed();
        break;
    case CMD_TOOL_BACKUP_FILE_START: {
        uint64_t item = 0;
        if (command->GetParam(0, &item)) {
            // Set before the signals, so that progress can be matched to the item from here on.
            m_currentUpload = item;
            bool changed = false;
            // The flag is optional: without it the item is reported by StartUpload alone.
            if (command->GetParam(1, &changed) && changed)
                emit StartUpdateUpload(item);
            emit StartUpload(item);
            m_uploading = true;
        }
        break;
    }
    case CMD_TOOL_UPLOAD_PROGRESS: {
        uint64_t sent = 0;
        uint64_t all = 0;
        const uint64_t current = m_currentUpload;
        // ShowProgress comes last because asking it uses up the turn; a report with no current
        // item or with unreadable values must not take the place of a good one.
        if (current != kNoUpload && command->GetParam(0, &sent) && command->GetParam(1, &all) && ShowProgress())
            emit ProgressUpload(current, sent, all);
        break;
    }
    case CMD_TOOL_RET_BACKUP_FILE: {
        uint64_t item = 0;
        bool success = false;
        uint64_t size = 0;
        if (command->GetParam(0, &item) && command->GetParam(1, &success) && command->GetParam(2, &size)) {
            emit EndUpload(item, success, size);
            m_uploading = false;
            m_currentUpload = kNoUpload;
        }
        // Starts the backup that OnBackupItemNow put off. The flag is cleared in the same step, so
        // three requests during one upload lead to one command.
        if (m_backupNowPending.exchange(false))
            SendSimple(CMD_TOOL_BACKUP_NOW);
        break;
    }
    case CMD_TOOL_ADD_DATA_TO_UPLOAD:
        OnDataToUpload(*command);
        break;
    case CMD_TOOL_BACKUP_ITEM_NOW:
        OnBackupItemNow(*command);
        break;
    default:
        break;
    }
    return true;
}

// Items come in groups of four parameters: 0 to 3 for the first, 4 to 7 for the second. The first
// incomplete group ends the loop.
void C_KVPrivateBehaviorSave::OnDataToUpload(const I_KVCommand& command)
{
    for (unsigned first = 0;; first += 4) {
        uint64_t item = 0;
        QString name;
        int32_t vault = 0;
        uint64_t size = 0;
        if (!command.GetParam(first, &item) || !command.GetParam(first + 1, &name)
            || !command.GetParam(first + 2, &vault) || !command.GetParam(first + 3, &size))
            return;
        if (!ShownWithoutCaption(vault))
            name = C_KVDataUtils::GetDisplayVaultName(uint32_t(vault)) + name;
        emit AddDataToUpload(item, e_KVRoot(vault), name, size);
    }
}

void C_KVPrivateBehaviorSave::OnBackupItemNow(const I_KVCommand& command)
{
    C_KVBackupSelection* backup = GetBackupSelection();
    C_KVAppCenter* centre = GetAppCenter();
    if (!backup || !centre)
        return;
    const QString key = C_KVBackupSelection::GetConfKeyForMode(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    KVSelectionPtr manual = backup->GetSelectionManual(KVSELECTMODE_BACKUP, KVCATEGORY_FILES);
    // When files weren't selected manually, old manual entries are cleared before the mode is
    // switched, otherwise they would become active along with the requested items.
    if (KVStrToInt(centre->GetConf(key)) != KVSELECT_MANUAL) {
        if (manual)
            manual->Clear();
        centre->SetConf(key, QStringLiteral("2"), KVCONF_LOCAL);
        centre->SaveConf(false);
    }
    for (unsigned index = 0;; ++index) {
        // Ends at the first parameter that gives no record; records after it are not looked at.
        std::unique_ptr<I_KVDataInfo> record = kvbehavior::RecordParam<I_KVDataInfo>(command, index);
        if (!record)
            break;
        if (manual)
            manual->AddDataInfo(record.get(), KVSELECTION_INCLUDE);
        // Gets its own clone, since the record read here is destroyed at the end of each pass.
        backup->AddBackupNowData(record->Clone());
    }
    // Saved before the update and the backup are announced, so that both come after the new
    // selection is in place.
    backup->Save();

    C_KVCommand updated(CMD_TOOL_SELECTION_UPDATED);
    updated.AddParam(uint16_t(KVSELECTMODE_BACKUP));
    updated.AddParam(uint16_t(KVCATEGORY_FILES));
    kvbehavior::Send(updated);
    // During an upload the request is only noted, and the next CMD_TOOL_RET_BACKUP_FILE sends it.
    if (m_uploading)
        m_backupNowPending = true;
    else
        SendSimple(CMD_TOOL_BACKUP_NOW);
}

void C_KVPrivateBehaviorSave::UIConnected() { }
