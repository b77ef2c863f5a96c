/*
 * Translates commands from the bus into the interface's signals. ReceiveCommand reads each
 * command's parameters, with defaults that decide what a missing one means, and start results pass
 * through ReportStart. The last start result, network status and network type are kept in atomics,
 * which UIConnected replays to an interface that missed the signals. In the other direction,
 * SetTranslation stores and sends the texts, and LogOnWeb opens the account page.
 */
#include "behavior/C_KVPrivateBehaviorGeneral.h"

#include "behavior/KVBehaviorBus.h"
#include "core/C_KVAppCenter.h"
#include "core/I_KVInternetCheckConnexion.h"
#include "core/command/C_KVCommand.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVStringUtils.h"
#include "service/C_KVNet.h"

#include <QMetaType>

namespace {

// Queued signals look argument types up by name, so the strings must match the spelling used in
// the signal declarations.
void RegisterMetaTypes()
{
    qRegisterMetaType<ulong64>("ulong64");
    qRegisterMetaType<long64>("long64");
    qRegisterMetaType<ulong32>("ulong32");
    qRegisterMetaType<long32>("long32");
    qRegisterMetaType<e_KVNetworkStatus>("e_KVNetworkStatus");
    qRegisterMetaType<e_KVNetworkType>("e_KVNetworkType");
    qRegisterMetaType<e_KVStart>("e_KVStart");
    qRegisterMetaType<e_KVGUINotify>("e_KVGUINotify");
    qRegisterMetaType<s_KVTranslation>("s_KVTranslation");
}

// Null when the application centre is absent; callers must test it.
I_KVInternetCheckConnexion* Checker()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetInternetCheckConnexion() : nullptr;
}

} // namespace

C_KVPrivateBehaviorGeneral::C_KVPrivateBehaviorGeneral()
{
    // These eight identifiers match the cases in ReceiveCommand; a new case needs its identifier
    // added here too.
    kvbehavior::Attach(this,
        { CMD_TOOL_UPDATE_STATE, CMD_TOOL_START_LOGIN_ERROR, CMD_TOOL_NETWORK_STATUS, CMD_TOOL_NETWORK_TYPE,
            CMD_TOOL_MUST_INSTALL, CMD_TOOL_BACKUP_INIT_END, CMD_RET_SHARE, CMD_TOOL_GUI_NOTIFY });
    RegisterMetaTypes();
    // Seeds the values UIConnected replays, so an interface attaching before the first network
    // command gets the current state. Without a checker both stay 0.
    if (I_KVInternetCheckConnexion* checker = Checker()) {
        m_status = static_cast<uint16_t>(checker->GetCurrentStatus());
        m_type = static_cast<uint16_t>(checker->CheckConnexionType());
    }
}

C_KVPrivateBehaviorGeneral::~C_KVPrivateBehaviorGeneral()
{
    kvbehavior::Detach(this);
}

// Several codes may share a result: 17 and 58 both mean a refused login. A code not listed,
// including the 0 left by a missing parameter, becomes KVSTART_UNKNOWN_ERROR.
e_KVStart C_KVPrivateBehaviorGeneral::StartOfLoginError(uint16_t code)
{
    switch (code) {
    case 17:
    case 58:
        return KVSTART_LOGIN_REFUSED;
    case 721:
    case 722:
        return KVSTART_RESTORED_ELSEWHERE;
    case 725:
        return KVSTART_REMOVED_ELSEWHERE;
    case 83:
        return KVSTART_BANISHED;
    case 1537:
        return KVSTART_MERGING;
    case 1538:
    case 1540:
        return KVSTART_UNMERGING;
    case 130:
        return KVSTART_BAD_ACCOUNT_TYPE;
    case 177:
        return KVSTART_REFUSED_177;
    default:
        return KVSTART_UNKNOWN_ERROR;
    }
}

void C_KVPrivateBehaviorGeneral::ReportStart(e_KVStart result)
{
    // The value is stored before the flag is raised, so UIConnected, which tests the flag first,
    // cannot replay a result that was not yet set.
    m_start = result;
    m_startReported = true;
    emit Start(result);
}

