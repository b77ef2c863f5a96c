// The stand-in service for a benchmark: started quietly on a free port with one account, its data in
// the given folder.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

// The port the stand-in listens on; 0 when it did not come up within 10 s.
inline int StartBenchStandin(QProcess& process, const QString& folder, const QString& account)
{
    const QString portFile = QDir(folder).filePath(QStringLiteral("port"));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral(KV_STANDIN_PROGRAM),
        { "--port", "0", "--port-file", portFile, "--data", QDir(folder).filePath(QStringLiteral("data")), "--quiet",
            "--account", account });
    QDeadlineTimer deadline(10000);
    int port = 0;
    while (port == 0 && !deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            port = file.readAll().trimmed().toInt();
        else
            QThread::msleep(20);
    }
    return port;
}
