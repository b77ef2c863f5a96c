/*
 * Asks xdg-mime for the desktop entry that handles a scheme and maps it to an application path.
 * Query clears both texts first, then fills application on success or error on failure.
 */
#include "platform/C_KVXdgDefaultApplication.h"

#include "platform/C_KVProgramOutput.h"

namespace {
const int kTimeoutMs = 5000;
}

C_KVXdgDefaultApplication::C_KVXdgDefaultApplication()
    : m_ownEnv(false)
{
}

C_KVXdgDefaultApplication::C_KVXdgDefaultApplication(const QProcessEnvironment& env)
    : m_ownEnv(true)
    , m_env(env)
{
}

// The match ignores case and looks anywhere in the name: "thunderbird.desktop" becomes
// "thunderbird.desktop/Thunderbird.app/", while other entries pass through unchanged.
QString C_KVXdgDefaultApplication::ApplicationPath(const QString& entry)
{
    if (entry.contains(QLatin1String("thunderbird"), Qt::CaseInsensitive))
        return entry + QStringLiteral("/Thunderbird.app/");
    return entry;
}

bool C_KVXdgDefaultApplication::Query(const QString& scheme, QString& application, QString& error) const
{
    application.clear();
    error.clear();
    const QProcessEnvironment env = m_ownEnv ? m_env : QProcessEnvironment::systemEnvironment();
    QByteArray output, errors;
    int exitCode = 0;
    const C_KVProgramOutput::e_Result result = C_KVProgramOutput::Run(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme }, env,
        kTimeoutMs, output, errors, exitCode);
    if (result != C_KVProgramOutput::RUN_DONE) {
        error = C_KVProgramOutput::FailureText(QStringLiteral("xdg-mime"), result, exitCode);
        return false;
    }
    // Just the first output line counts. A run that succeeds but prints nothing there means no
    // default is set, which is reported as an error of its own.
    const QString entry = QString::fromLocal8Bit(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (entry.isEmpty()) {
        error = QStringLiteral("no default application is set for ") + scheme;
        return false;
    }
    application = ApplicationPath(entry);
    return true;
}
