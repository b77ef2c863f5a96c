// A helper process running under a chosen command name (a copy of the system's sleep program), for
// tests of the process listing. It is killed when the object goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class C_KVNamedProcess
{
public:
    // Starts the copy; check Started().
    explicit C_KVNamedProcess(const QString& name);
    ~C_KVNamedProcess();
    C_KVNamedProcess(const C_KVNamedProcess&) = delete;
    C_KVNamedProcess& operator=(const C_KVNamedProcess&) = delete;

    bool Started() const { return m_started; }
    qint64 Pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_started = false;
};
