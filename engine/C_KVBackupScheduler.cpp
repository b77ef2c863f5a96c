/*
 * Steers the backup cycle by ruling on commands as they pass through the generic scheduler.
 * InstallRules() tells which action follows, excludes or deletes which, RegisterToSwitch() signs
 * up for the listed commands, and Run() starts the first one, so the rules must be in place before
 * it. Preprocess() then appends parameters taken from the settings or from what earlier commands
 * left behind, answers questions through Send(), or returns false to hold a command back. The
 * login and start-up flags, the next wait and the clean-up request are the state that links one
 * command to a later one.
 */
#include "engine/C_KVBackupScheduler.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/C_KVBackupStrategy.h"
#include "data/C_KVVaultToRestore.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"

#include <QCoreApplication>

namespace {

constexpr unsigned long kSchedulerTag = 16392;

// A restore resumed at start-up, or asked for by the user, waits a little longer before the next run.
constexpr uint32_t kWaitAfterRestore = 5;
constexpr uint32_t kWaitAfterBackupNow = 1;
// The one login error code after which OnLoginError() leaves the stored login in place.
constexpr uint16_t kKeepLoginCode = 17;

// Without an application centre the write is dropped silently; GetConf() gives an empty string in
// the same case.
void SetConf(const char* key, const QString& value, e_KVConfType kind)
{
    if (C_KVAppCenter* centre = GetAppCenter())
        centre->SetConf(QLatin1String(key), value, kind);
}

QString GetConf(const char* key)
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(QLatin1String(key)) : QString();
}

} // namespace

// RegisterToSwitch() walks this table, so a command that gets a case in Preprocess() needs an
// entry here as well.
const uint32_t C_KVBackupScheduler::kCommands[] = {
    CMD_ACTION_UPDATE,
    CMD_ACTION_BACKUP_INIT,
    CMD_ACTION_BACKUP,
    CMD_ACTION_PURGE,
    CMD_ACTION_SCAN_TO_PRIORITY,
    CMD_ACTION_MULTI_BACKUP,
    CMD_ACTION_WAIT_FOR_BACKUP,
    CMD_ACTION_RESTORE,
    CMD_ACTION_CALCULATE,
    CMD_ACTION_COMPARE,
    CMD_ACTION_SMART_SCAN,
    CMD_ACTION_PURGE_CLEANUP,
    CMD_ACTION_BUILD_CACHE,
    CMD_ACTION_SELECTION_CALCULATE,
    CMD_TOOL_BACKUP_INIT_END,
    CMD_TOOL_BACKUP_NOW,
    CMD_TOOL_SCHEDULE_NEXT,
    CMD_TOOL_START_LOGIN_ERROR,
    CMD_TOOL_ASK_OVERLAY_INFO,
    CMD_TOOL_ASK_OVERLAY_TEXTS,
    CMD_TOOL_ASK_VAULT_TO_RESTORE,
};
const int C_KVBackupScheduler::kCommandCount = int(sizeof(kCommands) / sizeof(kCommands[0]));

// Shutdown is tested first, so that a late caller gets null instead of a fresh instance; callers
// must test the result. The cast is unchecked, so what m_this holds must be a C_KVBackupScheduler.
C_KVBackupScheduler* C_KVBackupScheduler::GetKVScheduler()
{
    if (m_shuting.load())
        return nullptr;
    C_KVScheduler* existing = m_this.load();
    if (existing)
        return static_cast<C_KVBackupScheduler*>(existing);
    C_KVAppCenter* centre = GetAppCenter();
    // Without an application centre the scheduler is built with a null switch; RegisterToSwitch()
    // and Send() test for one and then do nothing.
    auto* created = new C_KVBackupScheduler(centre ? centre->GetCmdSwitch() : nullptr);
    m_this.store(created);
    return created;
}

C_KVBackupScheduler::C_KVBackupScheduler(I_KVCommandSwitch* commandSwitch)
    : C_KVScheduler(commandSwitch)
{
}

C_KVBackupScheduler::~C_KVBackupScheduler() = default;

// A missing centre or missing options count as false, which makes the update the first action.
bool C_KVBackupScheduler::ManualUpgrade() const
{
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options && options->GetBool(QStringLiteral("MANUAL_UPGRADE"));
}

