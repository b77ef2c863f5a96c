// Runs one of the desktop's query tools (xdg-settings, gsettings) and collects what it prints, for the
// layers that read a desktop setting through such a tool.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class C_KVProgramOutput
{
public:
    enum e_Result { RUN_DONE, PROGRAM_NOT_FOUND, PROGRAM_FAILED };

    // The program is looked for in the PATH of env and runs with env. RUN_DONE only for an exit code of 0;
    // exitCode is -1 when the program did not start, crashed or ran out of time.
    static e_Result Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
        int timeoutMs, QByteArray& output, QByteArray& errors, int& exitCode);
    // What went wrong in a run, for the layers' error texts; "" for RUN_DONE.
    static QString FailureText(const QString& program, e_Result result, int exitCode);
};
