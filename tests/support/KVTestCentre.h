// A centre for tests: core options, debug options and settings in memory, and the application
// folder, installed as the process's centre while it lives.
#pragma once

#include "foundation/I_KVCentreAccess.h"

#include <QMap>
#include <QMutex>
#include <QString>

class C_KVTestCentre : public I_KVCentreAccess
{
public:
    C_KVTestCentre();
    ~C_KVTestCentre() override;
    C_KVTestCentre(const C_KVTestCentre&) = delete;
    C_KVTestCentre& operator=(const C_KVTestCentre&) = delete;

    QString GetConfValue(const QString& key) const override;
    bool SetConfValue(const QString& key, const QString& value, int kind) override;
    QString GetCoreOptionText(const QString& name) const override;
    QString GetDebugOption(const QString& name) const override;

    void SetCoreOption(const QString& name, const QString& value);
    void SetDebugOption(const QString& name, const QString& value);

private:
    mutable QMutex m_mutex;
    QMap<QString, QString> m_conf;
    QMap<QString, QString> m_coreOptions;
    QMap<QString, QString> m_debugOptions;
    I_KVCentreAccess* m_previous;
};
