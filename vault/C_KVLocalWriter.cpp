/*
 * Puts files in place by copy or by move, turns permissions into mode bits and renames without
 * replacing. WriteFile has CopyContent fill a C_KVDurableFile and lets Finish set the date and
 * commit; MoveFile adopts the source instead and shares Finish. A step runs only when the one
 * before it succeeded, so a failed copy or date never reaches Commit.
 */
#include "vault/C_KVLocalWriter.h"

#include "foundation/C_KVDurableFile.h"

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns one open descriptor and closes it at the end of its scope; -1 stands for none. Two copies
// would close the same number twice.
class C_Fd
{
public:
    explicit C_Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~C_Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    C_Fd(const C_Fd&) = delete;
    C_Fd& operator=(const C_Fd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// One write may take fewer bytes than asked, so the loop moves on by what was written until length
// is 0; a call broken off by a signal is repeated.
bool WriteAll(int out, const char* data, ssize_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(out, data, static_cast<size_t>(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool CopyContent(int in, int out)
{
    // The kernel copies without a trip through this process where the file systems allow it.
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0)
            return true;
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            // These errors are taken to mean that the kernel cannot copy between these two files,
            // and the plain loop below takes over; another error, such as a full disk, ends the
            // copy.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
                return false;
            break;
        }
    }
    // With null offsets the kernel call moved both descriptors' own positions, so reading goes on
    // where it stopped.
    static constexpr ssize_t kBlock = 1 << 20;
    std::vector<char> buffer(static_cast<size_t>(kBlock));
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteAll(out, buffer.data(), got))
            return false;
    }
}

} // namespace

// ReadOwner, WriteOwner and ReadGroup together give 0640; the User flags of QFile have no entry
// and add nothing.
mode_t C_KVLocalWriter::ModeOf(QFile::Permissions permissions)
{
    static const struct {
        QFile::Permission flag;
        mode_t bit;
    } kBits[] = {
        { QFile::ReadOwner, S_IRUSR },
        { QFile::WriteOwner, S_IWUSR },
        { QFile::ExeOwner, S_IXUSR },
        { QFile::ReadGroup, S_IRGRP },
        { QFile::WriteGroup, S_IWGRP },
        { QFile::ExeGroup, S_IXGRP },
        { QFile::ReadOther, S_IROTH },
        { QFile::WriteOther, S_IWOTH },
        { QFile::ExeOther, S_IXOTH },
    };
    mode_t mode = 0;
    for (const auto& bit : kBits) {
        if (permissions.testFlag(bit.flag))
            mode |= bit.bit;
    }
    return mode;
}

bool C_KVLocalWriter::ModeOfFile(const QString& path, mode_t& mode)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Drops the file type: 0100644 becomes 0644.
    mode = info.st_mode & 07777;
    return true;
}

bool C_KVLocalWriter::SameFile(const QString& first, const QString& second)
{
    struct stat a;
    struct stat b;
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
        && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool C_KVLocalWriter::RenameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means that the file system or kernel lacks the no-replace flag; lstat then
    // looks at the target itself, so a dangling link counts as taken too.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat info;
    if (::lstat(target.constData(), &info) == 0)
        return false;
    return ::rename(source.constData(), target.constData()) == 0;
}

namespace {

// The date of the new file, then its name.
bool Finish(C_KVDurableFile& out, const QDateTime& date, bool replace)
{
    // Set before Commit, so the file already has its date when it takes its name. UTIME_OMIT
    // leaves the access time alone.
    if (date.isValid()) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(date.toSecsSinceEpoch());
        times[1].tv_nsec = 0;
        if (::futimens(out.Handle(), times) != 0)
            return false;
    }
    return out.Commit(replace ? C_KVDurableFile::COMMIT_REPLACE : C_KVDurableFile::COMMIT_NO_REPLACE);
}

} // namespace

bool C_KVLocalWriter::WriteFile(
    const QString& source, const QString& target, mode_t mode, const QDateTime& date, bool replace, bool syncFolder)
{
    C_Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    // The user's own file is replaced as asked, whatever its mode.
    C_KVDurableFile out(target, static_cast<int>(mode & 07777));
    out.SetReplaceReadOnly(true);
    out.SetFolderSynced(syncFolder);
    return out.Open() && CopyContent(in.Get(), out.Handle()) && Finish(out, date, replace);
}

bool C_KVLocalWriter::MoveFile(
    const QString& source, const QString& target, mode_t mode, const QDateTime& date, bool replace)
{
    C_KVDurableFile out(target, static_cast<int>(mode & 07777));
    out.SetReplaceReadOnly(true);
    out.SetFolderSynced(false);
    return out.Adopt(source) && Finish(out, date, replace);
}
