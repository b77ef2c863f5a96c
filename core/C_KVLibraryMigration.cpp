/*
 * Copies the old folder tree into staging folders, flushes it to disk, then renames it into place.
 * Run() asks Source() where the old tree stands, lets CopyTree() spread its entries over the
 * staging folders as RootOf() decides, syncs the folders gathered in m_madeFolders and hands over
 * to Commit(). No progress is recorded: the folders found on disk tell the next Run() what is left
 * to do, so the order of syncs and renames matters. Failures go through Fail(), which sets
 * m_error.
 */
#include "core/C_KVLibraryMigration.h"

#include "foundation/KVFileUtils.h"
#include "foundation/KVPaths.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Slashed(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Serves folders as well as files: fsync accepts a read-only descriptor, and a folder cannot be
// opened for writing.
bool SyncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// write() may take less than offered: if 40000 of 65536 bytes are accepted, the next round offers
// the remaining 25536. A call interrupted by a signal is repeated.
bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// The staging folder's path over the final one, so that a kill leaves nothing a later start could take
// for a finished move.
bool RenameOver(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

C_KVLibraryMigration::C_KVLibraryMigration(const QString& client)
    : m_client(client)
    , m_home(qEnvironmentVariable("HOME"))
{
    // The order must match e_Root. The bases must end with a slash, as none is added: base "/d/"
    // and client "abc" give "/d/abc/" and "/d/.abc.moving/". Both lie in one parent because
    // rename() cannot cross file systems.
    const QString bases[ROOT_COUNT] = { GetAllUserAppDataPath(), GetLocalAppCachePath(), GetLocalAppStatePath() };
    for (int root = 0; root < ROOT_COUNT; ++root) {
        m_roots[root].final = bases[root] + client + QLatin1Char('/');
        m_roots[root].staging = bases[root] + QLatin1Char('.') + client + QStringLiteral(".moving/");
    }
}

QString C_KVLibraryMigration::OldFolder() const
{
    return m_home + QStringLiteral("/Library/Application Support/.") + m_client + QLatin1Char('/');
}

// The old folder once the copy is whole: renamed before the new folders take their places, so that a
// kill between the two leaves it for the next start to finish from.
QString C_KVLibraryMigration::MovedFolder() const
{
    return m_home + QStringLiteral("/Library/Application Support/.") + m_client + QStringLiteral(".moved/");
}

QString C_KVLibraryMigration::Source() const
{
    // An existing data folder marks the move as done, since Commit() puts it in place last.
    if (m_client.isEmpty() || m_home.isEmpty() || DirExists(m_roots[ROOT_DATA].final))
        return QString();
    // If both folders exist, the one under the old name wins, and Commit() deletes the renamed
    // one.
    if (DirExists(OldFolder()))
        return OldFolder();
    if (DirExists(MovedFolder()))
        return MovedFolder();
    return QString();
}

// After a kill between the renames of Commit() this points into the renamed folder, so the data is
// still found. Whether the appName folder exists is not checked.
QString C_KVLibraryMigration::PendingUserFolder(const QString& appName) const
{
    const QString source = Source();
    return source.isEmpty() ? QString() : source + appName + QLatin1Char('/');
}

bool C_KVLibraryMigration::Run()
{
    m_error.clear();
    const QString source = Source();
    if (source.isEmpty()) {
        // A kill after the new folders took their places leaves the renamed old one.
        if (DirExists(m_roots[ROOT_DATA].final))
            DelDirectory(MovedFolder());
        return true;
    }
    // Leftovers of a killed copy would mix with the new one, and symlink() would fail on a link
    // that already exists.
    DropStaging();
    m_madeFolders.clear();
    if (!CopyTree(source, QString())) {
        DropStaging();
        return false;
    }
    // CopyFile() has synced the contents; this secures the entries in the folders. It must precede
    // the renames, or a power cut could leave a final folder with files missing.
    for (const QString& folder : qAsConst(m_madeFolders)) {
        if (!SyncPath(folder)) {
            // Kept before DropStaging(), whose own file calls may change errno.
            const int error = errno;
            DropStaging();
            return Fail(QStringLiteral("cannot sync ") + folder, error);
        }
    }
    if (!Commit(source))
        return false;
    DelDirectory(MovedFolder());
    return true;
}

bool C_KVLibraryMigration::Commit(const QString& source)
{
    // Skipped when an earlier run already renamed the folder. Otherwise the target is cleared
    // first, because rename() does not replace a folder that has entries.
    if (source == OldFolder()) {
        DelDirectory(MovedFolder());
        if (!RenameOver(OldFolder(), MovedFolder())) {
            const int error = errno;
            DropStaging();
            return Fail(QStringLiteral("cannot rename ") + OldFolder(), error);
        }
        SyncPath(m_home + QStringLiteral("/Library/Application Support/"));
    }
    // The data folder comes last: once it is in place the move is done.
    for (int root : { ROOT_CACHE, ROOT_STATE, ROOT_DATA }) {
        const s_Root& where = m_roots[root];
        // Nothing was sorted into this root, so its final folder stays as it is.
        if (!DirExists(where.staging))
            continue;
        // What an earlier, interrupted move put there is replaced by the whole copy.
        DelDirectory(where.final);
        // On failure the data folder is still absent, so the next Run() copies again from the
        // renamed folder.
        if (!RenameOver(where.staging, where.final))
            return Fail(QStringLiteral("cannot move ") + where.staging + QStringLiteral(" to ") + where.final, errno);
        SyncPath(ExtractPath(where.final));
    }
    return true;
}

void C_KVLibraryMigration::DropStaging()
{
    for (const s_Root& root : m_roots)
        DelDirectory(root.staging);
}

bool C_KVLibraryMigration::Fail(const QString& what, int error)
{
    m_error = QStringLiteral("MigrateConfFolder() > ") + what + QStringLiteral(" : ")
        + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral("; the client keeps ") + OldFolder()
        + QStringLiteral(" and moves it at its next start");
    return false;
}

// "<app>/Log/" goes to the state folder, "<app>/cache/" (but the purge cache, which the client keeps
// with its data) and "<app>/Tmp/" to the cache folder, the rest to the data folder.
C_KVLibraryMigration::e_Root C_KVLibraryMigration::RootOf(const QString& relative) const
{
    // "app/Log/a.txt" splits into "app", "Log", "a.txt" and goes to the state folder; "app" alone
    // has one part and goes to the data folder.
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return ROOT_DATA;
    if (parts.at(1) == QLatin1String("Log"))
        return ROOT_STATE;
    if (parts.at(1) == QLatin1String("Tmp"))
        return ROOT_CACHE;
    if (parts.at(1) == QLatin1String("cache"))
        return parts.size() > 2 && parts.at(2).startsWith(QLatin1String("purge.cache")) ? ROOT_DATA : ROOT_CACHE;
    return ROOT_DATA;
}

bool C_KVLibraryMigration::CopyTree(const QString& from, const QString& relative)
{
    // Hidden brings in dot files, System brings in links whose target is gone.
    const QFileInfoList entries
        = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = relative + entry.fileName();
        const QString target = m_roots[RootOf(name)].staging + name;
        // Tested before isDir(), which follows links: a link to a folder would otherwise be copied
        // as a whole tree, or loop.
        if (entry.isSymLink()) {
            // The link's own text, relative or not, as it was.
            char text[4096];
            // readlink() adds no terminator, so one byte is kept free for it.
            const ssize_t size = ::readlink(QFile::encodeName(entry.filePath()).constData(), text, sizeof text - 1);
            if (size < 0 || !MakeFolder(ExtractPath(target)))
                return Fail(QStringLiteral("cannot copy the link ") + entry.filePath(), errno);
            text[size] = 0;
            if (::symlink(text, QFile::encodeName(target).constData()) != 0)
                return Fail(QStringLiteral("cannot copy the link ") + entry.filePath(), errno);
            continue;
        }
        if (entry.isDir()) {
            if (!MakeFolder(target + QLatin1Char('/')) || !CopyTree(Slashed(entry.filePath()), name + QLatin1Char('/')))
                return false;
            continue;
        }
        // The file's folder may not exist in this root yet: "app/cache/" is made under the cache
        // staging, while "app/cache/purge.cache" goes to the data staging.
        if (!MakeFolder(ExtractPath(target)) || !CopyFile(entry.filePath(), target))
            return false;
    }
    return true;
}

