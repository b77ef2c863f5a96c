/*
 * Works out where browsers keep their bookmarks, from the environment and the disk on each call,
 * with nothing cached. ChromeFile chooses one browser folder, and the profile methods derive
 * theirs from that choice, so the default file and the profiles belong to the same browser. A path
 * returned here need not exist, so callers have to be ready for a missing file.
 */
#include "sources/contacts/C_KVBookmarkPlaces.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVProcess.h"
#include "platform/C_KVBrowserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// With HOME unset this is "", and paths built on it start at the root, as in "/.config".
QString Home()
{
    return QDir::cleanPath(QString::fromLocal8Bit(qgetenv("HOME")));
}

QString ConfigHome()
{
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // Only an absolute setting counts: "/data/cfg/" gives "/data/cfg", while "cfg" or an unset
    // variable falls back to ".config" in the home folder.
    return config.startsWith(QLatin1Char('/')) ? QDir::cleanPath(config) : Home() + QStringLiteral("/.config");
}

} // namespace

QStringList C_KVBookmarkPlaces::ChromeCandidates()
{
    // The order is the order of preference in ChromeFile, and the last entry is also its fallback.
    return { ConfigHome() + QStringLiteral("/google-chrome/Default/Bookmarks"),
        ConfigHome() + QStringLiteral("/chromium/Default/Bookmarks"),
        Home() + QStringLiteral("/Library/Application Support/Google/Chrome/Default/Bookmarks") };
}

QString C_KVBookmarkPlaces::ChromeFile()
{
    const QStringList candidates = ChromeCandidates();
    // Files are tried for all candidates before folders, so a Chromium with bookmarks wins over a
    // Chrome that has only an empty profile folder.
    for (const QString& file : candidates)
        if (FileExists(file))
            return file;
    // A browser that has no bookmarks yet: a restore writes them where it will look.
    for (const QString& file : candidates)
        if (DirExists(QFileInfo(file).path()))
            return file;
    // With neither a file nor a folder found, the last candidate is returned, so the result is
    // never empty.
    return candidates.last();
}

QStringList C_KVBookmarkPlaces::ChromeProfiles()
{
    // Two steps up from the file: ".../google-chrome/Default/Bookmarks" gives ".../google-chrome",
    // the folder that holds "Local State" and the profiles.
    const QString root = QFileInfo(QFileInfo(ChromeFile()).path()).path();
    QFile file(root + QStringLiteral("/Local State"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing key or a value of another type turns into an empty object at each step, so a
    // damaged file gives an empty list, not an error.
    const QJsonObject cache = QJsonDocument::fromJson(file.readAll())
                                  .object()
                                  .value(QStringLiteral("profile"))
                                  .toObject()
                                  .value(QStringLiteral("info_cache"))
                                  .toObject();
    QStringList profiles;
    // "Default" is left out because ChromeFile already covers it. The other test rejects unusable
    // names only; a listed profile may have no bookmarks file.
    for (const QString& name : cache.keys())
        if (name != QLatin1String("Default") && !ChromeProfileFile(name).isEmpty())
            profiles << name;
    std::sort(profiles.begin(), profiles.end());
    return profiles;
}

QString C_KVBookmarkPlaces::ChromeProfileFile(const QString& profile)
{
    // One folder right below the browser's own, whatever the name says.
    if (profile.isEmpty() || profile == QLatin1String(".") || profile == QLatin1String("..")
        || profile.contains(QLatin1Char('/')) || profile.contains(QChar(0)))
        return QString();
    // "Profile 1" gives the browser's folder followed by "/Profile 1/Bookmarks".
    const QString root = QFileInfo(QFileInfo(ChromeFile()).path()).path();
    return root + QLatin1Char('/') + profile + QStringLiteral("/Bookmarks");
}

QString C_KVBookmarkPlaces::SafariFile()
{
    return Home() + QStringLiteral("/Library/Safari/") + QStringLiteral("Bookmarks.plist");
}

QString C_KVBookmarkPlaces::FirefoxPlaces()
{
    const QStringList profiles = C_KVBrowserFolders::FirefoxProfileFolders();
    // The file name is joined without a slash, so the folder must already end in one. Only the
    // first profile is used.
    return profiles.isEmpty() ? QString() : profiles.first() + QStringLiteral("places.sqlite");
}

bool C_KVBookmarkPlaces::AnyRunning(const QStringList& names)
{
    for (const QString& name : names) {
        qint32 pids[10];
        quint32 count = 0;
        // Any result other than these two counts as not running and the next name is tried; an
        // empty list gives false.
        const int found = GetAllPIDsForProcessName(name.toLocal8Bit().constData(), pids, 10, &count, nullptr);
        // More matches than room still means it runs.
        if (found == 0 || found == -5)
            return true;
    }
    return false;
}
