/*
 * Answers questions about files and folders and creates, copies, moves, deletes and dates them
 * through Qt and direct system calls. The tree functions build on the single-item ones:
 * CopyDirectory works through ForceDirectory, FileCopy and DelFile, and DelDirectory through
 * DelFile. Links need care throughout, so tests that must see the link itself drop a final slash
 * first. Copies are built so that they do not replace an existing item, and the private variants
 * create items with owner-only modes from the start. Nothing is cached between calls.
 */
#include "foundation/KVFileUtils.h"

#include "foundation/C_KVDurableFile.h"
#include "foundation/KVPaths.h"
#include "foundation/KVReport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared by the functions that format a time and by the RestoreDate that parses one, so their
// texts can be passed back. A formatted time has 19 characters, which the getters test; an invalid
// date gives an empty text.
const char* const DATE_FORMAT = "yyyy-MM-dd hh:mm:ss";

// lstat looks through a link named with a final "/", so link tests use the path without it.
QString WithoutTrailingSlashes(const QString& path)
{
    // A lone "/" is kept, since without it the root would become an empty path. "/a//" becomes
    // "/a".
    QString text = path;
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// True for any kind of entry, a dangling link included, which a test that follows links would call
// missing.
bool LinkExists(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(WithoutTrailingSlashes(path)).constData(), &info) == 0;
}

// The real location of a path whose last components may not exist yet.
QString ResolvedPath(const QString& path)
{
    // Components are moved from the end of existing to the front of rest until what remains can be
    // resolved. If /a/link points to /b, then /a/link/new/x gives up "/x" and "/new", /a/link
    // resolves to /b, and the result is /b/new/x.
    QString existing = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString rest;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    // Reached when no leading part could be resolved; cleanPath folds the double slash that arises
    // when rest begins with one.
    return QDir::cleanPath(QLatin1Char('/') + rest);
}

// Compares text only, so both paths have to be resolved beforehand.
bool IsSameOrInside(const QString& inner, const QString& outer)
{
    if (inner == outer)
        return true;
    // The slash keeps a sibling with a longer name out: "/data/ab" begins with "/data/a" but does
    // not lie inside it. The root already ends with one.
    return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

// Copies from the current position of in to the end of the file, so a second attempt has to rewind
// in first.
bool CopyContent(int in, int out)
{
    std::vector<char> buffer(static_cast<size_t>(64) * 1024);
    for (;;) {
        ssize_t count = ::read(in, buffer.data(), buffer.size());
        if (count == 0)
            return true;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        const char* data = buffer.data();
        // write may take fewer bytes than asked, so the rest is offered again until the block is
        // out; count holds what is still to be written.
        while (count > 0) {
            const ssize_t written = ::write(out, data, static_cast<size_t>(count));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            data += written;
            count -= written;
        }
    }
}

// The copy gets its name only once it is whole, and linking never replaces an item of that name. No
// flush to the disk: copies are working files, and a forced flush per file makes tree copies crawl.
bool CopyIntoUnnamed(int in, mode_t mode, const QString& to)
{
    QString folder = ExtractPath(to);
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    // O_TMPFILE takes a folder and creates a file without a name in it. If anything fails before
    // the link is made, closing the descriptor discards the file, so there is nothing to clean up.
    const int out = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (out < 0)
        return false;
    // The umask may have taken bits off the mode given to open, and fchmod sets them again.
    bool done = CopyContent(in, out) && ::fchmod(out, mode) == 0;
    if (done) {
        // The /proc entry is a link to the open file, and AT_SYMLINK_FOLLOW makes linkat name that
        // file, not the entry. An existing item at the target gives EEXIST.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out);
        done
            = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(to).constData(), AT_SYMLINK_FOLLOW) == 0;
    }
    // close may change errno, and FileCopy needs the value to tell a name already taken from other
    // failures.
    const int error = errno;
    ::close(out);
    errno = error;
    return done;
}

