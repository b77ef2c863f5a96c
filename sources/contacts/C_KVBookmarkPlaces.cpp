#include "sources/contacts/C_KVBookmarkPlaces.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVProcess.h"
#include "platform/C_KVBrowserFolders.h"
#include "platform/C_KVIniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Home()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
}

QString ConfigHome()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    return config.startsWith(QLatin1Char('/')) ? QDir::cleanPath(config) : Home() + QStringLiteral("/.config");
}

QString Folded(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

} // namespace

QStringList C_KVBookmarkPlaces::ChromeCandidates()
{
    return { ConfigHome() + QStringLiteral("/google-chrome/Default/Bookmarks"),
        ConfigHome() + QStringLiteral("/chromium/Default/Bookmarks"),
        Home() + QStringLiteral("/Library/Application Support/Google/Chrome/Default/Bookmarks") };
}

QString C_KVBookmarkPlaces::ChromeFile(bool& settled)
{
    const QStringList candidates = ChromeCandidates();
    settled = true;
    for (const QString& file : candidates)
        if (FileExists(file))
            return file;
    // A browser that has no bookmarks yet: a restore writes them where it will look.
    for (const QString& file : candidates)
        if (DirExists(QFileInfo(file).path()))
            return file;
    settled = false;
    return candidates.last();
}

QString C_KVBookmarkPlaces::SafariFile()
{
    return Home() + QStringLiteral("/Library/Safari/") + QStringLiteral("Bookmarks.plist");
}

QString C_KVBookmarkPlaces::FirefoxPlaces()
{
    const QString base = C_KVBrowserFolders::FirefoxFolder();
    C_KVIniFile ini;
    if (base.isEmpty() || !FileExists(base + QStringLiteral("profiles.ini"))
        || !ini.Load(base + QStringLiteral("profiles.ini")))
        return QString();
    const QString group = QStringLiteral("Profile0");
    const QString path = Folded(ini.Value(group, QStringLiteral("Path")));
    if (ini.Value(group, QStringLiteral("IsRelative")).trimmed().toInt() != 1)
        return Folded(path + QStringLiteral("/places.sqlite"));
    // profiles.ini is another program's file: its relative profile stays inside Firefox's folder.
    const QString root = QDir::cleanPath(base) + QLatin1Char('/');
    if (!QDir::cleanPath(root + path + QStringLiteral("/places.sqlite")).startsWith(root))
        return QString();
    return Folded(base + path + QStringLiteral("/places.sqlite"));
}

bool C_KVBookmarkPlaces::AnyRunning(const QStringList& names)
{
    for (const QString& name : names) {
        qint32 pids[10];
        quint32 count = 0;
        const int found = GetAllPIDsForProcessName(name.toLocal8Bit().constData(), pids, 10, &count, nullptr);
        // More matches than room still means it runs.
        if (found == 0 || found == -5)
            return true;
    }
    return false;
}
