/*
 * Reacts to the commands that reach the engine's core and turns them into engine-wide effects.
 * ReceiveCommand picks a handler by command ID; the handler acts directly or sends a follow-up
 * command through Send. Settings are read through Conf when a command needs them, so the handlers
 * keep no copies that could go stale. What lasts from one command to the next is the
 * install-on-exit flag and the time of the last accepted session loss, the latter guarded by
 * m_sessionLock.
 */
#include "engine/C_KVBackupCore.h"

#include "core/C_KVAppCenter.h"
#include "core/C_KVCoreOption.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "core/command/I_KVCommandSwitch.h"
#include "data/I_KVDataInfo.h"
#include "engine/C_KVBackupMigrateConf.h"
#include "engine/I_KVBackupClientFactory.h"
#include "engine/I_KVMigrateConf.h"
#include "foundation/I_KVSerialize.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"
#include "foundation/KVStringUtils.h"
#include "selection/C_KVBackupSelection.h"
#include "service/C_KVInstall.h"
#include "service/C_KVNet.h"
#include "service/C_KVUpgrade.h"
#include "vault/C_KVLSBackupCache.h"

#include <QCoreApplication>

namespace {

void Send(I_KVCommand& command)
{
    // Without a centre or a switch the command is dropped silently; the caller gets no sign of it.
    C_KVAppCenter* centre = GetAppCenter();
    if (I_KVCommandSwitch* commandSwitch = centre ? centre->GetCmdSwitch() : nullptr)
        commandSwitch->SendCommand(&command);
}

QString Conf(const char* key)
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetConf(QLatin1String(key)) : QString();
}

quint64 Number(const QString& text)
{
    // The cast makes a negative figure huge: -1 becomes 18446744073709551615, which is not below
    // any ordinary bandwidth in OnConfChanged.
    return static_cast<quint64>(KVStrToInt(text));
}

} // namespace

bool C_KVBackupCore::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_UPDATE:
        OnUpdate(command);
        break;
    case CMD_TOOL_NETWORK_STATUS:
        OnNetworkStatus(command);
        break;
    case CMD_TOOL_RET_GETCONF:
        OnRemoteConf();
        break;
    case CMD_TOOL_CONF_CHANGED:
        OnConfChanged(command);
        break;
    case CMD_TOOL_SESSION_EXPIRED:
        OnSessionExpired();
        break;
    case CMD_IS_LOCALDATA_BACKUP:
        OnLocalDataBackup(command);
        break;
    case CMD_TOOL_ASK_OVERLAY_DISPLAY:
        OnOverlayDisplay();
        break;
    default:
        break;
    }
    // An ID without a handler also returns true; false is kept for a null command.
    return true;
}

void C_KVBackupCore::OnUpdate(I_KVCommand* command)
{
    bool install = false;
    command->GetParam(0, &install);
    if (!install)
        return;
    C_KVAppCenter* centre = GetAppCenter();
    C_KVCoreOption* options = centre ? centre->GetCoreOption() : nullptr;
    if (options && options->GetBool(QStringLiteral("START_INSTALL_ON_UPDATE"))) {
        C_KVInstall now(true);
        now.SetExeGuiName(centre->GetExeGuiName());
        now.SetAppName(centre->GetAppName());
        now.Install();
        return;
    }
    // Set before the exit is requested: InstallsOnExit reports this flag, and the installer is
    // started only once the application has closed.
    m_installOnExit = true;
    KVReport(QStringLiteral("CMD_TOOL_UPDATE QCoreApplication::exit"), KVREPORT_PRIMARY, 1);
    QCoreApplication::exit(0);
}

void C_KVBackupCore::OnNetworkStatus(I_KVCommand* command)
{
    uint16_t status = KVCHECK_NO_ANSWER;
    command->GetParam(0, &status);
    switch (status) {
    case KVCHECK_NO_ANSWER:
    case KVCHECK_UNUSED:
    case KVCHECK_HTTP_ERROR:
    case KVCHECK_OBSOLETE_VERSION: {
        C_KVCommand pause(CMD_TOOL_PAUSE_ALL);
        Send(pause);
        break;
    }
    case KVCHECK_CONNECTED: {
        // A failed sign-in is not re-run here: the start-up action that waits for the network goes on
        // by itself, and a second one must not run beside it.
        C_KVCommand resume(CMD_TOOL_RESUME_ALL);
        Send(resume);
        break;
    }
    default:
        break;
    }
}

