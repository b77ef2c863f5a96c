/*
 * Holds the command of an event and deletes it on replacement or destruction.
 */
#include "core/command/C_KVCommandEvent.h"

#include "foundation/I_KVCommand.h"

C_KVCommandEvent::C_KVCommandEvent(QEvent::Type type)
    : QEvent(type)
{
}

C_KVCommandEvent::~C_KVCommandEvent()
{
    delete m_command;
}

void C_KVCommandEvent::SetCommand(I_KVCommand* command)
{
    // Without this test, setting the held pointer again would leave it dangling.
    if (command == m_command)
        return;
    delete m_command;
    m_command = command;
}
