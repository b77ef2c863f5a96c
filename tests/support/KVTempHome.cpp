#include "tests/support/KVTempHome.h"

#include <QDir>

C_KVTempHome::C_KVTempHome()
    : m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
    KeepConfigInHome();
}

C_KVTempHome::C_KVTempHome(const QString& parent)
    : m_dir(QDir(parent).exists() ? parent + QStringLiteral("/kvhome-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/kvhome-XXXXXX"))
    , m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
    KeepConfigInHome();
}

void C_KVTempHome::KeepConfigInHome()
{
    // The user's own XDG_CONFIG_HOME would lead the client's autostart entries and browser folders
    // out of the temporary HOME.
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

C_KVTempHome::~C_KVTempHome()
{
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}
