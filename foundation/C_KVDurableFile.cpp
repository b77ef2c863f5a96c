#include "foundation/C_KVDurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Temporary names are "NAME.kvtmp-XXXXXX": the marker tells them from any file of the user's, so that a
// later save removes only what an earlier save of the same target left.
constexpr char kMarker[] = ".kvtmp-";
constexpr int kMarkerLength = sizeof(kMarker) - 1;
constexpr int kRandomLength = 6;
constexpr int kNameMax = 255;
constexpr int kNameAttempts = 16;
constexpr int kBufferSize = 64 * 1024;
constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::atomic<bool> g_unnamedAllowed { true };

QString SystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray FolderOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray Join(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// A long name is cut so that the temporary name still fits the file system's limit.
QByteArray TemporaryPrefix(const QByteArray& target)
{
    return NameOf(target).left(kNameMax - kMarkerLength - kRandomLength) + kMarker;
}

QByteArray FreshTemporary(const QByteArray& target)
{
    QByteArray name = TemporaryPrefix(target);
    for (int i = 0; i < kRandomLength; ++i)
        name += kAlphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof(kAlphabet) - 1))];
    return Join(FolderOf(target), name);
}

bool IsTemporaryName(const QByteArray& prefix, const char* name)
{
    const size_t length = std::strlen(name);
    if (length != static_cast<size_t>(prefix.size()) + kRandomLength
        || std::memcmp(name, prefix.constData(), static_cast<size_t>(prefix.size())) != 0)
        return false;
    for (size_t i = static_cast<size_t>(prefix.size()); i < length; ++i)
        if (!std::strchr(kAlphabet, name[i]))
            return false;
    return true;
}

// The temporary name of a save of any target: a name, the marker, the random part.
bool IsAnyTemporaryName(const char* name)
{
    const size_t length = std::strlen(name);
    const size_t tail = static_cast<size_t>(kMarkerLength) + kRandomLength;
    return length > tail && std::memcmp(name + length - tail, kMarker, static_cast<size_t>(kMarkerLength)) == 0
        && IsTemporaryName(QByteArray(name, static_cast<int>(length - kRandomLength)), name);
}

// Only a plain file that no live save holds, and still the one under that name.
bool RemoveUnheld(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened;
    struct stat named;
    const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
        && named.st_ino == opened.st_ino && ::unlinkat(dirFd, name, 0) == 0;
    ::close(fd);
    return removed;
}

// Removes the temporaries in a folder whose names the test accepts; the number removed.
int RemoveTemporaries(const QByteArray& folder, const std::function<bool(const char*)>& isTemporary)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const struct dirent* entry = ::readdir(dir))
        if (isTemporary(entry->d_name) && RemoveUnheld(dirFd, entry->d_name))
            ++removed;
    ::closedir(dir);
    return removed;
}

bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool FsyncRetrying(int fd, bool dataOnly)
{
    for (;;) {
        if ((dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems cannot sync a folder and say so; their entries are as durable as they get.
    const bool synced = FsyncRetrying(fd, false) || errno == EINVAL;
    ::close(fd);
    return synced;
}

} // namespace

C_KVDurableFile::C_KVDurableFile(const QString& target, int mode)
    : m_target(target)
    , m_mode(mode)
{
}

C_KVDurableFile::~C_KVDurableFile()
{
    Cancel();
}

bool C_KVDurableFile::Fail(const QString& why)
{
    m_error = why;
    return false;
}

bool C_KVDurableFile::CheckTarget(struct stat& existing, bool& exists)
{
    if (m_fd >= 0)
        return Fail(QStringLiteral("already open"));
    m_error.clear();
    m_buffer.clear();
    if (m_target.isEmpty())
        return Fail(QStringLiteral("no file name"));
    const QByteArray target = QFile::encodeName(m_target);
    exists = ::stat(target.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return Fail(m_target + QStringLiteral(" is a folder"));
    if (exists && !m_replaceReadOnly && ::access(target.constData(), W_OK) != 0)
        return Fail(QStringLiteral("Existing file ") + m_target + QStringLiteral(" is not writable"));
    return true;
}

bool C_KVDurableFile::Open()
{
    struct stat existing;
    bool exists = false;
    if (!CheckTarget(existing, exists))
        return false;
    if (m_fixedTemporary.isEmpty())
        RemoveLeftovers();
    // Until its mode is set the file is the owner's only, unless it is new and takes the default.
    if (!OpenTemporary(m_mode == kKeepMode && !exists ? 0666 : 0600))
        return false;
    const int mode = m_mode != kKeepMode ? m_mode : (exists ? static_cast<int>(existing.st_mode & 07777) : -1);
    if (mode >= 0 && ::fchmod(m_fd, static_cast<mode_t>(mode)) != 0) {
        const QString why = SystemError();
        Cancel();
        return Fail(why);
    }
    return true;
}

bool C_KVDurableFile::Adopt(const QString& written)
{
    struct stat existing;
    bool exists = false;
    if (!CheckTarget(existing, exists))
        return false;
    const QByteArray target = QFile::encodeName(m_target);
    const QByteArray source = QFile::encodeName(written);
    // Locked before it takes its temporary name, so that no clean-up of killed saves takes it for one.
    const int fd = ::open(source.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    struct stat folder;
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX) != 0
        || ::stat(FolderOf(target).constData(), &folder) != 0) {
        const QString why = SystemError();
        if (fd >= 0)
            ::close(fd);
        return Fail(why);
    }
    if (folder.st_dev != info.st_dev) {
        ::close(fd);
        return Fail(written + QStringLiteral(" is on another volume than ") + m_target);
    }
    RemoveLeftovers();
    // Renamed in its own folder, out of its writer's way: nothing shows beside the target before Commit.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = FreshTemporary(source);
        struct stat taken;
        if (::lstat(name.constData(), &taken) == 0)
            continue;
        if (::rename(source.constData(), name.constData()) != 0) {
            const QString why = SystemError();
            ::close(fd);
            return Fail(why);
        }
        m_fd = fd;
        m_temporary = name;
        m_adopted = source;
        m_placedMode = m_mode != kKeepMode ? m_mode : (exists ? static_cast<int>(existing.st_mode & 07777) : -1);
        return true;
    }
    ::close(fd);
    return Fail(QStringLiteral("no free temporary name beside ") + m_target);
}

bool C_KVDurableFile::OpenTemporary(int createMode)
{
    const QByteArray target = QFile::encodeName(m_target);
    if (!m_fixedTemporary.isEmpty()) {
        m_temporary = QFile::encodeName(m_fixedTemporary);
        m_fd = ::open(m_temporary.constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, createMode);
        if (m_fd < 0) {
            m_temporary.clear();
            return Fail(SystemError());
        }
        ::flock(m_fd, LOCK_EX);
        return true;
    }
    const QByteArray folder = FolderOf(target);
    if (g_unnamedAllowed.load()) {
        // An unnamed file shows under no name until it is whole: a kill leaves nothing behind.
        m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, createMode);
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_EX);
            return true;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return Fail(SystemError());
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = FreshTemporary(target);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(SystemError());
        }
        // The lock tells a later save that this file is still being written. A save that cleaned it up
        // between its creation and the lock leaves it without a name: take another.
        struct stat info;
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temporary = name;
        return true;
    }
    return Fail(QStringLiteral("no free temporary name beside ") + m_target);
}

void C_KVDurableFile::RemoveLeftovers() const
{
    const QByteArray target = QFile::encodeName(m_target);
    const QByteArray prefix = TemporaryPrefix(target);
    RemoveTemporaries(FolderOf(target), [&](const char* name) { return IsTemporaryName(prefix, name); });
}

int C_KVDurableFile::RemoveStaleTemporaries(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    return RemoveTemporaries(QFile::encodeName(folder), IsAnyTemporaryName);
}

bool C_KVDurableFile::Write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return Fail(QStringLiteral("not open"));
    if (size <= 0)
        return true;
    if (m_buffer.isEmpty() && size >= kBufferSize) {
        if (!WriteAll(m_fd, data, size))
            return Fail(SystemError());
        return true;
    }
    m_buffer.append(data, static_cast<int>(size));
    return m_buffer.size() < kBufferSize || Flush();
}

bool C_KVDurableFile::Flush()
{
    if (m_buffer.isEmpty())
        return true;
    const bool written = WriteAll(m_fd, m_buffer.constData(), m_buffer.size());
    m_buffer.clear();
    return written || Fail(SystemError());
}

int C_KVDurableFile::Handle()
{
    if (m_fd < 0 || !Flush())
        return -1;
    return m_fd;
}

bool C_KVDurableFile::Sync()
{
    if (m_fd < 0)
        return Fail(QStringLiteral("not open"));
    if (!m_error.isEmpty() || !Flush())
        return false;
    if (!m_synced)
        return true;
    if (!FsyncRetrying(m_fd, false))
        return Fail(SystemError());
    // A named temporary file must itself be found after a crash by a recovery that looks for it.
    if (!m_temporary.isEmpty() && !SyncFolder(FolderOf(m_temporary)))
        return Fail(SystemError());
    return true;
}

bool C_KVDurableFile::Keep()
{
    if (m_fixedTemporary.isEmpty())
        return Fail(QStringLiteral("only a file of a fixed temporary name is kept"));
    if (!Sync() || ::close(std::exchange(m_fd, -1)) != 0) {
        const QString why = m_error.isEmpty() ? SystemError() : m_error;
        Cancel();
        return Fail(why);
    }
    m_temporary.clear();
    return true;
}

bool C_KVDurableFile::LinkTemporary()
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = FreshTemporary(QFile::encodeName(m_target));
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return Fail(SystemError());
    }
    return Fail(QStringLiteral("no free temporary name beside ") + m_target);
}