void C_KVBackupScheduler::InstallRules()
{
    const bool manual = ManualUpgrade();
    // The rule starts from the command that Run() issues: BACKUP_INIT then UPDATE with a manual
    // upgrade, UPDATE then BACKUP_INIT without. Change both places together, or the second
    // start-up action is no longer chained to the first.
    if (manual)
        AddCmdAfter(CMD_ACTION_BACKUP_INIT, CMD_ACTION_UPDATE);
    else
        AddCmdAfter(CMD_ACTION_UPDATE, CMD_ACTION_BACKUP_INIT);
    AddCmdExclusion(CMD_ACTION_UPDATE, CMD_ACTION_RESTORE);
    AddCmdAfter(CMD_ACTION_UPDATE, CMD_ACTION_LOG_RAM);
    AddCmdAfter(CMD_ACTION_CALCULATE, CMD_ACTION_WAIT_FOR_BACKUP);
    AddCmdExclusion(CMD_ACTION_CALCULATE, CMD_ACTION_CALCULATE);
    AddCmdExclusion(CMD_ACTION_CALCULATE, CMD_ACTION_PURGE);
    AddCmdExclusion(CMD_ACTION_CALCULATE, CMD_ACTION_PURGE_CLEANUP);
    AddCmdDelete(CMD_TOOL_BACKUP_NOW, CMD_ACTION_MULTI_BACKUP);
    AddCmdDelete(CMD_TOOL_BACKUP_NOW, CMD_ACTION_PURGE);
    AddCmdDelete(CMD_TOOL_BACKUP_NOW, CMD_ACTION_COMPARE);
    AddCmdDelete(CMD_TOOL_BACKUP_NOW, CMD_ACTION_BACKUP);
    AddCmdDelete(CMD_TOOL_BACKUP_NOW, CMD_ACTION_WAIT_FOR_BACKUP);
    AddCmdDelete(CMD_ACTION_SELECTION_CALCULATE, CMD_ACTION_SELECTION_CALCULATE);
    AddCmdExclusion(CMD_ACTION_MULTI_BACKUP, CMD_ACTION_CALCULATE);
    AddCmdExclusion(CMD_ACTION_MULTI_BACKUP, CMD_ACTION_MULTI_BACKUP);
    AddCmdExclusion(CMD_ACTION_MULTI_BACKUP, CMD_ACTION_RESTORE);
    AddCmdDelete(CMD_ACTION_MULTI_BACKUP, CMD_ACTION_WAIT_FOR_BACKUP);
    // Together with the later rule that puts MULTI_BACKUP after WAIT_FOR_BACKUP, this closes the
    // loop of the cycle: run, wait, run again. CALCULATE joins the loop at the wait.
    AddCmdAfter(CMD_ACTION_MULTI_BACKUP, CMD_ACTION_WAIT_FOR_BACKUP);
    AddCmdExclusion(CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_RESTORE);
    AddCmdExclusion(CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_CALCULATE);
    if (!manual)
        AddCmdExclusion(CMD_ACTION_MULTI_BACKUP, CMD_ACTION_UPDATE);
    AddCmdDelete(CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_WAIT_FOR_BACKUP);
    AddCmdDelete(CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_LOG_RAM);
    AddCmdAfter(CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_MULTI_BACKUP);
    AddCmdAfter(CMD_ACTION_WAIT_FOR_BACKUP, CMD_ACTION_LOG_RAM);
    AddCmdDelete(CMD_ACTION_PURGE, CMD_ACTION_PURGE);
    AddCmdDelete(CMD_ACTION_PURGE, CMD_ACTION_CALCULATE);
    AddCmdExclusion(CMD_ACTION_PURGE, CMD_ACTION_PURGE_CLEANUP);
    AddCmdDelete(CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_CALCULATE);
    AddCmdDelete(CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_PURGE);
    AddCmdDelete(CMD_ACTION_PURGE_CLEANUP, CMD_ACTION_WAIT_FOR_BACKUP);
    AddCmdExclusion(CMD_ACTION_RESTORE, CMD_ACTION_RESTORE);
    AddCmdDelete(CMD_ACTION_RESTORE, CMD_ACTION_CALCULATE);
    AddCmdDelete(CMD_ACTION_RESTORE, CMD_ACTION_WAIT_FOR_BACKUP);
    AddCmdDelete(CMD_ACTION_RESTORE, CMD_ACTION_MULTI_BACKUP);
    AddCmdDelete(CMD_ACTION_RESTORE, CMD_ACTION_PURGE);
    AddCmdDelete(CMD_ACTION_RESTORE, CMD_ACTION_COMPARE);
    AddCmdDelete(CMD_ACTION_RESTORE, CMD_ACTION_BACKUP);
    // A restore re-enters the cycle through CALCULATE, then WAIT_FOR_BACKUP, then MULTI_BACKUP.
    AddCmdAfter(CMD_ACTION_RESTORE, CMD_ACTION_CALCULATE);
    AddCmdExclusion(CMD_ACTION_LOG_RAM, CMD_ACTION_WAIT_FOR_BACKUP);
}

