/*
 * Each block of bytes from the link must pass the link filter before it is sent on or used to
 * register identifiers. The switch is looked up through the centre on each use, so without a
 * centre an incoming command is dropped. Events go to the switch first and then drive the
 * reconnection, which waits in the calling thread.
 */
#include "core/C_KVConnectToSwitch.h"

#include "core/C_KVAppCenter.h"
#include "core/command/C_KVCommand.h"
#include "core/command/C_KVLinkFilter.h"
#include "core/command/I_KVCommandSwitch.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QList>
#include <QThread>

namespace {
constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;

I_KVCommandSwitch* Switch()
{
    C_KVAppCenter* centre = GetAppCenter();
    return centre ? centre->GetCmdSwitch() : nullptr;
}
} // namespace

C_KVConnectToSwitch::C_KVConnectToSwitch(I_KVConnect* link)
    : m_link(link)
{
}

void C_KVConnectToSwitch::Receive(unsigned char* bytes, uint32_t length)
{
    if (!bytes || !m_link)
        return;
    C_KVCommand command(bytes, length);
    // Filtering comes before the registration branch, so a refused command can neither be sent nor
    // register identifiers.
    if (!C_KVLinkFilter::MayCross(command)) {
        KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX)
                + QStringLiteral("C_KVConnectToSwitch::Receive() > command %1 refused: it may not enter the process")
                      .arg(command.GetCommandID()),
            KVREPORT_ERROR, kErrorTag, 0);
        return;
    }
    I_KVCommandSwitch* commandSwitch = Switch();
    if (!commandSwitch)
        return;
    if (command.GetCommandID() != CMD_TOOL_REGISTER_IDS) {
        // Marks where it came from, so that the switch does not send it back over the same link.
        command.SetConnectID(KVIdentity(m_link));
        commandSwitch->SendCommand(&command);
        return;
    }
    KVReport(QStringLiteral("C_KVConnectToSwitch::Receive() Receive a regstering command"), KVREPORT_FULL, kGeneralTag);
    QList<uint32_t> ids;
    uint32_t id = 0;
    // The first index that GetParam refuses ends the list: with three identifiers, index 3 stops
    // the loop.
    for (unsigned int i = 0; command.GetParam(i, &id); ++i)
        ids.append(id);
    commandSwitch->RegisterCommandID(ids, m_link);
    // The link is notified only once the switch has been given the identifiers.
    if (m_link->GetConnectionStatus() == KVConnectEvent_Connected)
        m_link->Registered();
}

void C_KVConnectToSwitch::ConnectionEvent(e_KVConnectEvent event)
{
    if (!m_link)
        return;
    if (I_KVCommandSwitch* commandSwitch = Switch())
        commandSwitch->ConnectionEvent(m_link, event);
    // Reconnection goes ahead even without a switch. The sleep blocks the delivering thread for
    // 500 ms here, and for 5000 ms after a failed attempt.
    if (event == KVConnectEvent_Disconnected) {
        KVReport(QStringLiteral("C_KVConnectToSwitch::ConnectionEvent() > Disconnected : reconnected"), KVREPORT_FULL,
            kGeneralTag);
        m_link->Disconnect();
        QThread::msleep(kReconnectAfterLossMs);
        m_link->Connect();
    } else if (event == KVConnectEvent_ConnectionFailed) {
        m_link->Disconnect();
        QThread::msleep(kReconnectAfterFailureMs);
        m_link->Connect();
    }
}
