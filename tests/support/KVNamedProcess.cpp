/*
 * Runs a copy of the system's sleep program from a temporary folder under the wanted name, so that
 * the process listing shows that name.
 */
#include "tests/support/KVNamedProcess.h"

#include <QFile>
#include <QStandardPaths>

C_KVNamedProcess::C_KVNamedProcess(const QString& name)
{
    const QString sleep = QStandardPaths::findExecutable("sleep");
    const QString copy = m_dir.filePath(name);
    if (sleep.isEmpty() || !QFile::copy(sleep, copy))
        return;
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process.setProgram(copy);
    // Bounds the helper's life to two minutes if the destructor never runs.
    m_process.setArguments({ "120" });
    m_process.start();
    // Started means the program was executed, so the kernel already carries its new name.
    m_started = m_process.waitForStarted(10000);
}

C_KVNamedProcess::~C_KVNamedProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Reaps the child before the folder holding its program is removed.
        m_process.waitForFinished(10000);
    }
}