// Where unnamed files are not supported: an exclusive create, removed again when the copy fails.
bool CopyIntoNew(int in, mode_t mode, const QString& to)
{
    const QByteArray name = QFile::encodeName(to);
    const int out = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0)
        return false;
    bool done = CopyContent(in, out) && ::fchmod(out, mode) == 0;
    // close stands first so that it runs even when the copy failed. Its own failure counts too,
    // since some file systems report write errors only there.
    done = ::close(out) == 0 && done;
    // Reached only after the exclusive create succeeded, so the file removed is the one made here.
    if (!done)
        ::unlink(name.constData());
    return done;
}

void ReportCopyError(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, 2048, 0);
}

} // namespace

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool GetFileSize(const QString& path, unsigned long long& size)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    size = static_cast<unsigned long long>(info.size());
    return true;
}

bool IsFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && (info.isFile() || QFileInfo(WithoutTrailingSlashes(path)).isSymLink());
}

bool IsDir(const QString& path)
{
    const QFileInfo info(WithoutTrailingSlashes(path));
    // With a final slash the path would lead through a link to its target, and a link to a folder
    // would pass as a folder.
    return info.isDir() && !info.isSymLink();
}

bool DirExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool IsReadOnly(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isWritable();
}

bool IsHidden(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    return ExtractName(path).startsWith(QLatin1Char('.'));
}

bool IsDeletable(const QString& path)
{
    return !QFileInfo(path).isWritable();
}

bool IsSystem(const QString&)
{
    return false;
}

bool IsWritable(const QString& folder)
{
    // Matches anywhere in the path, so folders below a burn folder are refused as well.
    if (folder.contains(QLatin1String(".fpbf")))
        return false;
    QTemporaryFile probe(folder + QStringLiteral("/kvtest.#test#.XXXXXX.kv#test"));
    if (!probe.open())
        return false;
    probe.close();
    // The folder passes only if the probe can be removed again too.
    return probe.remove();
}

bool RenameFile(const QString& from, const QString& to)
{
    // Tested on the entry itself, so a dangling link at the target also blocks the rename.
    if (LinkExists(to))
        return false;
    return QFile::rename(from, to);
}

bool FileCopy(const QString& from, const QString& to)
{
    // Only an early exit. An item that appears after this test is still not overwritten, because
    // linkat and O_EXCL both fail on an existing name.
    if (LinkExists(to))
        return false;
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    bool copied = false;
    // The type is read from the open descriptor, so it belongs to the very file being copied.
    // Links are followed by open, which means a link to a file is copied as a plain file with the
    // target's content.
    if (::fstat(in, &info) == 0 && S_ISREG(info.st_mode)) {
        // The mask keeps the permission bits and drops set-user-ID, set-group-ID and sticky.
        copied = CopyIntoUnnamed(in, info.st_mode & 0777, to);
        // A taken name would defeat the second way as well, so only other errors lead to it. The
        // first attempt may have read part of the file, hence the rewind.
        if (!copied && errno != EEXIST && ::lseek(in, 0, SEEK_SET) == 0)
            copied = CopyIntoNew(in, info.st_mode & 0777, to);
    }
    ::close(in);
    return copied;
}

bool ForceDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return true;
    // The missing folders have to be noted before mkpath, as afterwards they all exist. They are
    // kept outermost first: with only /a present, /a/b/c gives /a/b and then /a/b/c.
    QStringList made;
    for (QString folder = QDir::cleanPath(path); !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        made.prepend(folder);
        // A path that is its own parent ends the climb, which would otherwise not stop.
        if (QFileInfo(folder).path() == folder)
            break;
    }
    if (!QDir().mkpath(path))
        return false;
    // A new folder is an entry of its parent: synced, or what is stored in it later goes with it in a
    // power cut.
    for (const QString& folder : made)
        C_KVDurableFile::SyncFolderOf(folder);
    return true;
}