bool C_KVDurableFile::Place(e_Commit how)
{
    const QByteArray target = QFile::encodeName(m_target);
    if (m_temporary.isEmpty()) {
        if (how == COMMIT_NO_REPLACE) {
            // Linking the unnamed file refuses an existing name by itself.
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
                return Fail(SystemError());
            return ::close(std::exchange(m_fd, -1)) == 0 || Fail(SystemError());
        }
        if (!LinkTemporary())
            return false;
    }
    // A taken-over file, whose writer already closed it, waits in the owner's folder with the owner's mode
    // and gets the target's only under the target's name (never wider than asked meanwhile).
    const int placedMode = std::exchange(m_placedMode, -1);
    // Closed before the rename: a late write error shows only here, while the old file is still whole.
    if (placedMode < 0 && ::close(std::exchange(m_fd, -1)) != 0)
        return Fail(SystemError());
    if (how == COMMIT_REPLACE) {
        if (::rename(m_temporary.constData(), target.constData()) != 0)
            return Fail(SystemError());
    } else if (::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return Fail(SystemError());
        // File systems without the exclusive rename still refuse to link over an existing name.
        if (::link(m_temporary.constData(), target.constData()) != 0)
            return Fail(SystemError());
        ::unlink(m_temporary.constData());
    }
    m_temporary.clear();
    m_adopted.clear();
    if (placedMode >= 0) {
        const bool moded = ::fchmod(m_fd, static_cast<mode_t>(placedMode)) == 0;
        if (::close(std::exchange(m_fd, -1)) != 0 || !moded)
            return Fail(SystemError());
    }
    return true;
}

bool C_KVDurableFile::Commit(e_Commit how)
{
    if (m_fd < 0)
        return Fail(QStringLiteral("not open"));
    const bool placed = m_error.isEmpty() && Flush() && (!m_synced || FsyncRetrying(m_fd, false) || Fail(SystemError()))
        && Place(how);
    if (!placed) {
        Cancel();
        return false;
    }
    if (m_synced && m_folderSynced && !SyncFolder(FolderOf(QFile::encodeName(m_target))))
        return Fail(SystemError());
    return true;
}

void C_KVDurableFile::Cancel()
{
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    // A taken-over file is its writer's again, under its own name.
    const bool givenBack = !m_temporary.isEmpty() && !m_adopted.isEmpty()
        && ::rename(m_temporary.constData(), m_adopted.constData()) == 0;
    if (!m_temporary.isEmpty() && !givenBack)
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    m_adopted.clear();
    m_placedMode = -1;
    m_buffer.clear();
}

bool C_KVDurableFile::Replace(const QString& target, const QByteArray& bytes, int mode, QString* error)
{
    C_KVDurableFile file(target, mode);
    const bool done = file.Open() && file.Write(bytes) && file.Commit();
    if (!done && error)
        *error = file.ErrorString();
    return done;
}

bool C_KVDurableFile::Rename(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // What another writer left in the page cache reaches the disk before its name replaces the target.
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = FsyncRetrying(fd, false);
    ::close(fd);
    if (!synced)
        return false;
    if (::rename(source.constData(), target.constData()) == 0) {
        const bool targetFolder = SyncFolder(FolderOf(target));
        return (FolderOf(source) == FolderOf(target) || SyncFolder(FolderOf(source))) && targetFolder;
    }
    if (errno != EXDEV)
        return false;
    // Another volume: a copy beside the target takes its place, then the source goes. A new target
    // takes the source's mode, so that a private file never passes through a readable one.
    QFile in(from);
    struct stat info;
    const bool replaces = QFileInfo::exists(to);
    const bool stated = ::stat(source.constData(), &info) == 0;
    C_KVDurableFile out(to, replaces ? kKeepMode : (stated ? int(info.st_mode & 07777) : 0600));
    out.SetReplaceReadOnly(true);
    if (!in.open(QIODevice::ReadOnly) || !out.Open())
        return false;
    for (;;) {
        const QByteArray chunk = in.read(static_cast<qint64>(kBufferSize) * 16);
        if (chunk.isEmpty())
            break;
        if (!out.Write(chunk))
            return false;
    }
    if (in.error() != QFileDevice::NoError || !out.Commit())
        return false;
    in.close();
    return Remove(from);
}

bool C_KVDurableFile::Remove(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return false;
    return SyncFolder(FolderOf(name));
}

bool C_KVDurableFile::SyncData(int fd)
{
    return fd >= 0 && FsyncRetrying(fd, true);
}

bool C_KVDurableFile::SyncFolderOf(const QString& path)
{
    return SyncFolder(FolderOf(QFile::encodeName(path)));
}

void C_KVDurableFile::SetUnnamedFilesAllowed(bool allowed)
{
    g_unnamedAllowed.store(allowed);
}
