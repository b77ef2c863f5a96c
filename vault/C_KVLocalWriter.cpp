#include "vault/C_KVLocalWriter.h"

#include "foundation/KVPaths.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now, reporting what close reports: a late write error shows only there.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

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
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM)
                return false;
            break;
        }
    }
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

QByteArray TemporaryName(const QByteArray& folder)
{
    return folder + ".kvwrite-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// The parent's own entry must reach the disk too, or a crash may lose the renamed file.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool RenameExclusive(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the exclusive rename still refuse to link over an existing name.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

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
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat info;
    if (::lstat(target.constData(), &info) == 0)
        return false;
    return ::rename(source.constData(), target.constData()) == 0;
}

bool C_KVLocalWriter::WriteFile(
    const QString& source, const QString& target, mode_t mode, const QDateTime& date, bool replace)
{
    C_Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(ExtractPath(target));
    // An unnamed file never shows under a name of its own; a file system without them gets a
    // visible temporary name beside the target.
    bool unnamed = true;
    QByteArray temporary;
    C_Fd out(::open(folder.isEmpty() ? "." : folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (out.Get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
        unnamed = false;
        for (int attempt = 0; attempt < 16 && out.Get() < 0; ++attempt) {
            temporary = TemporaryName(folder);
            out.Reset(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (out.Get() < 0 && errno != EEXIST)
                return false;
        }
        if (out.Get() < 0)
            return false;
    }

    bool done = CopyContent(in.Get(), out.Get()) && ::fchmod(out.Get(), mode & 07777) == 0;
    if (done && date.isValid()) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(date.toSecsSinceEpoch());
        times[1].tv_nsec = 0;
        done = ::futimens(out.Get(), times) == 0;
    }
    done = done && ::fsync(out.Get()) == 0;

    if (done && unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(out.Get());
        if (!replace) {
            done = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, targetName.constData(), AT_SYMLINK_FOLLOW) == 0;
        } else {
            done = false;
            for (int attempt = 0; attempt < 16 && !done; ++attempt) {
                temporary = TemporaryName(folder);
                done = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) == 0;
                if (!done && errno != EEXIST)
                    break;
            }
            if (done && ::rename(temporary.constData(), targetName.constData()) != 0) {
                ::unlink(temporary.constData());
                done = false;
            }
        }
        done = out.Close() && done;
    } else if (!unnamed) {
        done = out.Close() && done;
        if (done)
            done = replace ? ::rename(temporary.constData(), targetName.constData()) == 0
                           : RenameExclusive(temporary, targetName);
        if (!done)
            ::unlink(temporary.constData());
    }
    if (done)
        SyncFolder(folder);
    return done;
}
