#include "platform/C_KVBrowserFolders.h"

#include "platform/C_KVIniFile.h"
#include "platform/KVXdgFolders.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString Home()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
}

// A profile path of profiles.ini as a folder, or "" when it would lead outside the root.
QString ProfileFolder(const QString& root, QString path, bool relative)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return QString();
    if (!relative)
        return QDir::cleanPath(path) + QLatin1Char('/');
    const QString base = QDir::cleanPath(root) + QLatin1Char('/');
    const QString folder = QDir::cleanPath(base + path);
    if (!folder.startsWith(base) || folder.size() <= base.size())
        return QString();
    return folder + QLatin1Char('/');
}

} // namespace

QString C_KVBrowserFolders::FirstExisting(const QStringList& folders)
{
    if (Home().isEmpty())
        return QString();
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir())
            return folder;
    return QString();
}

QString C_KVBrowserFolders::SafariFolder()
{
    return FirstExisting({ Home() + QStringLiteral("/Library/Safari/") });
}

QString C_KVBrowserFolders::FirefoxFolder()
{
    // Firefox now starts new profiles under XDG_CONFIG_HOME and keeps using ~/.mozilla where that
    // already holds them: the folder with a profiles.ini wins, then the first that exists.
    const QStringList folders { KVXdgConfigHome() + QStringLiteral("/mozilla/firefox/"),
        Home() + QStringLiteral("/.mozilla/firefox/"),
        Home() + QStringLiteral("/Library/Application Support/Firefox/") };
    if (Home().isEmpty())
        return QString();
    for (const QString& folder : folders)
        if (QFileInfo(folder + QStringLiteral("profiles.ini")).isFile())
            return folder;
    return FirstExisting(folders);
}

QString C_KVBrowserFolders::ChromeFolder()
{
    return FirstExisting({ KVXdgConfigHome() + QStringLiteral("/google-chrome/"),
        Home() + QStringLiteral("/Library/Application Support/Google/Chrome/") });
}

QString C_KVBrowserFolders::SafariCookieFile()
{
    const QString home = Home();
    return home.isEmpty() ? QString() : home + QStringLiteral("/Library/Cookies/Cookies.plist");
}

QStringList C_KVBrowserFolders::FirefoxProfileFolders()
{
    const QString root = FirefoxFolder();
    C_KVIniFile ini;
    if (root.isEmpty() || !ini.Load(root + QStringLiteral("profiles.ini")))
        return {};

    QStringList installDefaults, defaults, others;
    for (const QString& section : ini.Sections()) {
        // Newer versions name each installation's default profile in an "Install..." section.
        if (section.startsWith(QLatin1String("Install"))) {
            const QString path = ini.Value(section, QStringLiteral("Default"));
            installDefaults << ProfileFolder(root, path, !path.startsWith(QLatin1Char('/')));
        } else if (section.startsWith(QLatin1String("Profile"))) {
            // As Firefox reads it: relative only when IsRelative is 1.
            const QString folder = ProfileFolder(root, ini.Value(section, QStringLiteral("Path")),
                ini.Value(section, QStringLiteral("IsRelative")).trimmed() == QLatin1String("1"));
            if (ini.Value(section, QStringLiteral("Default")) == QLatin1String("1"))
                defaults << folder;
            else
                others << folder;
        }
    }
    QStringList folders;
    for (const QString& folder : installDefaults + defaults + others)
        if (!folder.isEmpty() && !folders.contains(folder))
            folders << folder;
    return folders;
}

QStringList C_KVBrowserFolders::FirefoxCookieStores()
{
    QStringList stores;
    for (const QString& folder : FirefoxProfileFolders()) {
        const QString store = folder + QStringLiteral("cookies.sqlite");
        if (QFileInfo(store).isFile())
            stores << store;
    }
    return stores;
}

QStringList C_KVBrowserFolders::ChromeCookieStores()
{
    const QString root = ChromeFolder();
    if (root.isEmpty())
        return {};
    QStringList stores;
    // Recent versions moved the store into "Network"; an older copy may stay beside it.
    for (const QString& relative : { QStringLiteral("Default/Network/Cookies"), QStringLiteral("Default/Cookies") })
        if (QFileInfo(root + relative).isFile())
            stores << root + relative;
    return stores;
}
