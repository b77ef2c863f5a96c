// The engine's folders and path texts: short-hands for the application centre's folders and names,
// the user's and the system's standard folders, and helpers that take path texts apart.
#pragma once

#include <QString>
#include <QStringList>

// The application centre's folders and names, as the centre gives them (I_KVCentreFolders). Before the
// centre is installed: userpath() is GetAllUserAppDataPath() + "KVBackup/", tmppath() is
// GetLocalAppCachePath() + "KVBackup/Tmp/KVBackup/", bkpath() tmppath() + "Backup/", cachepath()
// GetLocalAppCachePath() + "KVBackup/cache/", appath() the executable's folder, installerpath()
// appath() + "Installer/InstallFiles/"; the names are "". The fallbacks follow the environment on every
// call and create nothing.
QString userpath();
QString appath();
QString installerpath();
QString tmppath();
QString bkpath();
QString cachepath();
QString GetAppName();
QString ExeGuiName();
QString ExeCoreName();
QString GetAppClient();
QString GetAppVersion();
QString GetRelease();
QString GetServiceDescription();
QString GetServiceName();

// Path texts; these never touch the file system.
// Folder part with its final separator ("/a/b/c" and "/a/b/c/" give "/a/b/"; "/" and "file" give "").
QString ExtractPath(const QString& path);
// Text after the last "/"; "" when the path ends with "/".
QString ExtractFileName(const QString& path);
// Last component, one trailing "/" ignored.
QString ExtractName(const QString& path);
// Text after the last "." anywhere in the path.
QString extension(const QString& path);
// A path not ending with "/" is cleaned ("//", ".", ".." resolved) and given a final "/"; "" becomes "/".
void FixSlashDoc(QString& path);
QString ShortPath(const QString& path);
QString LongPath(const QString& path);

// User and system folders, with a final "/". Most are read once per process and then kept.
// The user's folders are those of user-dirs.dirs, else the XDG defaults ~/Documents, ~/Pictures,
// ~/Music, ~/Videos.
QString GetMyDocsPath();
QString GetImagesPath();
QString GetMusicPath();
QString GetVideosPath();
// The desktop of user-dirs.dirs; without one HOME's "Desktop/", or "Bureau/" when no "Desktop" folder
// exists at the first call.
QString GetDesktopPath();
// The user's data folder, ${XDG_DATA_HOME:-~/.local/share}/ : an appended name is a folder of it.
QString GetLocalAppDataPath();
// The same, computed on every call.
QString GetAllUserAppDataPath();
// ${XDG_CACHE_HOME:-~/.cache}/ and ${XDG_STATE_HOME:-~/.local/state}/, computed on every call.
QString GetLocalAppCachePath();
QString GetLocalAppStatePath();
// TMPDIR as it is, or "/tmp/" when unset or empty.
QString GetSystemTempPath();
QString GetProgramFiles();
QString GetUserDirectory();
QString GetCommonProgramMenu();
// No such folders on this platform: "".
QString GetWindowsPath();
QString GetDocumentAndSettingsPath();
QString GetFavoritPath();
QString GetRecentPath();
QString GetCookiesPath();
QString GetInternetTempPath();
bool IsASystemPath(const QString& path);

// Each replaces the kept value of its getter.
void SetMyDocsPath(const QString& path);
void SetDesktopPath(const QString& path);
void SetFavoritPath(const QString& path);
void SetCookiesPath(const QString& path);
void SetMyImagesPath(const QString& path);
void SetMyMusicPath(const QString& path);
void SetMyVideosPath(const QString& path);

// Expands a leading folder code ("0|4|" documents, ...) into its folder; "" for any other text.
QString id2Folder(const QString& text);
void SetValidWindowsFileName(QString& name);
// The boot volume's name for "/" (its label, else the translated "Disque local"); "" for other paths.
QString GetDriveName(const QString& path);
// The file system roots, upper-cased, kept until a refresh is asked. The kinds are not used here.
QStringList GetDrives(const QString& kinds, bool refresh);
