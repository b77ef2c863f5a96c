// The log lines and the class lock of the contact vaults' requests: errors behind the error prefix,
// request traces, and a lock that says so when another request holds it.
#pragma once

#include "foundation/KVReport.h"

#include <QMutex>
#include <QString>

namespace kvcontacts {

inline void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048);
}

inline void Trace(const QString& text)
{
    if (KVReportLevel() >= KVREPORT_SECONDARY)
        KVReport(text, KVREPORT_SECONDARY, 1);
}

// Holds the class lock for one request, on every way out.
class C_Locked
{
public:
    C_Locked(QMutex& mutex, const char* waiting)
        : m_mutex(mutex)
    {
        if (!m_mutex.tryLock()) {
            KVReport(QLatin1String(waiting), KVREPORT_PRIMARY, 1);
            m_mutex.lock();
        }
    }
    ~C_Locked() { m_mutex.unlock(); }
    C_Locked(const C_Locked&) = delete;
    C_Locked& operator=(const C_Locked&) = delete;

private:
    QMutex& m_mutex;
};

} // namespace kvcontacts
