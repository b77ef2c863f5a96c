#include "tests/support/KVTempHome.h"

#include <QDir>

C_KVTempHome::C_KVTempHome()
    : m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
}

C_KVTempHome::C_KVTempHome(const QString& parent)
    : m_dir(QDir(parent).exists() ? parent + QStringLiteral("/kvhome-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/kvhome-XXXXXX"))
    , m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
}

C_KVTempHome::~C_KVTempHome()
{
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}
