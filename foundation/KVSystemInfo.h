// What the client says about the computer: whether the service's host is reachable, volume sizes,
// the start banner's system lines, and the names the desktop gives the user, the computer and items.
#pragma once

#include <QPair>
#include <QString>

// Whether the host of the URL (the text after "//" up to the next "/") is reachable.
bool IsInternetConnected(const QString& url);

// Free then total bytes of the volume holding the path (its nearest existing folder); both all bits
// set when the volume cannot be queried.
QPair<quint64, quint64> GetDriveSizeInfo(const QString& path);
quint64 GetDriveFreeSize(const QString& path);
quint64 GetDriveTotalSize(const QString& path);
// "Installation Disk (..) :free Go / total Go", a line for the temporary disk, then a line feed.
QString GetDiskSpace();

// "OS : " with the distribution's name and version and the kernel's release.
QString GetOS();
QString GetRam();
// The process's memory is not measured here: "".
QString GetAppRam();
bool IsOSVista();
bool IsOSSeven();

// The last component of HOME.
QString GetUserName();
// The account this process runs as, from the password database; GetUserName() when it has none.
QString GetSystemUserName();
// The computer's name as the user set it.
QString GetComputerName();
// The name the file browser shows for the item; "" when there is none.
QString GetDisplayFolderName(const QString& path);
// Despite the name: true when the file browser hides the item (or it cannot be looked up); always
// false for a name beginning with ".", which is hidden by other means.
bool IsFinderVisible(const QString& path);
