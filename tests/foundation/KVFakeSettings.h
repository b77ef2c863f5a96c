// An in-memory settings store standing in for the application centre's, installed while it lives.
#pragma once

#include "foundation/I_KVCentreAccess.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// Keeps settings in hash tables and also records the kind given with each write and the number of
// reads per key, so a test can check how the code under test used the store. One mutex guards the
// three tables, as reads and writes may come from different threads. The previous store is put
// back on destruction, so instances must nest.
class C_KVFakeSettings : public I_KVCentreAccess
{
public:
    C_KVFakeSettings()
        : m_previous(GetCentreAccess())
    {
        SetCentreAccess(this);
    }
    ~C_KVFakeSettings() override { SetCentreAccess(m_previous); }
    C_KVFakeSettings(const C_KVFakeSettings&) = delete;
    C_KVFakeSettings& operator=(const C_KVFakeSettings&) = delete;

    QString GetConfValue(const QString& key) const override
    {
        QMutexLocker locker(&m_mutex);
        // Counted before the lookup, so reading a key that has no value counts too.
        ++m_reads[key];
        return m_values.value(key);
    }
    bool SetConfValue(const QString& key, const QString& value, int kind) override
    {
        QMutexLocker locker(&m_mutex);
        m_values[key] = value;
        m_kinds[key] = kind;
        return true;
    }
    QString GetCoreOptionText(const QString&) const override { return QString(); }

    // Takes no lock here: SetConfValue locks the non-recursive mutex itself.
    void Set(const QString& key, const QString& value) { SetConfValue(key, value, 3); }
    int Kind(const QString& key) const
    {
        QMutexLocker locker(&m_mutex);
        // -1 means the key was never written.
        return m_kinds.value(key, -1);
    }
    // How often the key was read.
    int Reads(const QString& key) const
    {
        QMutexLocker locker(&m_mutex);
        return m_reads.value(key);
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_values;
    QHash<QString, int> m_kinds;
    mutable QHash<QString, int> m_reads;
    I_KVCentreAccess* m_previous;
};
