/*
 * Installs itself as the process's centre and puts the previous one back on destruction, so nested
 * centres must end in reverse order. One mutex guards the separate maps for settings, core options
 * and debug options.
 */
#include "tests/support/KVTestCentre.h"

#include <QMutexLocker>

C_KVTestCentre::C_KVTestCentre()
    : m_previous(GetCentreAccess())
{
    SetCentreAccess(this);
}

C_KVTestCentre::~C_KVTestCentre()
{
    SetCentreAccess(m_previous);
}

QString C_KVTestCentre::GetConfValue(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    // A key that was not set gives a null string, not an error.
    return m_conf.value(key);
}

// The kind is ignored: values of different kinds under one key replace each other.
bool C_KVTestCentre::SetConfValue(const QString& key, const QString& value, int)
{
    QMutexLocker locker(&m_mutex);
    m_conf.insert(key, value);
    return true;
}

QString C_KVTestCentre::GetCoreOptionText(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    return m_coreOptions.value(name);
}

QString C_KVTestCentre::GetDebugOption(const QString& name) const
{
    QMutexLocker locker(&m_mutex);
    return m_debugOptions.value(name);
}

void C_KVTestCentre::SetCoreOption(const QString& name, const QString& value)
{
    QMutexLocker locker(&m_mutex);
    m_coreOptions.insert(name, value);
}

void C_KVTestCentre::SetDebugOption(const QString& name, const QString& value)
{
    QMutexLocker locker(&m_mutex);
    m_debugOptions.insert(name, value);
}
