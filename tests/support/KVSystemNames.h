// This machine's names as its own tools give them: the distribution from os-release, the kernel's
// release from /proc, the account from id(1). For tests of the texts the client writes about them.
#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace kvsystem {

inline QString OsReleaseName()
{
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch match
            = QRegularExpression(R"re(^PRETTY_NAME="?([^"\n]*)"?$)re", QRegularExpression::MultilineOption)
                  .match(QString::fromUtf8(file.readAll()));
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

inline QString KernelRelease()
{
    QFile file("/proc/sys/kernel/osrelease");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

inline QString AccountName()
{
    QProcess id;
    id.start("id", { "-un" });
    return id.waitForFinished(30000) ? QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed() : QString();
}

} // namespace kvsystem
