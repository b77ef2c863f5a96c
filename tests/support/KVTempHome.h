// A temporary HOME for one test: every folder the client derives from HOME lands inside it
// (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME are unset meanwhile).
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
    // The client's folders with their XDG defaults in this HOME, with a final "/".
    QString DataHome() const { return Sub(".local/share/"); }
    QString CacheHome() const { return Sub(".cache/"); }
    QString StateHome() const { return Sub(".local/state/"); }

private:
    struct s_Saved {
        QByteArray value;
        bool set = false;
    };
    void KeepXdgInHome();

    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
    s_Saved m_oldXdg[4];
};
