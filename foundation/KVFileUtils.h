// Tests, dates, copies, moves and deletions of files and folders for every part that keeps state on
// disk. Results are plain booleans; every test reads the file system afresh. Any thread, no locks.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdio>
#include <functional>

// An existing plain file, following links (folders and dangling links give false).
bool FileExists(const QString& path);
// Size into size when FileExists; otherwise false and size untouched.
bool GetFileSize(const QString& path, unsigned long long& size);
// Exists (following links) and is a plain file or a link; a link to a folder counts.
bool IsFile(const QString& path);
// An existing folder that is not itself a link.
bool IsDir(const QString& path);
// An existing folder, following links; false for "".
bool DirExists(const QString& path);
bool IsReadOnly(const QString& path);
// A name beginning with "."; false for a missing path.
bool IsHidden(const QString& path);
// True when this user may not write the item (a missing path gives true).
bool IsDeletable(const QString& path);
bool IsSystem(const QString& path);
// Whether a file can be created in the folder; false for burn folders (".fpbf"). The probe is a
// fresh file of a unique name, so nothing that was in the folder is ever touched.
bool IsWritable(const QString& folder);

// False when to exists already; across volumes the content is copied and the source removed.
bool RenameFile(const QString& from, const QString& to);
// False when to exists already or the copy fails.
bool FileCopy(const QString& from, const QString& to);
// True when an item of that path exists (a file counts); otherwise creates it with its parents.
bool ForceDirectory(const QString& path);
// The same for the client's own folders: each folder it makes is the user's alone (0700) from its
// creation, whatever the umask; a folder that exists is left as it is.
bool ForcePrivateDirectory(const QString& path);
// Takes the group's and the others' bits off the folder and everything below it (links are neither
// followed nor changed): the client's folders of an older install become the user's alone. Each
// folder of the tree, the root first, goes to eachFolder too, so that one walk serves both.
void TightenTree(const QString& root, const std::function<void(const QString&)>& eachFolder = {});
// fopen for the client's own files: a file it creates is the user's alone (0600) from its creation,
// whatever the umask; an existing file keeps its mode. Modes "rb", "rb+", "wb", "wb+", "ab", "ab+".
FILE* OpenPrivateFile(const QString& path, const char* mode);
// The same for a QFile about to be opened for writing: a missing file is first created 0600.
bool OpenPrivate(QFile& file, QIODevice::OpenMode mode);
// Removes a file (a link, not its target) and logs the deletion at the fullest level.
bool DelFile(const QString& path);
// Deletes a folder tree depth first; links inside are removed, never followed. A path that is itself a
// link loses the link only. True for "" or a missing folder; false when anything could not be removed.
bool DelDirectory(const QString& path);
// Deletes the files directly in a folder, stopping at the first failure.
bool DelFilesInDir(const QString& folder);
// Copies (or moves) the tree of source into destination (a folder with a final "/"). Refused (false)
// when the destination lies inside the source; true without doing anything when both are one folder.
bool CopyDirectory(const QString& source, const QString& destination, bool move, bool overwrite);
// Replaces the file's content with the Latin-1 bytes of the text, creating its folder when needed.
bool String2File(const QString& text, const QString& path);
// Sets the modification time, to the second, of an existing item; always true.
bool RestoreDate(const QString& path, const QDateTime& date);
// The same with a "yyyy-MM-dd hh:mm:ss" local time.
bool RestoreDate(const QString& path, const QString& date);
bool RestoreAttributes(const QString& path, bool readOnly, bool hidden, bool system);

// "yyyy-MM-dd hh:mm:ss" local time into text; false and "" for a missing item.
bool GetFileModifTime(const QString& path, QString& text);
// The status-change time, or the modification time when the platform has none.
bool GetFileCreationTime(const QString& path, QString& text);
QString FileVersion(const QString& path);
void DebugLog(const QString& text);
