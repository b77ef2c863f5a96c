// A temporary HOME for one test: every folder the client derives from HOME lands inside it
// (XDG_CONFIG_HOME is unset meanwhile, so that it is HOME/.config).
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

class C_KVTempHome
{
public:
    C_KVTempHome();
    // Inside the given folder, e.g. "/dev/shm" for a test of many synchronous writes whose files a
    // killed process leaves in the page cache anyway; the usual place when that folder is missing.
    explicit C_KVTempHome(const QString& parent);
    ~C_KVTempHome();
    C_KVTempHome(const C_KVTempHome&) = delete;
    C_KVTempHome& operator=(const C_KVTempHome&) = delete;

    QString Path() const { return m_dir.path(); }
    // A path below the temporary HOME.
    QString Sub(const QString& relative) const { return m_dir.path() + "/" + relative; }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
    QByteArray m_oldConfigHome;
    bool m_hadConfigHome = false;
};