bool C_KVLibraryMigration::MakeFolder(const QString& path)
{
    const QString folder = Slashed(path);
    if (DirExists(folder))
        return true;
    // mkdir() makes one level only, so missing parents are made first.
    const QString parent = ExtractPath(folder);
    if (!parent.isEmpty() && !DirExists(parent) && !MakeFolder(parent))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
        const int error = errno;
        // A folder that appeared since the check is accepted; a file of that name is reported as
        // ENOTDIR.
        if (error != EEXIST || !DirExists(folder))
            return Fail(QStringLiteral("cannot create ") + folder, error == EEXIST ? ENOTDIR : error);
    }
    m_madeFolders.append(folder);
    return true;
}

// The user's alone from creation, and on the disk before the new folders take the old one's place.
bool C_KVLibraryMigration::CopyFile(const QString& from, const QString& to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return Fail(QStringLiteral("cannot read ") + from, errno);
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return Fail(QStringLiteral("cannot create ") + to, error);
    }
    char buffer[1 << 16];
    bool done = true;
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            break;
        if (got < 0 || !WriteAll(out, buffer, got)) {
            error = errno;
            done = false;
            break;
        }
    }
    if (done && ::fsync(out) != 0) {
        error = errno;
        done = false;
    }
    ::close(in);
    // close() can still report a failed write, but an earlier error is not overwritten.
    if (::close(out) != 0 && done) {
        error = errno;
        done = false;
    }
    return done || Fail(QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to, error);
}
