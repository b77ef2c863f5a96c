/*
 * Runs a program to its end within a time limit and hands back its two output streams and exit
 * code. Run resolves the program itself, then starts, waits and collects; FailureText turns its
 * result and exit code into a message.
 */
#include "platform/C_KVProgramOutput.h"

#include <QProcess>
#include <QStandardPaths>

C_KVProgramOutput::e_Result C_KVProgramOutput::Run(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& env, int timeoutMs, QByteArray& output, QByteArray& errors, int& exitCode)
{
    output.clear();
    errors.clear();
    // Stays -1 on each return before a normal exit, which is how FailureText tells "did not
    // answer" from a real exit code.
    exitCode = -1;
    // QProcess would search the PATH of this process, not the one the caller gave.
    const QStringList paths = env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    const QString path = paths.isEmpty() ? QString() : QStandardPaths::findExecutable(program, paths);
    if (path.isEmpty())
        return PROGRAM_NOT_FOUND;

    QProcess process;
    process.setProcessEnvironment(env);
    // A program that reads its input meets the end at once instead of waiting until the timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(path, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(timeoutMs))
        return PROGRAM_FAILED;
    // The limit applies to the start and to the finish separately, so a run can last about twice
    // timeoutMs.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return PROGRAM_FAILED;
    }
    // Collected before the status checks, so a failing program's error text still reaches the
    // caller.
    output = process.readAllStandardOutput();
    errors = process.readAllStandardError();
    if (process.exitStatus() != QProcess::NormalExit)
        return PROGRAM_FAILED;
    exitCode = process.exitCode();
    return exitCode == 0 ? RUN_DONE : PROGRAM_FAILED;
}

QString C_KVProgramOutput::FailureText(const QString& program, e_Result result, int exitCode)
{
    switch (result) {
    case PROGRAM_NOT_FOUND:
        return program + QStringLiteral(" is not installed");
    case PROGRAM_FAILED:
        return exitCode < 0 ? program + QStringLiteral(" did not answer")
                            : program + QStringLiteral(" failed with exit code %1").arg(exitCode);
    case RUN_DONE:
        break;
    }
    return QString();
}
