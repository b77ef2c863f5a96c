// The disk side of the local vault's writing operations: files written into place through a
// temporary file beside the target (flushed to disk, then renamed), folders created, entries renamed
// and removed. Nothing here ever replaces an item unless it was asked to.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <sys/types.h>

class C_KVLocalWriter
{
public:
    // Writes the plain file source to target. With replace an existing file there is replaced in one
    // step, so a failed write leaves it whole; otherwise an item at target makes the write fail. The
    // new file gets mode (permission bits) and, when valid, date as its modification time. False on
    // any failure, with nothing left behind but what was there before. The content is on disk before
    // it takes the target's name; with syncFolder the new name is too, for a caller that then deletes
    // the only other copy.
    static bool WriteFile(const QString& source, const QString& target, mode_t mode, const QDateTime& date,
        bool replace, bool syncFolder);
    // The same for a scratch file on the target's volume (a download in the client's temporary folder),
    // moved into place instead of copied, its folder not synced; false, the source left as it was, when
    // it cannot be moved (the caller copies it then).
    static bool MoveFile(
        const QString& source, const QString& target, mode_t mode, const QDateTime& date, bool replace);
    // Permission bits of a record's permission flags; 0 for none.
    static mode_t ModeOf(QFile::Permissions permissions);
    // The permission bits of an existing file, following links; false when it cannot be read.
    static bool ModeOfFile(const QString& path, mode_t& mode);
    // True when both paths name one file (the same device and inode, links followed).
    static bool SameFile(const QString& first, const QString& second);
    // Renames inside one folder without ever replacing an existing entry.
    static bool RenameNoReplace(const QString& from, const QString& to);
};
