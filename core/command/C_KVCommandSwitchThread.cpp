#include "core/command/C_KVCommandSwitchThread.h"

#include "core/command/C_KVCommand.h"
#include "core/command/C_KVCommandSwitch.h"
#include "foundation/I_KVCommandReceive.h"
#include "foundation/KVCommandID.h"
#include "foundation/KVReport.h"

#include <QMutexLocker>
#include <QQueue>
#include <memory>

namespace {
constexpr unsigned long kGeneralTag = 1;

// A command's text without its secrets: the commands that carry a password or key as a plain text
// show only their identifier, and a serialised login record shows "****" for its password.
QString WithoutSecrets(const I_KVCommand* command)
{
    switch (command->GetCommandID()) {
    case CMD_TOOL_ASK_CREATEACCOUNT:
    case CMD_TOOL_ASK_CHANGEPASSWORD:
    case CMD_TOOL_ASK_CRYPTKEY:
    case CMD_TOOL_RET_CRYPTKEY:
        return QStringLiteral("ID:") + QString::number(command->GetCommandID()) + QStringLiteral(" ****");
    default:
        break;
    }
    QString text = command->ToString();
    static const QString kKey = QStringLiteral("password=");
    for (int at = text.indexOf(kKey); at >= 0; at = text.indexOf(kKey, at + 1)) {
        const int bar = text.indexOf(QLatin1Char('|'), at + kKey.size());
        bool number = false;
        const int length = bar < 0 ? 0 : text.mid(at + kKey.size(), bar - at - kKey.size()).toInt(&number);
        if (!number || length < 0)
            continue;
        text.replace(bar + 1, qMin(length, text.size() - bar - 1), QStringLiteral("****"));
    }
    return text;
}

// The text of a command costs more than its delivery: build it only when the level writes it.
void ReportCommand(const char* prefix, const I_KVCommand* command)
{
    if (KVReportLevel() >= KVREPORT_FULL)
        KVReport(QString::fromLatin1(prefix) + WithoutSecrets(command), KVREPORT_FULL, kGeneralTag);
}

// Marks a delivery in progress for the duration of a scope.
class C_Delivering
{
public:
    explicit C_Delivering(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~C_Delivering() { m_flag = false; }
    C_Delivering(const C_Delivering&) = delete;
    C_Delivering& operator=(const C_Delivering&) = delete;

private:
    bool& m_flag;
};
} // namespace

C_KVCommandSwitchThread::C_KVCommandSwitchThread(C_KVCommandSwitch* commandSwitch)
    : m_switch(commandSwitch)
{
}

void C_KVCommandSwitchThread::run()
{
    // Taking everything queued at once keeps the senders off the queue lock while delivering.
    QQueue<C_KVCommand*> batch;
    for (;;) {
        {
            QMutexLocker locker(&m_switch->m_queueLock);
            while (m_switch->IsRunning() && m_switch->m_queue.isEmpty())
                m_switch->m_queueNotEmpty.wait(&m_switch->m_queueLock);
            if (!m_switch->IsRunning())
                break;
            batch.swap(m_switch->m_queue);
        }
        while (!batch.isEmpty() && m_switch->IsRunning()) {
            const std::unique_ptr<C_KVCommand> command(batch.dequeue());
            Deliver(command.get());
        }
    }
    qDeleteAll(batch);
}

void C_KVCommandSwitchThread::Deliver(I_KVCommand* command)
{
    const bool received = SendToReceive(command);
    const uint32_t id = command->GetCommandID();
    // Settings synchronisation stays inside the process and is never answered as undelivered.
    if (id == CMD_TOOL_ASK_GETCONF || id == CMD_TOOL_RET_GETCONF)
        return;
    const bool forwarded = SendToConnect(command);
    if (!received && !forwarded)
        SendUndelivered(command);
}

bool C_KVCommandSwitchThread::SendToReceive(I_KVCommand* command)
{
    if (!m_switch->IsRunning() || !command)
        return false;
    QMutexLocker locker(&m_switch->m_receiverLock);
    C_Delivering delivering(m_switch->m_deliveringToReceivers);
    const auto registered = m_switch->m_receiverIDs.constFind(command->GetCommandID());
    if (registered == m_switch->m_receiverIDs.constEnd() || registered->isEmpty())
        return command->GetReceiverID() == 0;
    ReportCommand("C_KVCommandSwitchThread::SendToReceive() : ", command);
    // Registrations only name receivers of the table, and neither can change under this lock.
    for (I_KVCommandReceive* receiver : *registered) {
        if (!m_switch->IsRunning())
            break;
        if (!receiver->ReceiveCommand(command))
            break;
    }
    return true;
}

bool C_KVCommandSwitchThread::SendToConnect(I_KVCommand* command)
{
    if (!m_switch->IsRunning() || !command)
        return false;
    QMutexLocker locker(&m_switch->m_connectLock);
    C_Delivering delivering(m_switch->m_deliveringToConnects);
    const auto registered = m_switch->m_connectIDs.constFind(command->GetCommandID());
    if (registered == m_switch->m_connectIDs.constEnd() || registered->isEmpty())
        return command->GetReceiverID() == 0;
    // The most recent registration first.
    for (auto it = registered->crbegin(); it != registered->crend(); ++it) {
        I_KVConnect* connection = *it;
        ReportCommand("C_KVCommandSwitchThread::SendToConnect() : ", command);
        // Never back through the link the command came in by.
        if (m_switch->IsUsable(connection) && command->GetConnectID() != KVIdentity(connection)
            && !connection->Send(command->GetBuffer(), command->GetBufferSize()))
            return false;
    }
    return true;
}

void C_KVCommandSwitchThread::SendUndelivered(const I_KVCommand* command)
{
    const uint64_t receiverID = command->GetReceiverID();
    C_KVCommand notice(CMD_TOOL_UNDELIVERED);
    notice.SetReceiverID(receiverID);
    QMutexLocker locker(&m_switch->m_receiverLock);
    C_Delivering delivering(m_switch->m_deliveringToReceivers);
    const auto registered = m_switch->m_receiverIDs.constFind(CMD_TOOL_UNDELIVERED);
    if (registered == m_switch->m_receiverIDs.constEnd() || !m_switch->IsRunning())
        return;
    for (I_KVCommandReceive* receiver : *registered) {
        if (KVIdentity(receiver) == receiverID) {
            receiver->ReceiveCommand(&notice);
            return;
        }
    }
}