void C_KVBackupCore::OnRemoteConf()
{
    if (!C_KVBackupMigrateConf::HasToMigrate())
        return;
    I_KVBackupClientFactory* factory = GetKVBackupFactory();
    if (std::unique_ptr<I_KVMigrateConf> migrator { factory ? factory->CreateConfMigrator() : nullptr })
        migrator->MigrateConfAfterLoadingRemote();
    // Reached even when no migrator could be made: the migration then counts as done, and
    // HasToMigrate answers false from here on.
    C_KVBackupMigrateConf::MigrateEnd();
}

void C_KVBackupCore::OnConfChanged(I_KVCommand* command)
{
    // Parameters come as key, value, key, value: 0 and 1 are the first pair, 2 and 3 the second.
    // The first pair that cannot be read in full ends the loop.
    for (unsigned index = 0;; index += 2) {
        QString key;
        QString value;
        if (!command->GetParam(index, &key) || !command->GetParam(index + 1, &value))
            break;
        if (value.isEmpty())
            continue;
        const quint64 bandwidth = Number(Conf("bandwith"));
        if (key == QLatin1String("bandwidth_overwrite")) {
            // With a stored bandwidth of 500, an overwrite of 200 sets the limit to 200, while 800
            // makes no call and leaves the limit in force as it is.
            if (Number(value) < bandwidth && Conf("bandwidth_overwrite_mode") != QLatin1String("pause"))
                C_KVNet::SetBandWidthUploadLimit(KVStrToInt(value));
        }
        if (key == QLatin1String("bandwidth_overwrite_mode")) {
            // The mode can arrive without the figure, so the figure is taken from the stored
            // settings. A single space counts as no figure, just like an empty text.
            const QString overwrite = Conf("bandwidth_overwrite");
            if (value == QLatin1String("pause"))
                C_KVNet::SetBandWidthUploadLimit(KVStrToInt(Conf("bandwith")));
            else if (!overwrite.isEmpty() && overwrite != QLatin1String(" ") && Number(overwrite) < bandwidth)
                C_KVNet::SetBandWidthUploadLimit(KVStrToInt(overwrite));
        }
        if (key == QLatin1String("upgrade_every_min") && m_upgrade)
            m_upgrade->ChangeFrequency(static_cast<int>(KVStrToInt(value)));
    }
}

QDateTime C_KVBackupCore::CurrentTime() const
{
    return QDateTime::currentDateTime();
}

void C_KVBackupCore::OnSessionExpired()
{
    {
        QMutexLocker locker(&m_sessionLock);
        const QDateTime now = CurrentTime();
        // A loss 180 seconds after the last accepted one is still ignored; at 181 it passes.
        // Ignored losses do not move the stored time, so a steady run of them cannot put off the
        // next request for ever.
        if (m_lastSessionLoss.isValid() && m_lastSessionLoss.secsTo(now) <= kSessionLossSeconds)
            return;
        m_lastSessionLoss = now;
    }
    // Done after the lock is released: QMutex is not recursive, so a command that led back here
    // while it was held would block the thread.
    C_KVLSBackupCache::GetCache()->Invalidate();
    C_KVCommand ask(CMD_TOOL_ASK_BACKUP_INFO);
    Send(ask);
}

void C_KVBackupCore::OnLocalDataBackup(I_KVCommand* command)
{
    I_KVSerialize* object = nullptr;
    command->GetParam(0, &object);
    // Takes the object over at once, so that each return below deletes it, also when it turns out
    // to be of the wrong type.
    std::unique_ptr<I_KVSerialize> owned(object);
    auto* record = dynamic_cast<I_KVDataInfo*>(object);
    C_KVCommand answer(CMD_TOOL_RET_VAULT_EXIST);
    answer.SetReceiverID(command->GetReceiverID());
    if (!record) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVBackupCore::ReceiveCommand : BAD COMMAND CMD_IS_LOCALDATA_BACKUP"),
            KVREPORT_ERROR, 2048);
        Send(answer);
        return;
    }
    C_KVBackupSelection* selection = GetBackupSelection();
    const long remote = selection ? selection->GetVaultCorrespondence(record->GetVaultID()) : -1;
    if (remote < 0) {
        Send(answer);
        return;
    }
    // Record and object point to the same instance, so the new ID travels with the command built
    // from object below.
    record->SetVaultID(static_cast<int32_t>(remote));
    C_KVCommand ask(CMD_TOOL_ASK_VAULT_EXIST);
    ask.AddParam(static_cast<const I_KVSerialize*>(object));
    ask.SetReceiverID(command->GetReceiverID());
    Send(ask);
}

void C_KVBackupCore::OnOverlayDisplay()
{
    C_KVCommand answer(CMD_TOOL_OVERLAY_DISPLAY);
    answer.AddParam(StrToBool(Conf("icon_overlay")));
    Send(answer);
}
