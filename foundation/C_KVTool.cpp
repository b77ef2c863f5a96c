/*
 * Holds the progress receiver and cancel flag of a tool: one thread can raise the flag through
 * Cancel_old while the working thread polls IsCancel, and it stays raised until UnCancel.
 */
#include "foundation/C_KVTool.h"

#include "foundation/I_KVCommand.h"
#include "foundation/I_KVCommandReceive.h"

#include <QMutexLocker>
#include <memory>

void C_KVTool::SetReceive(I_KVCommandReceive* receiver)
{
    m_receiver = receiver;
}

// The argument is ignored; any value raises the flag.
void C_KVTool::Cancel_old(unsigned char)
{
    QMutexLocker locker(&m_mutex);
    m_cancel = 1;
}

void C_KVTool::UnCancel()
{
    QMutexLocker locker(&m_mutex);
    m_cancel = 0;
}

bool C_KVTool::IsCancel() const
{
    QMutexLocker locker(&m_mutex);
    return m_cancel != 0;
}

void C_KVTool::SendProgress(uint32_t commandID, uint64_t done, uint64_t total) const
{
    if (!m_receiver)
        return;
    std::unique_ptr<I_KVCommand> command(KVNewCommand(commandID));
    if (!command)
        return;
    command->AddParam(done);
    command->AddParam(total);
    m_receiver->ReceiveCommand(command.get());
}
