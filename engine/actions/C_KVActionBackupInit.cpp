/*
 * Brings the engine from a start, or from a command that carries a login, to a signed-in state,
 * then hands over to an interrupted restore or to a calculation. The login comes from the
 * command's parameters or, when it has none, from the stored settings, which may instead show that
 * an installation is still needed. The sign-in is repeated with growing pauses until the service
 * accepts, refuses or the action is cancelled; the login is stored and the follow-up commands
 * leave only after it succeeds. m_login and m_mode carry the state between these steps, and
 * KVINIT_FOR_UPDATE skips both the sign-in and the hand-over.
 */
#include "engine/actions/C_KVActionBackupInit.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSynchrone.h"
#include "core/command/I_KVCommandSwitch.h"
#include "core/command/I_KVScheduler.h"
#include "data/C_KVDataLoginInfo.h"
#include "data/C_KVVaultToRestore.h"
#include "engine/C_KVBackupCore.h"
#include "engine/C_KVBackupMigrateConf.h"
#include "engine/C_KVStateLog.h"
#include "engine/I_KVBackupClientFactory.h"
#include "engine/I_KVBehaviorManager.h"
#include "engine/I_KVMigrateConf.h"
#include "engine/KVEngine.h"
#include "foundation/C_KVSerialize.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "vault/C_KVLSBackupCache.h"

#include <QThread>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;
constexpr unsigned long kSliceMs = 100;
constexpr unsigned long kResetPauseMs = 50;
constexpr unsigned long long kNoTimeout = ~0ULL;
// The wait doubles while it is at most this value: 512 still becomes 1024, and 1024 then stays.
constexpr unsigned kLongestDoubling = 899;

void Log(const QString& text)
{
    KVReport(text, KVREPORT_PRIMARY, kGeneralTag);
}

void Error(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

C_KVAppCenter* Centre()
{
    return GetAppCenter();
}

QString Conf(const char* key)
{
    C_KVAppCenter* centre = Centre();
    return centre ? centre->GetConf(QLatin1String(key)) : QString();
}

void SetConf(const char* key, const QString& value, e_KVConfType kind)
{
    if (C_KVAppCenter* centre = Centre())
        centre->SetConf(QLatin1String(key), value, kind);
}

// Without a centre or a command switch the command is dropped silently.
void SendOnSwitch(I_KVCommand& command)
{
    C_KVAppCenter* centre = Centre();
    if (I_KVCommandSwitch* commandSwitch = centre ? centre->GetCmdSwitch() : nullptr)
        commandSwitch->SendCommand(&command);
}

// A missing centre or checker counts as not connected, so SignIn waits instead of asking for a
// login.
bool Connected()
{
    C_KVAppCenter* centre = Centre();
    I_KVInternetCheckConnexion* checker = centre ? centre->GetInternetCheckConnexion() : nullptr;
    return checker && checker->GetCurrentStatus() == KVCHECK_CONNECTED;
}

QString CoreOptionText(const char* name)
{
    C_KVAppCenter* centre = Centre();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    return options ? options->GetString(QLatin1String(name)) : QString();
}

// Install mode 0, the account-creation wizard's deployment: an account holds one unnamed backup set.
bool OneUnnamedSetPerAccount()
{
    C_KVAppCenter* centre = Centre();
    return centre && centre->GetCoreOptionText(QStringLiteral("INSTALL_MODE")).trimmed() == QLatin1String("0");
}

// A login record from a setting's text; null when it holds none.
std::unique_ptr<C_KVDataLoginInfo> LoginFrom(const QString& text)
{
    if (text.isEmpty())
        return nullptr;
    QString copy = text;
    I_KVSerialize* object = nullptr;
    if (!C_KVSerialize::BuildOject(copy, &object))
        return nullptr;
    // Owned before the type is tested, so that a record of another type is deleted on the way out.
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* login = dynamic_cast<C_KVDataLoginInfo*>(object);
    if (!login)
        return nullptr;
    (void)owned.release(); // the caller owns the record now
    return std::unique_ptr<C_KVDataLoginInfo>(login);
}

} // namespace

C_KVActionBackupInit::C_KVActionBackupInit() = default;
C_KVActionBackupInit::~C_KVActionBackupInit() = default;

I_KVAction* C_KVActionBackupInit::Clone() const
{
    // The copy starts without login or mode; both are filled again when it runs.
    return new C_KVActionBackupInit;
}

QString C_KVActionBackupInit::GetActionName() const
{
    return QStringLiteral("C_KVActionBackupInit");
}

bool C_KVActionBackupInit::ReceiveCommand(I_KVCommand*)
{
    Log(QStringLiteral("\nInit ..."));
    return true;
}

