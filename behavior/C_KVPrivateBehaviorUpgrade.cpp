/*
 * Relays the updater's notices from the command switch to the interface as signals, and sends the
 * interface's upgrade request the other way as a command. A single atomic flag, switched by the
 * notices themselves, decides whether download progress gets through. The version setting is
 * written only when it would change or is still empty.
 */
#include "behavior/C_KVPrivateBehaviorUpgrade.h"

#include "behavior/KVBehaviorBus.h"
#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

namespace {

// General, upgrade and interface topics.
constexpr unsigned long kUpgradeTopics = 0x6004;

void Log(const char* text)
{
    KVReport(QLatin1String(text), KVREPORT_PRIMARY, kUpgradeTopics);
}

} // namespace

C_KVPrivateBehaviorUpgrade::C_KVPrivateBehaviorUpgrade()
{
    kvbehavior::Attach(
        this, { CMD_TOOL_UPGRADE_AVAILABLE, CMD_TOOL_DOWNLOAD_START, CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS });
}

C_KVPrivateBehaviorUpgrade::~C_KVPrivateBehaviorUpgrade()
{
    kvbehavior::Detach(this);
}

void C_KVPrivateBehaviorUpgrade::StartManualUpgrade()
{
    Log("C_KVPrivateBehaviorUpgrade::StartManualUpgrade() > start upgrade of version");
    // Nothing waits for the outcome here; download notices arrive separately through
    // ReceiveCommand.
    C_KVCommand update(CMD_TOOL_UPDATE);
    update.AddParam(true);
    kvbehavior::Send(update);
}

void C_KVPrivateBehaviorUpgrade::SetVersion(QString version)
{
    // An unchanged version costs no save.
    if (kvbehavior::Conf("BUILD_VERSION") == version)
        return;
    kvbehavior::SetConf("BUILD_VERSION", version, KVCONF_LOCAL);
    kvbehavior::SaveConf();
}

bool C_KVPrivateBehaviorUpgrade::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_UPGRADE_AVAILABLE: {
        // Cleared even if the parameters below cannot be read, so progress stops with the notice
        // itself.
        m_downloading = false;
        bool isNew = false;
        QString version;
        // The signal needs both values, but a false isNew is still passed on for the listener to
        // judge.
        if (command->GetParam(0, &isNew) && command->GetParam(1, &version)) {
            Log("C_KVPrivateBehaviorUpgrade::ReceiveCommand() > CMD_TOOL_UPGRADE_AVAILABLE - new version available !");
            emit Ret_UpgradeAvailable(isNew, version);
        }
        break;
    }
    case CMD_TOOL_DOWNLOAD_START:
        m_downloading = true;
        Log("C_KVPrivateBehaviorUpgrade::ReceiveCommand() > CMD_TOOL_DOWNLOAD_START - Beginning of new version "
            "Download");
        emit Ret_UpgradeDownloadStart();
        break;
    case CMD_TOOL_UPGRADE_DOWNLOAD_PROGRESS: {
        uint64_t received = 0;
        uint64_t all = 0;
        // The flag is tested first: a report of 50 out of 200 bytes that arrives after an
        // availability notice is dropped unread.
        if (m_downloading && command->GetParam(0, &received) && command->GetParam(1, &all))
            emit Ret_UpgradeDownloadProgress(received, all);
        break;
    }
    default:
        break;
    }
    return true;
}

void C_KVPrivateBehaviorUpgrade::UIConnected()
{
    // A version already stored, for instance through SetVersion, takes precedence over the
    // centre's own.
    if (!kvbehavior::Conf("BUILD_VERSION").isEmpty())
        return;
    if (C_KVAppCenter* centre = GetAppCenter()) {
        kvbehavior::SetConf("BUILD_VERSION", centre->GetVersion(), KVCONF_LOCAL);
        kvbehavior::SaveConf();
    }
}
