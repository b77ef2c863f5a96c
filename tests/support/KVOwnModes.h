// What the client keeps must be the user's alone: the items below a folder that a group or another user
// may read, write or enter (links aside, which carry no mode of their own).
#pragma once

#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

namespace kvtest {

inline QStringList OpenToOthers(const QString& folder, bool withFolder = true)
{
    QStringList open;
    struct stat info;
    if (withFolder && ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && (info.st_mode & 077))
        open << folder;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode) && (info.st_mode & 077))
            open << path;
    }
    return open;
}

} // namespace kvtest