void C_KVBackupScheduler::RegisterToSwitch()
{
    I_KVCommandSwitch* commandSwitch = GetSwitch();
    if (!commandSwitch)
        return;
    for (uint32_t id : kCommands)
        commandSwitch->RegisterCommandID(id, static_cast<I_KVCommandReceive*>(this));
}

void C_KVBackupScheduler::Run()
{
    C_KVScheduler::Run();
    // The choice must match the branch taken in InstallRules(), which reads the same option.
    ProcessCommand(new C_KVCommand(ManualUpgrade() ? CMD_ACTION_BACKUP_INIT : CMD_ACTION_UPDATE));
}

// The callers here pass commands that live on their own stack, so the pointer is good only until
// SendCommand() returns.
void C_KVBackupScheduler::Send(I_KVCommand& command)
{
    if (I_KVCommandSwitch* commandSwitch = GetSwitch())
        commandSwitch->SendCommand(&command);
}

// False holds the command back. Besides a null command, that happens to a backup run while signed
// out or starting up, and to a login error, which is dealt with completely here.
bool C_KVBackupScheduler::Preprocess(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_ACTION_BACKUP:
        // Parameters are read by index, so the order is part of the contract: true, the encryption
        // mode as 16 bits, then the "unlimited" flag.
        command->AddParam(true);
        command->AddParam(static_cast<uint16_t>(StringToCrypto(GetConf("send_crypted"))));
        command->AddParam(StrToBool(GetConf("unlimited")));
        return true;
    case CMD_ACTION_RESTORE:
        // Picked up by the next WAIT_FOR_BACKUP, which the rules place after the CALCULATE that
        // follows a restore. A BACKUP_NOW arriving in between replaces the 5 with 1: the last
        // writer wins.
        m_nextWait = kWaitAfterRestore;
        SetConf("last_scan_end", QString(), KVCONF_LOCAL);
        return true;
    case CMD_TOOL_BACKUP_INIT_END: {
        // Only a start-up that ended with a session counts as signed in: a refused sign-in, or one
        // still waiting for the network, must not let backup runs start.
        bool signedIn = false;
        command->GetParam(0, &signedIn);
        // After a login error m_loggedIn is false, so clearing this flag first does not open the
        // gate for backup runs; the next line does, and only with a session.
        m_startupPending = false;
        m_loggedIn = signedIn;
        return true;
    }
    case CMD_TOOL_BACKUP_NOW: {
        m_nextWait = kWaitAfterBackupNow;
        SetConf("last_scan_end", QString(), KVCONF_LOCAL);
        bool cleanUp = false;
        // Without a second parameter, a clean-up already asked for stays pending.
        if (command->GetParam(1, &cleanUp))
            m_cleanUp = cleanUp;
        return true;
    }
    case CMD_ACTION_WAIT_FOR_BACKUP:
        // The wait is used once. At start m_nextWait is 1, so the first wait command gets a 1; the
        // next one gets no parameter unless a restore, BACKUP_NOW or SCHEDULE_NEXT has set a new
        // value.
        if (m_nextWait != 0) {
            command->AddParam(m_nextWait);
            m_nextWait = 0;
        }
        return true;
    case CMD_ACTION_MULTI_BACKUP:
        command->AddParam(m_cleanUp);
        m_cleanUp = false;
        // Both flags are needed: a login error clears the first and sets the second, and only the
        // end of a new start-up action reverses that.
        return m_loggedIn && !m_startupPending;
    case CMD_TOOL_SCHEDULE_NEXT: {
        uint32_t seconds = 0;
        // A value of 0 makes the next wait command go out without a parameter; a command without a
        // value leaves the earlier wait in force.
        if (command->GetParam(0, &seconds))
            m_nextWait = seconds;
        return true;
    }
    case CMD_TOOL_START_LOGIN_ERROR:
        return OnLoginError(command);
    case CMD_TOOL_ASK_OVERLAY_INFO:
        AnswerOverlayInfo();
        return true;
    case CMD_TOOL_ASK_OVERLAY_TEXTS:
        AnswerOverlayText(command);
        return true;
    case CMD_TOOL_ASK_VAULT_TO_RESTORE:
        AnswerVaultToRestore();
        return true;
    default:
        return true;
    }
}