// Returns false for a null command alone; an identifier without a case is ignored and still
// returns true.
bool C_KVPrivateBehaviorGeneral::ReceiveCommand(I_KVCommand* command)
{
    if (!command)
        return false;
    switch (command->GetCommandID()) {
    case CMD_TOOL_MUST_INSTALL: {
        // Kind 3 means no backup; other values, and a missing parameter through this default,
        // report no login.
        uint16_t kind = 1;
        command->GetParam(0, &kind);
        ReportStart(kind == 3 ? KVSTART_INSTALL_NO_BACKUP : KVSTART_INSTALL_NO_LOGIN);
        break;
    }
    case CMD_TOOL_UPDATE_STATE: {
        uint32_t state = 0;
        if (!command->GetParam(0, &state))
            break;
        // 35 starts an update, 36 ends it with success and 34 ends it with failure; other states
        // give no signal.
        if (state == 35)
            emit UpdateStart();
        else if (state == 36)
            emit UpdateEnd(true);
        else if (state == 34)
            emit UpdateEnd(false);
        break;
    }
    case CMD_TOOL_BACKUP_INIT_END: {
        bool success = false;
        if (!command->GetParam(0, &success))
            break;
        bool online = true;
        // Offline is reported when the command explicitly says so. A failure with no second
        // parameter, or with online true, reports no start result here.
        const bool hasOnline = command->GetParam(1, &online);
        if (success)
            ReportStart(KVSTART_OK);
        else if (hasOnline && !online)
            ReportStart(KVSTART_OFFLINE);
        break;
    }
    case CMD_TOOL_NETWORK_STATUS: {
        uint16_t status = 0;
        // Cleared first, so a command without a readable status leaves 0 for the next UIConnected
        // and emits nothing; the network type below follows the same rule.
        m_status = 0;
        if (command->GetParam(0, &status)) {
            m_status = status;
            emit NetworkStatusChanged(static_cast<e_KVNetworkStatus>(status));
        }
        break;
    }
    case CMD_TOOL_NETWORK_TYPE: {
        uint16_t type = 0;
        m_type = 0;
        if (command->GetParam(0, &type)) {
            m_type = type;
            emit NetworkTypeChanged(static_cast<e_KVNetworkType>(type));
        }
        break;
    }
    case CMD_TOOL_START_LOGIN_ERROR: {
        uint16_t code = 0;
        command->GetParam(0, &code);
        kvbehavior::Error(QStringLiteral("CMD_TOOL_START_LOGIN_ERROR : ") + QString::number(code));
        ReportStart(StartOfLoginError(code));
        break;
    }
    case CMD_RET_SHARE:
        OnShare(command);
        break;
    case CMD_TOOL_GUI_NOTIFY: {
        int16_t code = 0;
        if (command->GetParam(0, &code))
            emit GUINotify(static_cast<e_KVGUINotify>(code));
        break;
    }
    default:
        break;
    }
    return true;
}

// Parameter 0 is the result, 1 the link, and the shared names run from 3 until a read fails. With
// five parameters, 0 to 4, the names are those at 3 and 4.
void C_KVPrivateBehaviorGeneral::OnShare(I_KVCommand* command)
{
    // Starts as a failure, so a reply without a result leaves the clipboard alone and is signalled
    // as unsuccessful.
    uint16_t result = 1;
    command->GetParam(0, &result);
    QString url;
    command->GetParam(1, &url);
    QStringList names;
    QString name;
    for (unsigned index = 3; command->GetParam(index, &name); ++index)
        names << name;
    if (result == 0)
        CopyToClipboard(url);
    emit ShareCreated(result == 0, url, names);
}

// All six texts are saved in the local settings, but just the share and backup texts are also sent
// as overlay commands, since the tree labels have no such command here.
void C_KVPrivateBehaviorGeneral::SetTranslation(s_KVTranslation texts)
{
    kvbehavior::SetConf("IDTS_Share", texts.share, KVCONF_LOCAL);
    kvbehavior::SetConf("IDTS_Backup now", texts.backupNow, KVCONF_LOCAL);
    kvbehavior::SetConf("IDTS_Treeview_LocalDisk", texts.localDisk, KVCONF_LOCAL);
    kvbehavior::SetConf("IDTS_Treeview_RemovableDrive", texts.removableDrive, KVCONF_LOCAL);
    kvbehavior::SetConf("IDTS_Treeview_NetworkDrive", texts.networkDrive, KVCONF_LOCAL);
    kvbehavior::SetConf("IDTS_Treeview_DVDDrive", texts.dvdDrive, KVCONF_LOCAL);
    kvbehavior::SaveConf();
    C_KVCommand share(CMD_TOOL_RET_OVERLAY_TEXT);
    // The first parameter is a fixed key that tells which text follows; it must stay untranslated.
    share.AddParam(QStringLiteral("Share"));
    share.AddParam(texts.share);
    kvbehavior::Send(share);
    C_KVCommand backupNow(CMD_TOOL_RET_OVERLAY_TEXT);
    backupNow.AddParam(QStringLiteral("Backup now"));
    backupNow.AddParam(texts.backupNow);
    kvbehavior::Send(backupNow);
}

void C_KVPrivateBehaviorGeneral::LogOnWeb()
{
    // Tells a configured LOGTOWEB_URL from an absent one. If absent, HTTP_URL is opened without a
    // ticket.
    bool present = false;
    const QString base = kvbehavior::CoreOption("LOGTOWEB_URL", present);
    // Two versions are kept in step: the address that is opened and the one that is logged, where
    // asterisks replace the ticket.
    QString address;
    QString shown;
    if (present) {
        const QString ticket = C_KVNet::GetVexgarTicket();
        address = base + ticket;
        shown = ticket.isEmpty() ? base : base + QStringLiteral("****");
    } else {
        address = kvbehavior::CoreOption("HTTP_URL");
        shown = address;
    }
    // With neither option set there is nothing to open, and nothing is logged.
    if (address.isEmpty())
        return;
    // The session ticket opens the account without a password: it never reaches a log.
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorGeneral::LogOnWeb() > ") + shown);
    OpenUrl(address);
}

void C_KVPrivateBehaviorGeneral::UIConnected()
{
    // The start signal is held back until a result exists, because m_start begins as KVSTART_OK
    // and would announce a success that has not happened. Status and type are sent regardless, as
    // 0 when unknown.
    if (m_startReported)
        emit Start(static_cast<e_KVStart>(m_start.load()));
    emit NetworkStatusChanged(static_cast<e_KVNetworkStatus>(m_status.load()));
    emit NetworkTypeChanged(static_cast<e_KVNetworkType>(m_type.load()));
    kvbehavior::Log(QStringLiteral("C_KVPrivateBehaviorGeneral::UIConnected()"));
}
