#include "foundation/KVSystemInfo.h"

#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"
#include "platform/C_KVFileBrowserInfo.h"
#include "platform/C_KVMachineName.h"
#include "platform/C_KVVolumeSize.h"
#include "platform/I_KVReachability.h"

#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <array>

#include <pwd.h>
#include <unistd.h>

bool IsInternetConnected(const QString& url)
{
    const int slashes = url.indexOf("//");
    const QString rest = slashes >= 0 ? url.mid(slashes + 2) : url;
    const int slash = rest.indexOf('/');
    const QString host = slash >= 0 ? rest.left(slash) : rest;
    const quint16 port = url.startsWith("https:", Qt::CaseInsensitive) ? 443 : 80;

    quint32 flags = 0;
    switch (GetReachability()->Query(host.toUtf8(), port, flags)) {
    case I_KVReachability::QUERY_NOT_MADE:
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "IsInternetConnected > SCNetworkReachabilityCreateWithName error",
            KVREPORT_ERROR, 2048);
        return false;
    case I_KVReachability::FLAGS_NOT_READ:
        KVReport(QString(KVREPORT_ERROR_PREFIX) + "IsInternetConnected > SCNetworkReachabilityGetFlags error",
            KVREPORT_ERROR, 2048);
        return false;
    case I_KVReachability::QUERY_DONE:
        break;
    }
    // Reachable means the reachable bit without a connection still to be made; the other bits (local,
    // direct, transient) only say how.
    const bool reachable
        = (flags & I_KVReachability::FLAG_REACHABLE) && !(flags & I_KVReachability::FLAG_CONNECTION_REQUIRED);
    if (!reachable) {
        KVReport("IsInternetConnected > " + host + " Connection false", KVREPORT_PRIMARY, 1);
        return false;
    }
    return true;
}

QPair<quint64, quint64> GetDriveSizeInfo(const QString& path)
{
    const QPair<quint64, quint64> unknown(~0ULL, ~0ULL);
    QString folder = path;
    if (!QFileInfo(path).isDir()) {
        // The nearest existing folder above the path; "/" always is one.
        folder = "/";
        const QStringList parts = path.split('/', Qt::SkipEmptyParts);
        for (int n = parts.size() - 1; n > 0; --n) {
            QString candidate = "/";
            for (int i = 0; i < n; ++i)
                candidate += parts.at(i) + "/";
            if (QFileInfo(candidate).isDir()) {
                folder = candidate;
                break;
            }
        }
    }
    quint64 free = 0;
    quint64 total = 0;
    if (!C_KVVolumeSize::Query(folder.toUtf8(), free, total))
        return unknown;
    return { free, total };
}

quint64 GetDriveFreeSize(const QString& path)
{
    return GetDriveSizeInfo(path).first;
}

quint64 GetDriveTotalSize(const QString& path)
{
    return GetDriveSizeInfo(path).second;
}

namespace {
QString DiskLine(const QString& label, const QString& path)
{
    const QPair<quint64, quint64> size = GetDriveSizeInfo(path);
    const double gigabyte = 1024.0 * 1024.0 * 1024.0;
    return label + " (" + path.left(2) + ") :" + QString::number(static_cast<double>(size.first) / gigabyte, 'f', 3)
        + " Go / " + QString::number(static_cast<double>(size.second) / gigabyte, 'f', 3) + " Go";
}
} // namespace

QString GetDiskSpace()
{
    QString report;
    const QString application = appath();
    if (application.size() > 2)
        report += DiskLine("Installation Disk", application);
    const QString temporary = tmppath();
    if (temporary.size() > 2)
        report += "\n" + DiskLine("Temporary Disk", temporary);
    return report + "\n";
}

QString GetOS()
{
    // The distribution as its os-release names it, and the kernel it runs on.
    return "OS : " + QSysInfo::prettyProductName() + ", Linux " + QSysInfo::kernelVersion();
}

QString GetRam()
{
    return "Memory : not implemented";
}

QString GetAppRam()
{
    return QString();
}

bool IsOSVista()
{
    return false;
}

bool IsOSSeven()
{
    return false;
}

QString GetUserName()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.mid(home.lastIndexOf('/') + 1);
}

QString GetSystemUserName()
{
    std::array<char, 4096> buffer {};
    passwd entry {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return GetUserName();
}

QString GetComputerName()
{
    return C_KVMachineName::Read();
}

QString GetDisplayFolderName(const QString& path)
{
    QString name;
    bool hidden = false;
    if (!C_KVFileBrowserInfo::LookUp(path, name, hidden))
        return QString();
    return name;
}

bool IsFinderVisible(const QString& path)
{
    QString clean = path;
    while (clean.endsWith('/'))
        clean.chop(1);
    if (clean.mid(clean.lastIndexOf('/') + 1).startsWith('.'))
        return false;
    QString name;
    bool hidden = false;
    if (!C_KVFileBrowserInfo::LookUp(path, name, hidden))
        return true;
    return hidden;
}
