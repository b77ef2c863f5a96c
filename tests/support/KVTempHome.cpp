/*
 * Swaps HOME for a temporary folder and unsets the XDG variables while the object lives, then
 * restores them. It keeps each old value together with whether it was set, since unset and empty
 * are different states. The environment belongs to the whole process, so nested objects must end
 * in reverse order.
 */
#include "tests/support/KVTempHome.h"

#include <QDir>

C_KVTempHome::C_KVTempHome()
    : m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
    KeepXdgInHome();
}

C_KVTempHome::C_KVTempHome(const QString& parent)
    : m_dir(QDir(parent).exists() ? parent + QStringLiteral("/kvhome-XXXXXX")
                                  : QDir::tempPath() + QStringLiteral("/kvhome-XXXXXX"))
    , m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", m_dir.path().toUtf8());
    KeepXdgInHome();
}

namespace {

// m_oldXdg uses the same indexes, and its size and both loops are fixed at 4, so they must change
// along with this list.
const char* const kXdgVariables[4] = { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" };

} // namespace

void C_KVTempHome::KeepXdgInHome()
{
    // The user's own XDG folders would lead the client's data, logs, autostart entries and browser
    // folders out of the temporary HOME.
    for (int i = 0; i < 4; ++i) {
        m_oldXdg[i].set = qEnvironmentVariableIsSet(kXdgVariables[i]);
        m_oldXdg[i].value = qgetenv(kXdgVariables[i]);
        qunsetenv(kXdgVariables[i]);
    }
}

C_KVTempHome::~C_KVTempHome()
{
    for (int i = 0; i < 4; ++i) {
        if (m_oldXdg[i].set)
            qputenv(kXdgVariables[i], m_oldXdg[i].value);
        else
            qunsetenv(kXdgVariables[i]);
    }
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}