// Sleeps in slices so that a cancelled action stops waiting after about 100 ms instead of a full
// second.
void C_KVActionBackupInit::SleepOneSecond()
{
    for (unsigned long slept = 0; slept < 1000 && !IsCancel(); slept += kSliceMs)
        QThread::msleep(kSliceMs);
}

void C_KVActionBackupInit::SleepBetweenResets()
{
    QThread::msleep(kResetPauseMs);
}

// Splits "policy|toOrigin|folder" at the first two bars only, so a folder may contain bars itself:
// "2|1|/a|b" gives policy 2, the flag text "1" and the folder "/a|b". A missing bar or an empty
// policy or flag returns false with the record untouched; an empty folder is accepted.
bool C_KVActionBackupInit::ParseRestoreStarted(const QString& value, s_Restore& restore)
{
    const int first = value.indexOf(QLatin1Char('|'));
    if (first <= 0)
        return false;
    const QString rest = value.mid(first + 1);
    const int second = rest.indexOf(QLatin1Char('|'));
    if (second <= 0)
        return false;
    restore.policy = static_cast<uint16_t>(KVStrToInt(value.left(first)));
    restore.toOrigin = StrToBool(rest.left(second));
    restore.folder = rest.mid(second + 1);
    return true;
}

// Reads the login from parameter 0 and the mode from parameter 1. False ends the action: every
// mode but KVINIT_FOR_UPDATE needs a login.
bool C_KVActionBackupInit::TakeCommand()
{
    // MustInstall takes "1" here as a reason to install again, so a new login clears it.
    SetConf("START_LOGIN_ERROR", QStringLiteral("0"), KVCONF_KEEP);
    I_KVSerialize* object = nullptr;
    if (m_command->GetParam(0, &object) && object) {
        // The object now belongs to this action: it is either kept as the login or deleted.
        if (auto* login = dynamic_cast<C_KVDataLoginInfo*>(object))
            m_login.reset(login);
        else
            delete object;
    }
    // A command that carries no mode counts as KVINIT_START.
    uint32_t mode = KVINIT_START;
    if (m_command->GetParam(1, &mode))
        m_mode = mode;
    if (m_mode != KVINIT_FOR_UPDATE && !m_login) {
        Error(QStringLiteral("C_KVActionBackupInit::Action() cannot get BackupInfo from command!"));
        return false;
    }
    Log(QStringLiteral("C_KVActionBackupInit::Action() mode : ") + QString::number(m_mode));
    if (m_mode != KVINIT_SIGNED_IN && m_mode != KVINIT_FOR_UPDATE)
        ResetCaches();
    return true;
}

// Drops the cached figures, then sends one reset command for each remote identifier in the
// selection's table. The pause follows each command and does not watch for cancelling, so 20
// identifiers take at least a second.
void C_KVActionBackupInit::ResetCaches()
{
    // The figures held are those of the set current before: another account's, or another set's.
    if (C_KVLSBackupCache* figures = C_KVLSBackupCache::GetCache())
        figures->Invalidate();
    C_KVBackupSelection* selection = GetBackupSelection();
    const C_KVVaultToRestore* table = selection ? selection->GetVaultToRestore() : nullptr;
    if (!table)
        return;
    for (long remote : table->RemoteIDs()) {
        C_KVCommand reset(CMD_TOOL_RESET_CACHE);
        reset.AddParam(static_cast<int32_t>(remote));
        SendOnSwitch(reset);
        SleepBetweenResets();
    }
}