// Stops the running work, then drops the session once. A missing or zero code is no error and
// changes nothing.
bool C_KVBackupScheduler::OnLoginError(I_KVCommand* command)
{
    uint16_t code = 0;
    if (!command->GetParam(0, &code) || code == 0)
        return false;
    C_KVCommand cancelBackup(CMD_TOOL_CANCEL_BACKUP);
    Send(cancelBackup);
    // The calculation is stopped by sending its own command marked as cancelled, unlike the
    // backup, which has a separate cancel command.
    C_KVCommand cancelCalculate(CMD_ACTION_CALCULATE);
    cancelCalculate.AddParam(false);
    cancelCalculate.SetCancel(0);
    Send(cancelCalculate);
    // While start-up is pending, the work is cancelled but the login stays as it is. This also
    // covers a second error after the first, which would otherwise clear the settings and log
    // again.
    if (m_startupPending)
        return false;
    m_loggedIn = false;
    m_startupPending = true;
    if (code != kKeepLoginCode) {
        SetConf("LoginInfo", QString(), KVCONF_KEEP);
        SetConf("CalculateDone", QStringLiteral("0"), KVCONF_KEEP);
        if (C_KVAppCenter* centre = GetAppCenter())
            centre->SaveConf(false);
    }
    KVReport(QStringLiteral(" C_KVBackupScheduler::Preprocess() > login error ") + QString::number(code),
        KVREPORT_PRIMARY, kSchedulerTag, 1);
    return false;
}

void C_KVBackupScheduler::AnswerOverlayInfo()
{
    C_KVCommand answer(CMD_TOOL_RET_OVERLAY_INFO);
    C_KVBackupSelection* selection = GetBackupSelection();
    std::shared_ptr<C_KVBackupStrategy> strategy = selection ? selection->GetStrategyToBackup() : nullptr;
    if (m_loggedIn && strategy)
        C_KVBackupSelection::AddOverlayInfo(answer, *strategy);
    // Sent even when signed out or without a strategy: the asker then gets an answer without
    // parameters.
    Send(answer);
}

void C_KVBackupScheduler::AnswerOverlayText(I_KVCommand* command)
{
    QString key;
    if (command->GetNbParam() != 1 || !command->GetParam(0, &key))
        return;
    QString text = QCoreApplication::translate("KVOverlay", key.toUtf8().constData());
    // No translation gives the key back: the text stored for the overlay stands in when there is one.
    if (text.isEmpty() || text == key) {
        C_KVAppCenter* centre = GetAppCenter();
        const QString stored = centre ? centre->GetConf(QStringLiteral("IDTS_") + key) : QString();
        // With neither a translation nor a stored text, the key itself is the answer: for a key
        // "ABC", the setting "IDTS_ABC" is looked up, and if it is empty "ABC" goes back.
        if (!stored.isEmpty() || text.isEmpty())
            text = stored;
    }
    C_KVCommand answer(CMD_TOOL_RET_OVERLAY_TEXT);
    // The key goes back with the text, so that the asker can match the answer to its question.
    answer.AddParam(key);
    answer.AddParam(text);
    Send(answer);
}

void C_KVBackupScheduler::AnswerVaultToRestore()
{
    C_KVCommand answer(CMD_TOOL_RET_VAULT_TO_RESTORE);
    C_KVBackupSelection* selection = GetBackupSelection();
    if (const C_KVVaultToRestore* table = selection ? selection->GetVaultToRestore() : nullptr)
        answer.AddParam(table->Serialize());
    // An answer goes out without a table too, then with no parameter.
    Send(answer);
}
