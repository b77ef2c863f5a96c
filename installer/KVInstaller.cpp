// The installer program: started detached by the client, without arguments, from the installer
// folder of the application; puts the verified update files in place and logs what it did.
#include "installer/C_KVInstallerJob.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/");
    C_KVInstallerJob job(folder);
    const bool ok = job.Run();

    QFile log(folder + QStringLiteral("installer.log"));
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss "));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QTextStream out(&log);
        for (const QString& line : job.Log())
            out << stamp << line << '\n';
        out << stamp << (ok ? "update installed" : "update not installed") << '\n';
    }
    for (const QString& line : job.Log())
        std::fprintf(stderr, "KVInstaller: %s\n", qPrintable(line));
    return ok ? 0 : 1;
}