void C_KVActionBackupInit::Action()
{
    // Set at each run, because TakeCommand changes it only when the command carries a mode.
    m_mode = KVINIT_START;
    if (!m_command)
        return;
    // Without parameters the login must come from the settings: MustInstall loads it into m_login,
    // and returns true once it has asked for an installation.
    if (m_command->GetNbParam() > 0) {
        if (!TakeCommand())
            return;
    } else if (MustInstall()) {
        return;
    }
    if (m_mode == KVINIT_SET_CHOSEN)
        SetConf("CalculateDone", QStringLiteral("1"), KVCONF_LOCAL);
    else if (m_mode == KVINIT_SET_UPDATED)
        SetConf("CalculateDone", QStringLiteral("0"), KVCONF_LOCAL);

    // For KVINIT_FOR_UPDATE m_login may be null, which is why the later uses of it are guarded by
    // the mode too.
    if (m_mode != KVINIT_FOR_UPDATE && SignIn() != KVSIGNIN_OK)
        return;
    if (C_KVStateLog* stateLog = GetStateLog())
        stateLog->SetConnexionNow();
    // Has to run before LoadConf and the request for the backup information below, while the
    // settings are still those the old version left.
    if (C_KVBackupMigrateConf::HasToMigrate()) {
        I_KVBackupClientFactory* factory = GetKVBackupFactory();
        if (std::unique_ptr<I_KVMigrateConf> migrator { factory ? factory->CreateConfMigrator() : nullptr })
            migrator->MigrateConfBeforeLoadingRemote();
    }
    if (m_mode != KVINIT_FOR_UPDATE) {
        // Stores the record as the service returned it, if it returned one. MustInstall reads it
        // at the next start as the sign of a completed sign-in.
        SetConf("LoginInfo", m_login->Serialize(), KVCONF_LOCAL);
        Send(CMD_TOOL_BACKUP_INIT_END, true);
    }
    if (C_KVAppCenter* centre = Centre())
        centre->LoadConf(false);
    // KVINIT_SET_CHOSEN is the one mode that does not ask for the backup information;
    // KVINIT_SET_UPDATED asks for it and schedules as well.
    if (m_mode == KVINIT_SET_CHOSEN)
        Send(CMD_TOOL_SCHEDULE_NEXT, uint32_t(1));
    else
        Send(CMD_TOOL_ASK_BACKUP_INFO);
    if (m_mode == KVINIT_SET_UPDATED)
        Send(CMD_TOOL_SCHEDULE_NEXT, uint32_t(600));
    if (m_mode != KVINIT_FOR_UPDATE)
        HandOver();
}

// An interrupted restore goes before the calculation. The command takes policy, folder, then flag,
// which is not the order of the stored text; a setting that is empty or does not parse leads to
// the calculation.
void C_KVActionBackupInit::HandOver()
{
    s_Restore restore;
    if (ParseRestoreStarted(Conf("RestoreStarted"), restore)) {
        C_KVCommand resume(CMD_ACTION_RESTORE);
        resume.AddParam(restore.policy);
        resume.AddParam(restore.folder);
        resume.AddParam(restore.toOrigin);
        SendOnSwitch(resume);
        return;
    }
    Send(CMD_ACTION_CALCULATE, false);
}

// Reason 1 means that no login is known; reason 3 that one is known but has no backup set, or that
// the last start ended in a login error.
void C_KVActionBackupInit::SendMustInstall(uint16_t reason)
{
    C_KVCommand command(CMD_TOOL_MUST_INSTALL);
    command.AddParam(reason);
    SendOnSwitch(command);
}

void C_KVActionBackupInit::NetworkStatus(uint16_t status)
{
    C_KVCommand command(CMD_TOOL_NETWORK_STATUS);
    command.AddParam(status);
    SendOnSwitch(command);
}

// Sends m_login, which must not be null, and blocks until the answer comes. True means that the
// code was read, not that the login was accepted; false means that there is no usable answer.
bool C_KVActionBackupInit::AskLogin(uint16_t& code)
{
    C_KVCommand ask(CMD_TOOL_ASK_LOGIN);
    ask.AddParam(static_cast<const I_KVSerialize*>(m_login.get()));
    C_KVCommandSynchrone synchrone;
    I_KVCommand* answer = nullptr;
    const bool answered = synchrone.SendForAll(&ask, CMD_TOOL_RET_LOGIN, answer, kNoTimeout);
    std::unique_ptr<I_KVCommand> owned(answer);
    if (!answered || !owned || owned->GetCommandID() != CMD_TOOL_RET_LOGIN || !owned->GetParam(0, &code)) {
        // A wait that ends because of cancelling is expected, so it is not logged as an error.
        if (!IsCancel())
            Error(QStringLiteral("C_KVActionBackupInit::Action() bad command return"));
        return false;
    }
    // The service's copy of the record (a new user identifier, the backup set's figures).
    I_KVSerialize* object = nullptr;
    // The record is replaced only on code 0; after another code the next attempt sends the same
    // one again.
    if (code == 0 && owned->GetParam(1, &object) && object) {
        if (auto* updated = dynamic_cast<C_KVDataLoginInfo*>(object))
            m_login.reset(updated);
        else
            delete object;
    }
    return true;
}

