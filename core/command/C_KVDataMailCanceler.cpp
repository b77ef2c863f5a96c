/*
 * Combines a flag with the time of the last cancel, both under one mutex, so that several pollers
 * can see the same cancel.
 */
#include "core/command/C_KVDataMailCanceler.h"

#include <QMutexLocker>

bool C_KVDataMailCanceler::m_isCancel = false;
QDateTime C_KVDataMailCanceler::m_lastCancel;
QMutex C_KVDataMailCanceler::g_MailCancelMutex;

void C_KVDataMailCanceler::SetCancel(bool cancel)
{
    QMutexLocker locker(&g_MailCancelMutex);
    m_isCancel = cancel;
    if (cancel)
        m_lastCancel = QDateTime::currentDateTime();
}

bool C_KVDataMailCanceler::IsCancel()
{
    {
        QMutexLocker locker(&g_MailCancelMutex);
        // secsTo drops fractions, so 2.9 s still counts as 2. qAbs closes the window when the
        // clock was set far back.
        if (m_lastCancel.isValid() && qAbs(m_lastCancel.secsTo(QDateTime::currentDateTime())) <= kWindowSeconds)
            return true;
        if (!m_isCancel)
            return false;
        // Seen once more after the window: a new window opens and the flag is spent.
        m_lastCancel = QDateTime::currentDateTime();
        m_isCancel = false;
    }
    return true;
}
