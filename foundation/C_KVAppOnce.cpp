/*
 * Looks up the processes bearing the stored name and refuses a start when two or more are found.
 */
#include "foundation/C_KVAppOnce.h"

#include "foundation/KVProcess.h"

C_KVAppOnce::C_KVAppOnce(const QString& processName)
    : m_processName(processName)
{
}

bool C_KVAppOnce::isAlreadyLaunched(const QString&) const
{
    qint32 pids[10];
    quint32 count = 0;
    const QByteArray name = m_processName.toUtf8();
    // A failed lookup reads as not launched, so Enable lets the program start.
    return GetAllPIDsForProcessName(name.constData(), pids, 10, &count, nullptr) == 0 && count >= 2;
}

void C_KVAppOnce::bringToFront() const { }

bool C_KVAppOnce::Enable() const
{
    if (isAlreadyLaunched(m_processName)) {
        bringToFront();
        return false;
    }
    return true;
}
