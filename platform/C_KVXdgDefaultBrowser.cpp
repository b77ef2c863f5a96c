/*
 * Runs xdg-settings and turns its first output line into the browser's desktop entry. All three
 * texts are cleared first, so nothing from an earlier query survives a failure.
 */
#include "platform/C_KVXdgDefaultBrowser.h"

#include "platform/C_KVProgramOutput.h"

namespace {
const int kTimeoutMs = 5000;
}

C_KVXdgDefaultBrowser::C_KVXdgDefaultBrowser()
    : m_ownEnv(false)
{
}

C_KVXdgDefaultBrowser::C_KVXdgDefaultBrowser(const QProcessEnvironment& env)
    : m_ownEnv(true)
    , m_env(env)
{
}

bool C_KVXdgDefaultBrowser::Query(QString& application, QString& error, QString& comment) const
{
    application.clear();
    error.clear();
    comment.clear();
    const QProcessEnvironment env = m_ownEnv ? m_env : QProcessEnvironment::systemEnvironment();
    QByteArray output, errors;
    int exitCode = 0;
    const C_KVProgramOutput::e_Result result = C_KVProgramOutput::Run(QStringLiteral("xdg-settings"),
        { QStringLiteral("get"), QStringLiteral("default-web-browser") }, env, kTimeoutMs, output, errors, exitCode);
    // Taken before the result is checked, so whatever the tool wrote to its error output reaches
    // the caller on success too; simplified folds several lines into one.
    comment = QString::fromLocal8Bit(errors).simplified();
    if (result != C_KVProgramOutput::RUN_DONE) {
        error = C_KVProgramOutput::FailureText(QStringLiteral("xdg-settings"), result, exitCode);
        return false;
    }
    application = QString::fromLocal8Bit(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    // A successful run with an empty first line still counts as a failure.
    if (application.isEmpty()) {
        error = QStringLiteral("no default web browser is set");
        return false;
    }
    return true;
}