// Tries until code 0, a final refusal, an unusable answer or cancelling. The first attempt is
// immediate; after failures the attempts are about 2, 4, 8 and finally 1024 seconds apart, reached
// after ten of them.
C_KVActionBackupInit::e_SignIn C_KVActionBackupInit::SignIn()
{
    Log(QStringLiteral("C_KVActionBackupInit::SignIn() > login : ") + m_login->GetLogin());
    unsigned wait = 1;
    unsigned counter = 1;
    bool toldNoNetwork = false;
    while (!IsCancel()) {
        if (!Connected()) {
            // Sent at most once for each sign-in, and only at a start: the receiver learns that
            // there is no network while the loop goes on waiting for it.
            if (m_mode == KVINIT_START && !toldNoNetwork) {
                toldNoNetwork = true;
                Log(QStringLiteral(" C_KVActionInit::Action(): No Connect"));
                m_out->Init(CMD_TOOL_BACKUP_INIT_END);
                m_out->AddParam(false);
                m_out->AddParam(false);
                if (I_KVScheduler* scheduler = GetScheduler())
                    scheduler->SendCommand(m_out.get());
            }
            // Seconds spent offline do not advance the counter; the pause between attempts resumes
            // where it stood.
            SleepOneSecond();
            continue;
        }
        if (counter < wait) {
            ++counter;
            SleepOneSecond();
            continue;
        }
        uint16_t code = 0;
        if (!AskLogin(code))
            return KVSIGNIN_ENDED;
        if (code == 0)
            return KVSIGNIN_OK;
        // Tested before the codes: when the connection went down during the request, even a
        // refusal is not final and the login is tried again.
        if (!Connected()) {
            SleepOneSecond();
        } else if (code == 2 || code == 7 || code == 10 || code == 15) {
            NetworkStatus(KVCHECK_HTTP_ERROR);
            // Code 1 and the codes above 15 are final: the failure is announced and no further
            // attempt follows.
            SleepOneSecond();
        } else if (code == 1 || code > 15) {
            Log(QStringLiteral("C_KVActionBackupInit() > login error ") + QString::number(code));
            Send(CMD_TOOL_BACKUP_INIT_END, false);
            return KVSIGNIN_FAILED;
        } else {
            // Codes 3 to 6, 8, 9 and 11 to 14 end here, reported as no answer and tried again.
            NetworkStatus(KVCHECK_NO_ANSWER);
            SleepOneSecond();
        }
        // The count starts again after every attempt, so that the wait stays at its longest once it
        // has stopped doubling instead of falling back to an attempt every second.
        if (wait <= kLongestDoubling)
            wait *= 2;
        counter = 1;
    }
    return KVSIGNIN_ENDED;
}

// Decides from the settings alone whether the installation is complete. False leaves a usable
// login in m_login for SignIn; true means that the installation command has been sent and the
// action must end.
bool C_KVActionBackupInit::MustInstall()
{
    const bool loginError = Conf("START_LOGIN_ERROR") == QLatin1String("1");
    if (loginError)
        Log(QStringLiteral("C_KVActionBackupInit::MustInstall() return true because of a START_LOGIN_ERROR"));
    // "LoginInfo" is written by Action after a successful sign-in, so it alone counts as
    // committed. A login found only under "UserInfo" needs a named backup set to pass.
    std::unique_ptr<C_KVDataLoginInfo> login = LoginFrom(Conf("LoginInfo"));
    const bool committed = login != nullptr;
    if (!login)
        login = LoginFrom(Conf("UserInfo"));
    bool hasSet = login && login->GetBackupInfo() && !login->GetBackupInfo()->m_name.isEmpty();
    // An account of the account-creation wizard has one backup set, and it has no name: the login
    // stored once that set was signed in to is the finished installation, or every start would ask
    // for the wizard again.
    if (!hasSet && committed && OneUnnamedSetPerAccount())
        hasSet = true;
    if (login) {
        // The sign-on mode and domain are taken from the core options at every start, replacing
        // what the stored record held.
        login->SetSSOMode(CoreOptionText("SSO_MODE"));
        login->SetDomain(CoreOptionText("SSO_DOMAIN"));
        m_login = std::move(login);
    }
    // A recorded login error asks for the installation even when login and backup set are both
    // there.
    if (!loginError && m_login && hasSet)
        return false;
    if (!m_login) {
        Log(QStringLiteral("C_KVActionBackupInit::MustInstall() first install - No credential in config "));
        SendMustInstall(1);
        return true;
    }
    Log(QStringLiteral(
        "C_KVActionBackupInit::MustInstall() first install - No BackupInfo in config but credential already set"));
    SendMustInstall(3);
    // A record that already has a user identifier needs no sign-in here.
    if (m_login->GetUserID().isEmpty()) {
        // The wizard lists the account's backup sets once the login behaviour has signed in.
        if (I_KVBehaviorManager* behaviors = GetBehaviorManager())
            behaviors->SetCurrentUser(*m_login);
        else
            Log(QStringLiteral("C_KVActionBackupInit::MustInstall() > no behaviour layer: no sign-in for the wizard"));
    }
    return true;
}
