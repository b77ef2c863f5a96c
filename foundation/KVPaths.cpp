/*
 * Tells where folders lie and what the program is called, and takes path texts apart. The centre's
 * short-hands go through FromCentre, which looks for the centre on each call and uses a local
 * default while there is none. Most standard folders go through Cached, which computes a slot once
 * and keeps it in the shared st_FolderCache; the Set functions overwrite slots of that cache
 * through Store. The drive roots have a list and a lock of their own.
 */
#include "foundation/KVPaths.h"

#include "foundation/I_KVCentreFolders.h"
#include "platform/C_KVVolumeNames.h"
#include "platform/KVXdgFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <functional>

namespace {

// Indexes into the arrays of st_FolderCache. SLOT_COUNT gives their size, so it must stay last.
enum e_FolderSlot {
    SLOT_DOCS,
    SLOT_IMAGES,
    SLOT_MUSIC,
    SLOT_VIDEOS,
    SLOT_DESKTOP,
    SLOT_LOCAL_APPDATA,
    SLOT_SYSTEM_TEMP,
    SLOT_PROGRAM_FILES,
    SLOT_USER_DIRECTORY,
    SLOT_WINDOWS,
    SLOT_DOCUMENT_AND_SETTINGS,
    SLOT_FAVORIT,
    SLOT_RECENT,
    SLOT_COOKIES,
    SLOT_INTERNET_TEMP,
    SLOT_COUNT
};

// One lock for every slot: the first filling happens once even under concurrent first calls, and a
// setter never races a reader.
struct st_FolderCache {
    QMutex mutex;
    QString values[SLOT_COUNT];
    // A separate flag, because "" is a valid kept value: GetWindowsPath() stores it and must not
    // compute again.
    bool filled[SLOT_COUNT] = {};
};

st_FolderCache& Cache()
{
    // Built at first use, under the language's guarantee of a single initialisation, so it is
    // ready even for calls made while other statics are being set up.
    static st_FolderCache cache;
    return cache;
}

// Runs compute while holding the lock. The mutex is not recursive, so compute must not call a
// getter that itself uses Cached, nor a Set function: the thread would wait for itself.
QString Cached(e_FolderSlot slot, const std::function<QString()>& compute)
{
    st_FolderCache& cache = Cache();
    QMutexLocker locker(&cache.mutex);
    if (!cache.filled[slot]) {
        cache.values[slot] = compute();
        cache.filled[slot] = true;
    }
    // The returned copy is made before the locker releases the mutex, so a later Store cannot
    // change it under the caller.
    return cache.values[slot];
}

// Marks the slot as filled, so a value set before the first read keeps compute from ever running
// for it. The text is kept as given; no final "/" is added.
void Store(e_FolderSlot slot, const QString& value)
{
    st_FolderCache& cache = Cache();
    QMutexLocker locker(&cache.mutex);
    cache.values[slot] = value;
    cache.filled[slot] = true;
}

QString Home()
{
    return qEnvironmentVariable("HOME");
}

QString FallbackUserPath()
{
    return GetAllUserAppDataPath() + QStringLiteral("KVBackup/");
}

QString FallbackTmpPath()
{
    return GetLocalAppCachePath() + QStringLiteral("KVBackup/Tmp/KVBackup/");
}

// The folder user-dirs.dirs gives, else the XDG default below HOME; with a final "/".
QString UserFolder(e_KVUserDir dir)
{
    const QString folder = KVXdgUserDir(dir);
    if (!folder.isEmpty())
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return Home() + QLatin1Char('/') + KVXdgDefaultUserDirName(dir) + QLatin1Char('/');
}

QString FallbackAppPath()
{
    QString folder;
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The centre's answer is returned even when it is empty; the fallback counts only while no centre
// exists. As nothing is cached, results switch to the centre's as soon as it is there.
QString FromCentre(QString (I_KVCentreFolders::*getter)() const, const std::function<QString()>& fallback)
{
    if (I_KVCentreFolders* centre = GetCentreFolders())
        return (centre->*getter)();
    return fallback();
}

QString NoFallback()
{
    return QString();
}

struct st_DriveList {
    QMutex mutex;
    QStringList drives;
};

st_DriveList& Drives()
{
    static st_DriveList list;
    return list;
}

} // namespace

QString userpath()
{
    return FromCentre(&I_KVCentreFolders::GetUserPath, FallbackUserPath);
}

QString appath()
{
    return FromCentre(&I_KVCentreFolders::GetAppPath, FallbackAppPath);
}

QString installerpath()
{
    // Starts from FallbackAppPath() directly, since this branch runs only when the centre was
    // found absent.
    return FromCentre(&I_KVCentreFolders::GetInstallerPath,
        [] { return FallbackAppPath() + QStringLiteral("Installer/InstallFiles/"); });
}

QString tmppath()
{
    return FromCentre(&I_KVCentreFolders::GetTmpPath, FallbackTmpPath);
}

QString bkpath()
{
    return FromCentre(&I_KVCentreFolders::GetBackupPath, [] { return FallbackTmpPath() + QStringLiteral("Backup/"); });
}

QString cachepath()
{
    return FromCentre(
        &I_KVCentreFolders::GetCachePath, [] { return GetLocalAppCachePath() + QStringLiteral("KVBackup/cache/"); });
}

QString GetAppName()
{
    return FromCentre(&I_KVCentreFolders::GetAppName, NoFallback);
}

QString ExeGuiName()
{
    return FromCentre(&I_KVCentreFolders::GetExeGuiName, NoFallback);
}

QString ExeCoreName()
{
    return FromCentre(&I_KVCentreFolders::GetExeCoreName, NoFallback);
}

QString GetAppClient()
{
    return FromCentre(&I_KVCentreFolders::GetClient, NoFallback);
}

QString GetAppVersion()
{
    return FromCentre(&I_KVCentreFolders::GetVersion, NoFallback);
}

QString GetRelease()
{
    return FromCentre(&I_KVCentreFolders::GetReleaseID, NoFallback);
}

QString GetServiceDescription()
{
    return FromCentre(&I_KVCentreFolders::GetServiceDescription, NoFallback);
}

QString GetServiceName()
{
    return FromCentre(&I_KVCentreFolders::GetServiceName, NoFallback);
}

QString ExtractPath(const QString& path)
{
    QString text = path;
    if (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    // A backslash separates only when the text holds no "/" at all: "C:\a\b" has its last one at 4
    // and gives "C:\a\".
    int last = text.lastIndexOf(QLatin1Char('/'));
    if (last < 0)
        last = text.lastIndexOf(QLatin1Char('\\'));
    return last < 0 ? QString() : text.left(last + 1);
}

QString ExtractFileName(const QString& path)
{
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractName(const QString& path)
{
    return ExtractFileName(path.endsWith(QLatin1Char('/')) ? path.left(path.size() - 1) : path);
}

QString extension(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

void FixSlashDoc(QString& path)
{
    if (path.isEmpty()) {
        path = QStringLiteral("/");
        return;
    }
    // Leaves such a path as it is, so "/a//b/" keeps its double separator.
    if (path.endsWith(QLatin1Char('/')))
        return;
    // cleanPath drops a final separator except for the root, so "/a/./b" becomes "/a/b" and needs
    // one added, while "/." becomes "/" and must not get a second.
    path = QDir::cleanPath(path);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
}

QString ShortPath(const QString& path)
{
    return path;
}

QString LongPath(const QString& path)
{
    return path;
}

QString GetMyDocsPath()
{
    return Cached(SLOT_DOCS, [] { return UserFolder(KVUSERDIR_DOCUMENTS); });
}

QString GetImagesPath()
{
    return Cached(SLOT_IMAGES, [] { return UserFolder(KVUSERDIR_PICTURES); });
}

QString GetMusicPath()
{
    return Cached(SLOT_MUSIC, [] { return UserFolder(KVUSERDIR_MUSIC); });
}

QString GetVideosPath()
{
    return Cached(SLOT_VIDEOS, [] { return UserFolder(KVUSERDIR_VIDEOS); });
}

QString GetDesktopPath()
{
    return Cached(SLOT_DESKTOP, [] {
        const QString named = KVXdgUserDir(KVUSERDIR_DESKTOP);
        if (!named.isEmpty())
            return named.endsWith(QLatin1Char('/')) ? named : named + QLatin1Char('/');
        QString home = QDir::homePath(); // HOME, or "/" when unset
        if (!home.endsWith(QLatin1Char('/')))
            home += QLatin1Char('/');
        const QString desktop = home + QStringLiteral("Desktop/");
        // Tested only when the slot is first filled; a "Desktop" folder created later does not
        // change the answer in this process.
        return QFileInfo(desktop).isDir() ? desktop : home + QStringLiteral("Bureau/");
    });
}

QString GetLocalAppDataPath()
{
    // GetAllUserAppDataPath takes no lock and uses no slot, so it may run inside Cached. A later
    // change of the environment shows there but not here.
    return Cached(SLOT_LOCAL_APPDATA, GetAllUserAppDataPath);
}

QString GetAllUserAppDataPath()
{
    return KVXdgDataHome() + QLatin1Char('/');
}

QString GetLocalAppCachePath()
{
    return KVXdgCacheHome() + QLatin1Char('/');
}

QString GetLocalAppStatePath()
{
    return KVXdgStateHome() + QLatin1Char('/');
}

QString GetSystemTempPath()
{
    return Cached(SLOT_SYSTEM_TEMP, [] {
        const QString dir = qEnvironmentVariable("TMPDIR");
        return dir.isEmpty() ? QStringLiteral("/tmp/") : dir;
    });
}

QString GetProgramFiles()
{
    return Cached(SLOT_PROGRAM_FILES, [] { return QStringLiteral("/Applications/"); });
}

QString GetUserDirectory()
{
    return Cached(SLOT_USER_DIRECTORY, [] { return QStringLiteral("/"); });
}

QString GetCommonProgramMenu()
{
    return QStringLiteral("/");
}

QString GetWindowsPath()
{
    return Cached(SLOT_WINDOWS, NoFallback);
}

QString GetDocumentAndSettingsPath()
{
    return Cached(SLOT_DOCUMENT_AND_SETTINGS, NoFallback);
}

QString GetFavoritPath()
{
    // "" until SetFavoritPath stores a folder in this slot; the cookies folder works the same way.
    return Cached(SLOT_FAVORIT, NoFallback);
}

QString GetRecentPath()
{
    return Cached(SLOT_RECENT, NoFallback);
}

QString GetCookiesPath()
{
    return Cached(SLOT_COOKIES, NoFallback);
}

QString GetInternetTempPath()
{
    return Cached(SLOT_INTERNET_TEMP, NoFallback);
}

bool IsASystemPath(const QString&)
{
    return false;
}

void SetMyDocsPath(const QString& path)
{
    Store(SLOT_DOCS, path);
}

void SetDesktopPath(const QString& path)
{
    Store(SLOT_DESKTOP, path);
}

void SetFavoritPath(const QString& path)
{
    Store(SLOT_FAVORIT, path);
}

void SetCookiesPath(const QString& path)
{
    Store(SLOT_COOKIES, path);
}

void SetMyImagesPath(const QString& path)
{
    Store(SLOT_IMAGES, path);
}

void SetMyMusicPath(const QString& path)
{
    Store(SLOT_MUSIC, path);
}

void SetMyVideosPath(const QString& path)
{
    Store(SLOT_VIDEOS, path);
}

// Swaps the leading code for its folder: with documents in "/home/u/Documents/", "0|4|a.txt" gives
// "/home/u/Documents/a.txt". The code "0|0|" stands for no folder and is just stripped. A code not
// in the table, such as "0|1|", gives "".
QString id2Folder(const QString& text)
{
    static const struct {
        const char* code;
        // Held as functions, not texts, so a folder is looked up at each expansion and one
        // replaced by a Set function takes effect.
        QString (*folder)();
    } codes[] = {
        { "0|0|", NoFallback },
        { "0|2|", GetDesktopPath },
        { "0|3|", GetFavoritPath },
        { "0|4|", GetMyDocsPath },
        { "0|5|", GetCookiesPath },
        { "0|6|", GetImagesPath },
        { "0|7|", GetMusicPath },
        { "0|8|", GetVideosPath },
    };
    // No code is the start of another, as they have equal length and differ, so the order of the
    // table does not matter.
    for (const auto& entry : codes) {
        const QString code = QLatin1String(entry.code);
        if (text.startsWith(code)) {
            QString result = text;
            return result.replace(code, entry.folder());
        }
    }
    return QString();
}

// Replaces in place, one character for one, so the length stays: "a:b?.txt" becomes "a_b_.txt".
// "/" is not in the set and stays, so a path keeps its components.
void SetValidWindowsFileName(QString& name)
{
    static const QString forbidden = QStringLiteral("?\\*<>|:\"");
    for (QChar& c : name) {
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    }
}

QString GetDriveName(const QString& path)
{
    if (path != QLatin1String("/"))
        return QString();
    // Asked on each call rather than kept, unlike the drive list.
    const QString label = C_KVVolumeNames::BootVolumeLabel();
    return label.isEmpty() ? QCoreApplication::translate("QObject", "Disque local") : label;
}

QStringList GetDrives(const QString&, bool refresh)
{
    st_DriveList& list = Drives();
    QMutexLocker locker(&list.mutex);
    // An empty list also means "not read yet", so a reading that found no roots is repeated at the
    // next call.
    if (refresh || list.drives.isEmpty()) {
        list.drives.clear();
        const QFileInfoList roots = QDir::drives();
        for (const QFileInfo& root : roots)
            list.drives.append(root.absoluteFilePath().toUpper());
    }
    // Copied while the lock is held, so a refresh by another thread does not disturb the caller's
    // list.
    return list.drives;
}
