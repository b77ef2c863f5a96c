#include "tests/support/KVTempHome.h"

#include <QDir>

namespace {

// The browsers' and other programs' folders under XDG_CONFIG_HOME follow HOME while the test lives.
void ForgetConfigHome(QByteArray& old, bool& had)
{
    had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    old = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace

C_KVTempHome::C_KVTempHome()
    : m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
    ForgetConfigHome(m_oldConfigHome, m_hadConfigHome);
}

C_KVTempHome::C_KVTempHome(const QString& parent)
    : m_dir(QDir(parent).exists() ? parent + QStringLiteral("/kvhome-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/kvhome-XXXXXX"))
    , m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
    ForgetConfigHome(m_oldConfigHome, m_hadConfigHome);
}

C_KVTempHome::~C_KVTempHome()
{
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_oldConfigHome);
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}