bool ForcePrivateDirectory(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (QFileInfo::exists(path))
        return true;
    const QString clean = QDir::cleanPath(path);
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    // Parents are made by recursion, each private and usable before its child is created in it.
    // The test slash > 0 ends it at a folder directly below the root or at a bare relative name.
    if (slash > 0 && !ForcePrivateDirectory(clean.left(slash)))
        return false;
    const QByteArray name = QFile::encodeName(clean);
    // Another thread or process may have created the folder since the test above; that counts as
    // success if it is a folder, and its mode is left alone.
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(clean).isDir();
    // As in ForceDirectory: the new entry of its parent synced, or a power cut takes the folder and
    // what was stored in it since.
    C_KVDurableFile::SyncFolderOf(clean);
    // A umask that takes the owner's bits would leave a folder the client cannot use.
    struct stat info;
    // A umask can only remove bits. With 0277 the folder would come out as 0500 and is set back to
    // 0700.
    if (::stat(name.constData(), &info) == 0 && (info.st_mode & 0700) != 0700)
        return ::chmod(name.constData(), 0700) == 0;
    return true;
}

void TightenTree(const QString& root, const std::function<void(const QString&)>& eachFolder)
{
    // cleanPath also drops a final slash, so lstat sees a link as a link and the function leaves
    // it alone.
    const QByteArray top = QFile::encodeName(QDir::cleanPath(root));
    struct stat info;
    if (root.isEmpty() || ::lstat(top.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // 07700 keeps the owner's and the special bits: 0755 becomes 0700. The root comes first, which
    // shuts others out of the tree before the walk begins.
    if (info.st_mode & 077)
        ::chmod(top.constData(), info.st_mode & 07700);
    if (eachFolder)
        eachFolder(root);
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        const QByteArray path = QFile::encodeName(name);
        // Skips items that vanished during the walk, and links, because chmod would change their
        // target. The iterator does not enter linked folders either, as FollowSymlinks is not set.
        if (::lstat(path.constData(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        if (info.st_mode & 077)
            ::chmod(path.constData(), info.st_mode & 07700);
        if (eachFolder && S_ISDIR(info.st_mode))
            eachFolder(name);
    }
}

// fopen offers no way to give the creation mode, so the file is opened with open and then wrapped
// in a stream.
FILE* OpenPrivateFile(const QString& path, const char* mode)
{
    if (path.isEmpty() || !mode || !*mode)
        return nullptr;
    const bool update = std::strchr(mode, '+') != nullptr;
    // fdopen neither creates nor truncates, so the meaning of the mode letters has to be put into
    // these flags.
    int flags = O_CLOEXEC;
    switch (mode[0]) {
    case 'r':
        flags |= update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        return nullptr;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it has to be
    // closed here.
    FILE* stream = ::fdopen(fd, mode);
    if (!stream)
        ::close(fd);
    return stream;
}

bool OpenPrivate(QFile& file, QIODevice::OpenMode mode)
{
    // Qt then opens a file that already exists and leaves its mode as it is. Without O_EXCL, a
    // file created by someone else in the meantime is no error.
    if ((mode & (QIODevice::WriteOnly | QIODevice::Append)) && !file.exists()) {
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return file.open(mode);
}

bool DelFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    // Logged before the attempt, so deletions that fail appear in the log too.
    KVReport(QStringLiteral("FS > DelFile ") + path, KVREPORT_FULL, 64, 1);
    return QFile::remove(path);
}

bool DelDirectory(const QString& path)
{
    if (!DirExists(path))
        return true;
    // A link that names a folder goes, its target stays.
    const QString bare = WithoutTrailingSlashes(path);
    // Tested without the final slash, since "link/" would lead to the target and its content would
    // be deleted.
    if (QFileInfo(bare).isSymLink())
        return DelFile(bare);

    QString folder = path;
    FixSlashDoc(folder);
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        const QString child = folder + entry.fileName();
        // IsDir is false for a link to a folder, so the link goes to DelFile and the walk stays
        // inside the tree.
        if (IsDir(child))
            DelDirectory(child);
        else
            DelFile(child);
    }
    // The results of the children are not collected: anything left over keeps the folder from
    // being empty, rmdir fails, and so the failure reaches each level above.
    return QDir().rmdir(folder);
}

bool DelFilesInDir(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return true;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // The list is complete before the first deletion, so removing files cannot disturb the loop.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Plain files, links to files and broken links; no folders, no links to folders.
        const bool wanted = entry.isSymLink() ? !entry.isDir() : entry.isFile();
        if (wanted && !DelFile(base + entry.fileName()))
            return false;
    }
    return true;
}

// A failed entry makes the result false but does not stop the others. A move deletes the entries
// of source one by one and leaves the source folder itself in place.
bool CopyDirectory(const QString& source, const QString& destination, bool move, bool overwrite)
{
    if (source == destination)
        return true;
    if (destination.startsWith(source))
        return false;
    // The same refusal through links, "." and ".."; a copy onto the same folder under another name
    // would delete each file before copying it when overwriting.
    const QString realSource = QFileInfo(source).canonicalFilePath();
    // The destination may not exist yet, so ResolvedPath resolves the part that does. Without this
    // refusal a copy into its own subfolder could keep finding what it has just written.
    if (!realSource.isEmpty() && IsSameOrInside(ResolvedPath(destination), realSource))
        return false;

    QString target = destination;
    if (!target.endsWith(QLatin1Char('/')))
        target += QLatin1Char('/');
    ForceDirectory(target);

    QString base = source;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QFileInfoList entries = QDir(source).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::DirsFirst | QDir::Name);
    bool result = true;
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QString from = base + name;
        const QString to = target + name;
        if (IsDir(from)) {
            if (!QFileInfo::exists(to) && !ForceDirectory(to)) {
                ReportCopyError(QStringLiteral("Cannot create ") + to);
                result = false;
                continue;
            }
            if (CopyDirectory(from, to + QLatin1Char('/'), move, overwrite)) {
                // Only after the whole subtree was copied; otherwise files that failed to copy
                // would be deleted with it.
                if (move && !DelDirectory(from))
                    result = false;
            } else {
                ReportCopyError(QStringLiteral("Cannot copy ") + from);
                result = false;
            }
            continue;
        }
        if (overwrite && FileExists(to) && !DelFile(to))
            result = false;
        // Without overwrite an existing target makes FileCopy fail, which counts as a failure and,
        // in a move, keeps the source file.
        if (!FileCopy(from, to)) {
            result = false;
            continue;
        }
        if (move && !DelFile(from))
            result = false;
    }
    return result;
}

bool String2File(const QString& text, const QString& path)
{
    C_KVDurableFile file(path);
    // The folder is created only when the first attempt to open fails, which spares the check in
    // the usual case.
    if (!file.Open()) {
        ForceDirectory(ExtractPath(path));
        if (!file.Open())
            return false;
    }
    // Commit runs only after a complete write. Characters outside Latin-1 do not survive the
    // conversion.
    return file.Write(text.toLatin1()) && file.Commit();
}

bool RestoreDate(const QString& path, const QDateTime& date)
{
    if (!date.isValid() || path.isEmpty())
        return true;
    const QTime clock = date.time();
    // Takes the clock fields as local time whatever zone the date carries, and drops milliseconds:
    // 10:00:05.700 UTC is stored as 10:00:05 local time.
    const QDateTime local(date.date(), QTime(clock.hour(), clock.minute(), clock.second()), Qt::LocalTime);
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time untouched; only the second entry, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(local.toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    // utimensat never creates the item, so a missing path stays missing.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    return true;
}

bool RestoreDate(const QString& path, const QString& date)
{
    // A text that does not fit the format gives an invalid date, for which the other overload
    // changes nothing and returns true.
    return RestoreDate(path, QDateTime::fromString(date, QLatin1String(DATE_FORMAT)));
}

bool RestoreAttributes(const QString&, bool, bool, bool)
{
    return true;
}

bool GetFileModifTime(const QString& path, QString& text)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        text.clear();
        return false;
    }
    text = info.lastModified().toString(QLatin1String(DATE_FORMAT));
    return text.size() == 19;
}

bool GetFileCreationTime(const QString& path, QString& text)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        text.clear();
        return false;
    }
    // This time also moves when the mode, the owner or the content changes, so it can be later
    // than the file's creation.
    QDateTime changed = info.metadataChangeTime();
    if (!changed.isValid())
        changed = info.lastModified();
    text = changed.toString(QLatin1String(DATE_FORMAT));
    return text.size() == 19;
}

QString FileVersion(const QString&)
{
    return QString();
}

void DebugLog(const QString& text)
{
    QFile file(qEnvironmentVariable("HOME"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(text.toLatin1() + "\n\r");
}
