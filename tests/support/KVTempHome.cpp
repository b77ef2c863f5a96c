#include "tests/support/KVTempHome.h"

C_KVTempHome::C_KVTempHome()
    : m_hadHome(qEnvironmentVariableIsSet("HOME"))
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
