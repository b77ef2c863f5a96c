// Passes a FUSE mount through to a backing folder and can cut it as a power failure would, leaving
// what was synced. A changing operation first passes a gate that numbers it, may hold it and
// refuses it after the cut; changes to bytes or names are then made in the backing folder and
// recorded as pending. A sync makes the present state durable and drops the pending list. The cut
// unmounts, rebuilds the folder from these records and swaps it in, after which a new mount is
// needed.
#define FUSE_USE_VERSION 31
#include "tests/support/KVPowerCutFs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// A change to a file's bytes made since its last sync.
struct s_Pending {
    off_t offset = 0;
    QByteArray bytes;
    // A truncation to size instead of a write.
    bool truncate = false;
    off_t size = 0;
};

// A change to a folder's entries made since its last sync: the name now leads to id (0: removed).
struct s_EntryChange {
    QByteArray name;
    uint64_t id = 0;
};

// One file or folder of the backing folder, followed across renames and links. Until its first
// change ("tracked") its durable state is what the backing folder holds.
struct s_Node {
    mode_t type = S_IFREG;
    // Never cleared once set. From then on the rebuild goes by synced, pending and entries, as the
    // backing folder may be ahead of what is durable.
    bool tracked = false;
    // The store holds the synced bytes; without them a tracked file was never synced: empty.
    bool synced = false;
    std::vector<s_Pending> pending;
    std::map<QByteArray, uint64_t> entries;
    std::vector<s_EntryChange> entryChanges;
    QByteArray link;
};

// Lives behind fi->fh from open to release. Files fill fd and id, folders just dir, so fd stays -1
// there.
struct s_Handle {
    int fd = -1;
    uint64_t id = 0;
    DIR* dir = nullptr;
};

} // namespace

// Shared by the loop thread, which runs the operations, and the caller's thread. nodes, ids and
// nextId are used without the lock: the loop thread has them while mounted, and Mount and Cut
// touch them when no loop runs.
struct C_KVPowerCutFs::s_State {
    QTemporaryDir dir;
    QByteArray backing;
    QByteArray mount;
    QByteArray store;
    // A node stays here after its file is removed, since the cut may undo a removal that was not
    // synced.
    std::map<uint64_t, s_Node> nodes;
    std::map<ino_t, uint64_t> ids;
    // Starts at 1, as 0 stands for no file. Mount does not reset it, so a copy left in the store
    // by an earlier mount is not taken for a new node's.
    uint64_t nextId = 1;
    uint64_t rootId = 0;
    struct fuse* fuse = nullptr;
    std::thread loop;
    std::atomic<bool> mounted { false };
    std::atomic<uint64_t> changes { 0 };
    mutable std::mutex lock;
    std::condition_variable wake;
    uint64_t freezeAt = 0;
    bool frozen = false;
    bool dead = false;
    QString frozenChange;
    // The changes a freeze waits to see, in their order, before it counts freezeAfterMatch more.
    QList<QRegularExpression> awaited;
    uint64_t freezeAfterMatch = 0;

    // path brings its own leading slash. A null path gives the backing folder itself, so an open
    // file that comes without a path has to be reached by its descriptor.
    QByteArray B(const char* path) const { return backing + (path ? path : ""); }
    QByteArray StoreFile(uint64_t id) const { return store + "/" + QByteArray::number(qulonglong(id)); }

    // The gate of every change: counts it, holds the frozen one until the cut, refuses all after it.
    int Gate(const char* kind, const char* path, int fd = -1)
    {
        std::unique_lock<std::mutex> guard(lock);
        if (dead)
            return -EIO;
        // Counted before the operation is tried, so one that then fails, such as a mkdir of a name
        // in use, has its number too.
        const uint64_t number = ++changes;
        const auto describe
            = [&] { return QString::fromLatin1(kind) + " " + QString::fromUtf8(path ? QByteArray(path) : PathOf(fd)); };
        // One change uses up at most one pattern. If the last pattern matches change 12 and
        // freezeAfterMatch is 3, freezeAt becomes 15; with 0 it becomes 12 and the test below
        // holds this very change.
        if (!awaited.isEmpty() && awaited.first().match(describe()).hasMatch()) {
            awaited.removeFirst();
            if (awaited.isEmpty())
                freezeAt = number + freezeAfterMatch;
        }
        if (number == freezeAt) {
            frozen = true;
            frozenChange = describe();
            wake.notify_all();
            // The wait gives up the lock, so the other thread can ask Frozen and call Cut. The
            // loop thread sleeps here, so no other request is served meanwhile, and the held
            // change ends refused without having touched the backing folder.
            wake.wait(guard, [this] { return dead; });
            return -EIO;
        }
        return 0;
    }
    // Where an open descriptor leads, relative to the mount.
    QByteArray PathOf(int fd) const
    {
        char target[4096];
        const ssize_t length
            = ::readlink(("/proc/self/fd/" + QByteArray::number(fd)).constData(), target, sizeof target);
        const QByteArray full = length > 0 ? QByteArray(target, int(length)) : QByteArray("<unknown>");
        // With backing "/t/backing", the target "/t/backing/a/b" becomes "/a/b", the same form as
        // the paths FUSE passes in.
        return full.startsWith(backing) ? full.mid(backing.size()) : full;
    }
    bool Dead() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return dead;
    }

    // Hard links share an inode and therefore a node. A file met for the first time gets an
    // untracked node, as its durable state is still in the backing folder.
    uint64_t IdOf(ino_t ino, mode_t type)
    {
        auto it = ids.find(ino);
        if (it != ids.end())
            return it->second;
        const uint64_t id = nextId++;
        ids[ino] = id;
        nodes[id].type = type & S_IFMT;
        return id;
    }
    // A node born now: a new identity even if the inode number was seen before.
    uint64_t Born(ino_t ino, mode_t type)
    {
        // The earlier node of this inode number stays in nodes, because durable folder entries may
        // still lead to it.
        const uint64_t id = nextId++;
        ids[ino] = id;
        s_Node& node = nodes[id];
        node.type = type & S_IFMT;
        node.tracked = true;
        return id;
    }
    uint64_t IdOfPath(const QByteArray& path, struct stat* out = nullptr)
    {
        struct stat st {
        };
        if (::lstat(path.constData(), &st) != 0)
            return 0;
        if (out)
            *out = st;
        return IdOf(st.st_ino, st.st_mode);
    }

    // Reads with pread from offset 0, so the position of from does not matter. The copy grows
    // beside the target and is renamed over it when complete; a failure halfway leaves the target
    // file as it was.
    static bool CopyFd(int from, const QByteArray& to)
    {
        const QByteArray temporary = to + ".part";
        const int out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0)
            return false;
        char buffer[1 << 16];
        off_t offset = 0;
        bool ok = true;
        for (;;) {
            const ssize_t got = ::pread(from, buffer, sizeof buffer, offset);
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            ok = ::write(out, buffer, size_t(got)) == got;
            if (!ok)
                break;
            offset += got;
        }
        ::close(out);
        return ok && ::rename(temporary.constData(), to.constData()) == 0;
    }
    // The file's bytes as they stand become its synced bytes; fd or path reaches it.
    void Keep(uint64_t id, int fd, const QByteArray& path)
    {
        int source = -1;
        // Opened anew through /proc, because the handle's own descriptor may be write-only and the
        // file may have no name left.
        if (fd >= 0)
            source = ::open(("/proc/self/fd/" + QByteArray::number(fd)).constData(), O_RDONLY | O_CLOEXEC);
        else
            source = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (source < 0)
            return;
        s_Node& node = nodes[id];
        node.synced = CopyFd(source, StoreFile(id));
        ::close(source);
        // The copy already contains these changes, so they must not be replayed over it.
        node.pending.clear();
    }
    // Before the first change of a file untouched since the mount: what it holds is durable.
    void TrackFile(uint64_t id, int fd, const QByteArray& path)
    {
        s_Node& node = nodes[id];
        // A node from Born arrives here tracked but not synced, so a new file counts as empty
        // until its first fsync, however much was written.
        if (node.tracked || node.type != S_IFREG) {
            node.tracked = true;
            return;
        }
        node.tracked = true;
        Keep(id, fd, path);
    }
    std::map<QByteArray, uint64_t> Entries(const QByteArray& path)
    {
        std::map<QByteArray, uint64_t> entries;
        DIR* dir = ::opendir(path.constData());
        if (!dir)
            return entries;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat st {
            };
            const QByteArray child = path + "/" + name;
            if (::lstat(child.constData(), &st) != 0)
                continue;
            const uint64_t id = IdOf(st.st_ino, st.st_mode);
            s_Node& node = nodes[id];
            // The target is noted while the link can still be read; by the time of the cut it may
            // be gone from the backing folder.
            if (node.type == S_IFLNK && node.link.isEmpty()) {
                char target[4096];
                const ssize_t length = ::readlink(child.constData(), target, sizeof target);
                if (length > 0)
                    node.link = QByteArray(target, int(length));
            }
            entries[name] = id;
        }
        ::closedir(dir);
        return entries;
    }
    // Notes a folder's durable entries just before its first change. Callers run it ahead of their
    // system call; afterwards the listing would already show the new name or miss the old one.
    void TrackFolder(const QByteArray& path)
    {
        const uint64_t id = IdOfPath(path);
        // Entries adds to nodes while this reference is held, which works because std::map keeps
        // references valid across insertions.
        s_Node& node = nodes[id];
        if (node.tracked)
            return;
        node.entries = Entries(path);
        node.tracked = true;
    }
    static QByteArray Parent(const QByteArray& path)
    {
        const int slash = path.lastIndexOf('/');
        return slash <= 0 ? QByteArray("/") : path.left(slash);
    }
    static QByteArray Name(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }
    // Runs after the system call has succeeded and after TrackFolder on the parent: the rebuild
    // reads entryChanges just for tracked folders, so a change noted on an untracked one would be
    // ignored.
    void Changed(const char* path, uint64_t id)
    {
        const QByteArray relative(path);
        nodes[IdOfPath(B(Parent(relative)))].entryChanges.push_back({ Name(relative), id });
    }
    // A name that goes: its node keeps what it durably holds, and an inode with no name left is dead.
    void Leaving(const QByteArray& path, const struct stat& st, uint64_t id)
    {
        if (S_ISDIR(st.st_mode))
            TrackFolder(path);
        else
            TrackFile(id, -1, path);
    }
    // st dates from before the removal, so a link count of 1 means the last name went, while with
    // 2 another hard link still needs the id. Folders have their own test because their count can
    // be above 1 with a single name.
    void Gone(const struct stat& st)
    {
        if (S_ISDIR(st.st_mode) || st.st_nlink <= 1)
            ids.erase(st.st_ino);
    }
};

namespace {

C_KVPowerCutFs::s_State* S()
{
    return static_cast<C_KVPowerCutFs::s_State*>(fuse_get_context()->private_data);
}

s_Handle* H(fuse_file_info* fi)
{
    return reinterpret_cast<s_Handle*>(fi->fh);
}

int Result(int rc)
{
    return rc < 0 ? -errno : 0;
}

void* Init(fuse_conn_info* conn, fuse_config* cfg)
{
    // With the writeback cache the kernel would gather writes and send them later, so their number
    // and order would no longer be those of the program under test.
    conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
    cfg->use_ino = 1;
    // Without this, libfuse turns the unlink of an open file into a rename to a hidden name, and
    // the gate would count a rename the program never made.
    cfg->hard_remove = 1;
    cfg->nullpath_ok = 1;
    // With no cached names or attributes the kernel asks again each time, so a lookup after the
    // cut reaches GetAttr and gets its -EIO.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->kernel_cache = 0;
    // libfuse hands this return value to later calls as private_data; S depends on it.
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi)
{
    auto* s = S();
    if (s->Dead())
        return -EIO;
    if (fi && H(fi)->fd >= 0)
        return Result(::fstat(H(fi)->fd, st));
    return Result(::lstat(s->B(path).constData(), st));
}

int ReadLink(const char* path, char* buffer, size_t size)
{
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t length = ::readlink(S()->B(path).constData(), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

// Shows the order that calls changing names share: gate, track the parent, make the change, record
// it. If the system call fails nothing is recorded, and the parent merely stays tracked with the
// entries it had.
int MakeNode(const char* path, mode_t mode, dev_t rdev)
{
    auto* s = S();
    if (int rc = s->Gate("mknod", path))
        return rc;
    const QByteArray full = s->B(path);
    s->TrackFolder(s->Parent(full));
    int rc = 0;
    if (S_ISREG(mode)) {
        const int fd = ::open(full.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        rc = fd < 0 ? -1 : ::close(fd);
    } else if (S_ISFIFO(mode)) {
        rc = ::mkfifo(full.constData(), mode);
    } else {
        rc = ::mknod(full.constData(), mode, rdev);
    }
    if (rc < 0)
        return -errno;
    struct stat st {
    };
    ::lstat(full.constData(), &st);
    s->Changed(path, s->Born(st.st_ino, st.st_mode));
    return 0;
}

int MakeFolder(const char* path, mode_t mode)
{
    auto* s = S();
    if (int rc = s->Gate("mkdir", path))
        return rc;
    const QByteArray full = s->B(path);
    s->TrackFolder(s->Parent(full));
    if (::mkdir(full.constData(), mode) < 0)
        return -errno;
    struct stat st {
    };
    ::lstat(full.constData(), &st);
    // The new folder starts tracked and without durable entries. Names made in it become durable
    // when it is synced itself, and its own name when its parent is.
    s->Changed(path, s->Born(st.st_ino, st.st_mode));
    return 0;
}

int Remove(const char* path, bool folder)
{
    auto* s = S();
    if (int rc = s->Gate(folder ? "rmdir" : "unlink", path))
        return rc;
    const QByteArray full = s->B(path);
    s->TrackFolder(s->Parent(full));
    struct stat st {
    };
    const uint64_t id = s->IdOfPath(full, &st);
    // The bytes go to the store while the path still leads to them. If the parent is not synced
    // before the cut, the name can come back with this content.
    if (id)
        s->Leaving(full, st, id);
    if ((folder ? ::rmdir(full.constData()) : ::unlink(full.constData())) < 0)
        return -errno;
    s->Gone(st);
    s->Changed(path, 0);
    return 0;
}

int Unlink(const char* path)
{
    return Remove(path, false);
}

int RemoveFolder(const char* path)
{
    return Remove(path, true);
}

int SymLink(const char* target, const char* path)
{
    auto* s = S();
    if (int rc = s->Gate("symlink", path))
        return rc;
    const QByteArray full = s->B(path);
    s->TrackFolder(s->Parent(full));
    if (::symlink(target, full.constData()) < 0)
        return -errno;
    struct stat st {
    };
    ::lstat(full.constData(), &st);
    const uint64_t id = s->Born(st.st_ino, st.st_mode);
    s->nodes[id].link = QByteArray(target);
    s->Changed(path, id);
    return 0;
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    auto* s = S();
    // The gate describes a rename by its new name, so a pattern has to match that one.
    if (int rc = s->Gate("rename", to))
        return rc;
    const QByteArray source = s->B(from);
    const QByteArray target = s->B(to);
    s->TrackFolder(s->Parent(source));
    s->TrackFolder(s->Parent(target));
    struct stat moving {
    };
    // Both ids are looked up while the names still lead to their old nodes.
    const uint64_t movingId = s->IdOfPath(source, &moving);
    struct stat victim {
    };
    const uint64_t victimId = s->IdOfPath(target, &victim);
    if (victimId)
        s->Leaving(target, victim, victimId);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), flags) < 0)
        return -errno;
    // After an exchange both files still have a name, so from leads to the other node and no inode
    // is dropped.
    if (flags & RENAME_EXCHANGE) {
        s->Changed(from, victimId);
    } else {
        s->Changed(from, 0);
        if (victimId && victimId != movingId)
            s->Gone(victim);
    }
    // The node keeps its id, so its synced bytes and pending writes follow it to the new name. The
    // two names are separate changes, and a random cut tosses a coin for each.
    s->Changed(to, movingId);
    return 0;
}

int Link(const char* from, const char* to)
{
    auto* s = S();
    if (int rc = s->Gate("link", to))
        return rc;
    const QByteArray target = s->B(to);
    s->TrackFolder(s->Parent(target));
    // The source's node gains a second name and no new node is made, so a sync through either name
    // makes the same bytes durable.
    const uint64_t id = s->IdOfPath(s->B(from));
    if (::link(s->B(from).constData(), target.constData()) < 0)
        return -errno;
    s->Changed(to, id);
    return 0;
}

// Counted by the gate but not recorded in the node: the rebuild reads the mode from the live file,
// so a new mode needs no sync to survive as long as the file still exists.
int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi)
{
    auto* s = S();
    if (int rc = s->Gate("chmod", path))
        return rc;
    if (fi && H(fi)->fd >= 0)
        return Result(::fchmod(H(fi)->fd, mode));
    return Result(::chmod(s->B(path).constData(), mode));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi)
{
    auto* s = S();
    if (int rc = s->Gate("chown", path))
        return rc;
    if (fi && H(fi)->fd >= 0)
        return Result(::fchown(H(fi)->fd, uid, gid));
    return Result(::lchown(s->B(path).constData(), uid, gid));
}

int SetTimes(const char* path, const struct timespec tv[2], fuse_file_info* fi)
{
    auto* s = S();
    if (int rc = s->Gate("utimens", path))
        return rc;
    if (fi && H(fi)->fd >= 0)
        return Result(::futimens(H(fi)->fd, tv));
    return Result(::utimensat(AT_FDCWD, s->B(path).constData(), tv, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi)
{
    auto* s = S();
    const int fd = fi ? H(fi)->fd : -1;
    if (int rc = s->Gate("truncate", path, fd))
        return rc;
    // An open file goes by the id in its handle, since after an unlink no path leads to its node.
    const uint64_t id = fi ? H(fi)->id : s->IdOfPath(s->B(path));
    s->TrackFile(id, fd, s->B(path));
    const int rc = fd >= 0 ? ::ftruncate(fd, size) : ::truncate(s->B(path).constData(), size);
    if (rc < 0)
        return -errno;
    s_Pending change;
    change.truncate = true;
    change.size = size;
    s->nodes[id].pending.push_back(change);
    return 0;
}

// Takes over fd, which Release closes. The id is fixed here, so later writes still find their node
// after Gone has dropped the inode number.
int OpenWith(const char* path, fuse_file_info* fi, int fd)
{
    auto* s = S();
    struct stat st {
    };
    ::fstat(fd, &st);
    auto* handle = new s_Handle;
    handle->fd = fd;
    handle->id = s->IdOf(st.st_ino, st.st_mode);
    fi->fh = reinterpret_cast<uint64_t>(handle);
    Q_UNUSED(path);
    return 0;
}

int Open(const char* path, fuse_file_info* fi)
{
    auto* s = S();
    if (s->Dead())
        return -EIO;
    const bool truncating = (fi->flags & O_TRUNC) && (fi->flags & O_ACCMODE) != O_RDONLY;
    if (truncating) {
        if (int rc = s->Gate("truncate", path))
            return rc;
    }
    // O_TRUNC is held back so that TrackFile below can copy the old bytes before ftruncate drops
    // them. O_APPEND is taken out because on Linux pwrite to such a descriptor appends and ignores
    // the offset, which would no longer match the one recorded in pending.
    const int flags = (fi->flags & ~(O_TRUNC | O_APPEND | O_CREAT | O_EXCL)) | O_CLOEXEC;
    const int fd = ::open(s->B(path).constData(), flags);
    if (fd < 0)
        return -errno;
    OpenWith(path, fi, fd);
    if (truncating) {
        s->TrackFile(H(fi)->id, fd, QByteArray());
        if (::ftruncate(fd, 0) < 0)
            return -errno;
        s_Pending change;
        change.truncate = true;
        s->nodes[H(fi)->id].pending.push_back(change);
    }
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi)
{
    auto* s = S();
    if (int rc = s->Gate("create", path))
        return rc;
    const QByteArray full = s->B(path);
    s->TrackFolder(s->Parent(full));
    struct stat before {
    };
    const bool existed = ::lstat(full.constData(), &before) == 0;
    const int flags = (fi->flags & ~O_APPEND) | O_CREAT | O_CLOEXEC;
    const int fd = ::open(full.constData(), flags, mode);
    if (fd < 0)
        return -errno;
    if (!existed) {
        struct stat st {
        };
        ::fstat(fd, &st);
        // Has to come before OpenWith, whose IdOf then finds this new node; otherwise the handle
        // could get an untracked node or the one of a deleted file with the same inode number.
        s->Changed(path, s->Born(st.st_ino, st.st_mode));
    }
    return OpenWith(path, fi, fd);
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    if (S()->Dead())
        return -EIO;
    const ssize_t got = ::pread(H(fi)->fd, buffer, size, offset);
    return got < 0 ? -errno : int(got);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    auto* s = S();
    if (int rc = s->Gate("write", path, H(fi)->fd))
        return rc;
    s_Handle* handle = H(fi);
    s->TrackFile(handle->id, handle->fd, QByteArray());
    const ssize_t put = ::pwrite(handle->fd, buffer, size, offset);
    if (put < 0)
        return -errno;
    s_Pending change;
    change.offset = offset;
    // Takes a copy of the bytes that were really written, which can be fewer than size.
    change.bytes = QByteArray(buffer, int(put));
    s->nodes[handle->id].pending.push_back(change);
    return int(put);
}

int StatFs(const char* path, struct statvfs* st)
{
    return Result(::statvfs(S()->B(path).constData(), st));
}

// Closing a file is not a sync: its pending changes stay pending.
int Flush(const char*, fuse_file_info*)
{
    return S()->Dead() ? -EIO : 0;
}

int Release(const char*, fuse_file_info* fi)
{
    s_Handle* handle = H(fi);
    ::close(handle->fd);
    delete handle;
    return 0;
}

int Sync(const char* path, int, fuse_file_info* fi)
{
    auto* s = S();
    if (int rc = s->Gate("fsync", path, H(fi)->fd))
        return rc;
    s_Handle* handle = H(fi);
    // An untracked file has not changed since the mount, so its bytes in the backing folder are
    // durable already and need no copy.
    if (s->nodes[handle->id].tracked)
        s->Keep(handle->id, handle->fd, QByteArray());
    return 0;
}

int OpenFolder(const char* path, fuse_file_info* fi)
{
    auto* s = S();
    if (s->Dead())
        return -EIO;
    DIR* dir = ::opendir(s->B(path).constData());
    if (!dir)
        return -errno;
    auto* handle = new s_Handle;
    handle->dir = dir;
    fi->fh = reinterpret_cast<uint64_t>(handle);
    return 0;
}

int ReadFolder(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags)
{
    if (S()->Dead())
        return -EIO;
    DIR* dir = H(fi)->dir;
    ::rewinddir(dir);
    while (dirent* entry = ::readdir(dir)) {
        struct stat st {
        };
        st.st_ino = entry->d_ino;
        st.st_mode = mode_t(DTTOIF(entry->d_type));
        // The offset 0 tells libfuse that the whole listing comes in one call, which is why the
        // function rewinds first and ignores its own offset argument.
        if (fill(buffer, entry->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    return 0;
}

int ReleaseFolder(const char*, fuse_file_info* fi)
{
    s_Handle* handle = H(fi);
    ::closedir(handle->dir);
    delete handle;
    return 0;
}

int SyncFolder(const char* path, int, fuse_file_info* fi)
{
    auto* s = S();
    const int fd = ::dirfd(H(fi)->dir);
    if (int rc = s->Gate("fsyncdir", path, fd))
        return rc;
    const QByteArray full = path ? s->B(path) : s->B(s->PathOf(fd).constData());
    const uint64_t id = s->IdOfPath(full);
    s_Node& node = s->nodes[id];
    // Makes the names durable but not the bytes behind them: a new file in a synced folder
    // survives the cut as an empty file until it has its own fsync.
    if (node.tracked) {
        node.entries = s->Entries(full);
        s->nodes[id].entryChanges.clear();
    }
    return 0;
}

int Access(const char* path, int mask)
{
    auto* s = S();
    if (s->Dead())
        return -EIO;
    return Result(::access(s->B(path).constData(), mask));
}

// An operation added here that changes bytes or names has to follow the others: gate, track,
// change, record. Without tracking, the cut would take its result for durable; without the gate,
// it could neither be counted nor frozen.
fuse_operations Operations()
{
    fuse_operations ops {};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mknod = MakeNode;
    ops.mkdir = MakeFolder;
    ops.unlink = Unlink;
    ops.rmdir = RemoveFolder;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = Sync;
    ops.opendir = OpenFolder;
    ops.readdir = ReadFolder;
    ops.releasedir = ReleaseFolder;
    ops.fsyncdir = SyncFolder;
    ops.access = Access;
    ops.create = Create;
    ops.utimens = SetTimes;
    return ops;
}

} // namespace

namespace {

// Writes the durable state into a fresh folder: each folder's synced entries, each file's synced
// bytes, and in the random mode a random subset of what came after, in its order.
class C_Rebuild
{
public:
    C_Rebuild(C_KVPowerCutFs::s_State& state, bool random, uint32_t seed)
        : m_s(state)
        , m_random(random)
        , m_dice(seed)
    {
        IndexLive(m_s.backing);
    }
    void Folder(uint64_t id, const QByteArray& out)
    {
        // A random subset of renames can leave one folder under two names or even inside itself.
        // Its content is written at the first place met; another place keeps the bare folder made
        // by the caller, and the recursion ends.
        if (!m_visited.insert(id).second)
            return;
        for (const auto& [name, child] : EntriesOf(id)) {
            const QByteArray path = out + "/" + name;
            const s_Node& node = m_s.nodes[child];
            const QByteArray live = m_live.value(child);
            struct stat st {
            };
            // Modes and times are not recorded in the nodes, so they come from the live file; a
            // node that is gone gets 0700 or 0600.
            const bool isLive = !live.isEmpty() && ::lstat(live.constData(), &st) == 0;
            if (node.type == S_IFDIR) {
                ::mkdir(path.constData(), isLive ? (st.st_mode & 07777) : 0700);
                Folder(child, path);
            } else if (node.type == S_IFLNK) {
                ::symlink(LinkOf(child, live).constData(), path.constData());
            } else if (node.type == S_IFIFO) {
                ::mkfifo(path.constData(), isLive ? (st.st_mode & 07777) : 0600);
            } else if (node.type == S_IFREG) {
                File(child, live, path, isLive ? (st.st_mode & 07777) : 0600);
                if (isLive) {
                    const struct timespec times[2] = { st.st_atim, st.st_mtim };
                    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
                }
            }
        }
    }

private:
    // Without the random mode this is false and pending changes are dropped. With it, the seed
    // fixes the tosses, so the same recorded state and seed give the same result.
    bool Coin() { return m_random && (m_dice() & 1); }

    void IndexLive(const QByteArray& folder)
    {
        DIR* dir = ::opendir(folder.constData());
        if (!dir)
            return;
        while (dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = folder + "/" + name;
            struct stat st {
            };
            if (::lstat(path.constData(), &st) != 0)
                continue;
            const uint64_t id = m_s.IdOf(st.st_ino, st.st_mode);
            if (!m_live.contains(id))
                m_live.insert(id, path);
            if (S_ISDIR(st.st_mode))
                IndexLive(path);
        }
        ::closedir(dir);
    }
    std::map<QByteArray, uint64_t> EntriesOf(uint64_t id)
    {
        s_Node& node = m_s.nodes[id];
        // An untracked folder is listed as it stands in the backing folder. The root needs its own
        // path here, as IndexLive files just what lies below it.
        if (!node.tracked)
            return m_s.Entries(m_live.value(id, id == m_s.rootId ? m_s.backing : QByteArray()));
        // Take a durable entry a leading to 5 and a rename of a to b, recorded as a to 0 and b to
        // 5. Keeping both changes leaves b, the first alone leaves neither name, the second alone
        // leaves both, and none leaves a.
        std::map<QByteArray, uint64_t> entries = node.entries;
        for (const s_EntryChange& change : node.entryChanges) {
            if (!Coin())
                continue;
            if (change.id)
                entries[change.name] = change.id;
            else
                entries.erase(change.name);
        }
        return entries;
    }
    QByteArray LinkOf(uint64_t id, const QByteArray& live)
    {
        const s_Node& node = m_s.nodes[id];
        if (!node.link.isEmpty() || live.isEmpty())
            return node.link;
        char target[4096];
        const ssize_t length = ::readlink(live.constData(), target, sizeof target);
        return length > 0 ? QByteArray(target, int(length)) : QByteArray();
    }
    void File(uint64_t id, const QByteArray& live, const QByteArray& out, mode_t mode)
    {
        const s_Node& node = m_s.nodes[id];
        QByteArray bytes;
        if (!node.tracked) {
            QFile current(QString::fromUtf8(live));
            if (current.open(QIODevice::ReadOnly))
                bytes = current.readAll();
        } else {
            // A tracked file starts from its last synced bytes, or empty if it has none; the live
            // file is not consulted, as it may hold changes that were never synced.
            if (node.synced) {
                QFile kept(QString::fromUtf8(m_s.StoreFile(id)));
                if (kept.open(QIODevice::ReadOnly))
                    bytes = kept.readAll();
            }
            for (const s_Pending& change : node.pending) {
                if (!Coin())
                    continue;
                if (change.truncate) {
                    bytes.resize(int(change.size));
                    continue;
                }
                // With "abcd" kept and "XY" pending at offset 4, the buffer grows from 4 to 6 and
                // ends as "abcdXY". At offset 1 it needs no growth and becomes "aXYd".
                if (bytes.size() < change.offset + change.bytes.size())
                    bytes.resize(int(change.offset + change.bytes.size()));
                bytes.replace(int(change.offset), change.bytes.size(), change.bytes);
            }
        }
        // The mode is set after the file is written, since one without owner write permission,
        // such as 0400, could make this open fail.
        QFile file(QFile::decodeName(out));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning("cannot write the durable state of %s", out.constData());
        file.close();
        ::chmod(out.constData(), mode);
    }

    C_KVPowerCutFs::s_State& m_s;
    bool m_random;
    std::mt19937 m_dice;
    // One present path for each node, the first one met if it has several hard links. A removed
    // node has no entry, and its empty path marks it as not live.
    QMap<uint64_t, QByteArray> m_live;
    std::set<uint64_t> m_visited;
};

// Every file and folder below root, relative, with a digest of each file's bytes.
QMap<QString, QByteArray> Survey(const QString& root)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size() + 1);
        const QFileInfo info = it.fileInfo();
        // Symlinks are kept out of the folder and file branches, which would otherwise judge them
        // by their target; they are compared by where they lead.
        if (info.isDir() && !info.isSymLink()) {
            found.insert(relative, "folder");
            continue;
        }
        QFile file(path);
        if (info.isFile() && !info.isSymLink() && file.open(QIODevice::ReadOnly))
            found.insert(relative, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
        else
            found.insert(relative, "other " + info.symLinkTarget().toUtf8());
    }
    return found;
}

// Tells what the cut changed: a name is gone, its content differs, or it is back because its
// removal was not durable. An unlink of x that was not synced thus gives "back: x".
QStringList Differences(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList lost;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!after.contains(it.key()))
            lost << "gone: " + it.key();
        else if (after.value(it.key()) != it.value())
            lost << "older bytes: " + it.key();
    }
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()))
            lost << "back: " + it.key();
    }
    return lost;
}

} // namespace

C_KVPowerCutFs::C_KVPowerCutFs()
    : m_state(std::make_unique<s_State>())
{
    // The folders lie side by side in one temporary folder, so Cut can put the rebuilt one in
    // place with plain renames.
    const QByteArray root = QFile::encodeName(m_state->dir.path());
    m_state->backing = root + "/backing";
    m_state->mount = root + "/mount";
    m_state->store = root + "/store";
    for (const QByteArray& folder : { m_state->backing, m_state->mount, m_state->store })
        ::mkdir(folder.constData(), 0700);
}

C_KVPowerCutFs::~C_KVPowerCutFs()
{
    // The loop thread works on m_state and has to be joined before that is destroyed, and the
    // temporary folder should not be deleted with the mount still in it.
    if (IsMounted())
        Unmount();
}

QString C_KVPowerCutFs::Unavailable()
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return QStringLiteral("no usable /dev/fuse on this machine: the power-cut file system cannot be mounted");
    return QString();
}

bool C_KVPowerCutFs::Mount()
{
    s_State& s = *m_state;
    if (s.mounted)
        return false;
    {
        // This also clears a freeze planned earlier, so FreezeAfter and FreezeAfterMatches have to
        // be called after Mount.
        std::lock_guard<std::mutex> guard(s.lock);
        s.dead = false;
        s.frozen = false;
        s.freezeAt = 0;
        s.awaited.clear();
        s.frozenChange.clear();
    }
    s.changes = 0;
    // Forgetting the nodes makes whatever the backing folder holds now the durable starting state.
    s.nodes.clear();
    s.ids.clear();
    s.rootId = s.IdOfPath(s.backing);
    static const fuse_operations ops = Operations();
    const char* argv[] = { "kvpowercutfs", "-o", "fsname=kvpowercut,subtype=kvpowercut" };
    fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
    s.fuse = fuse_new(&args, &ops, sizeof ops, &s);
    // fuse_new may have copied the arguments to add its own: that copy is ours to free.
    fuse_opt_free_args(&args);
    if (!s.fuse)
        return false;
    if (fuse_mount(s.fuse, s.mount.constData()) != 0) {
        fuse_destroy(s.fuse);
        s.fuse = nullptr;
        return false;
    }
    s.mounted = true;
    // fuse_loop serves requests one after another on this thread, which is what lets the
    // operations use nodes and ids without the lock.
    s.loop = std::thread([fuse = s.fuse] { fuse_loop(fuse); });
    return true;
}

namespace {

// The kernel's connection of a mount gives up: every caller still waiting on it gets an error, so a
// test that failed halfway never hangs on its own mount.
void AbortConnection(const QByteArray& mount)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || fields.at(4) != mount)
            continue;
        // In mountinfo the third field is the device and the fifth the mount point. For "36 25
        // 0:52 / /t/mount" the device 0:52 gives 52, the name of the connection's folder under
        // /sys/fs/fuse/connections.
        const QByteArray minor = fields.at(2).mid(fields.at(2).indexOf(':') + 1);
        ::mount("fusectl", "/sys/fs/fuse/connections", "fusectl", 0, nullptr);
        QFile abort(QStringLiteral("/sys/fs/fuse/connections/") + QString::fromLatin1(minor) + "/abort");
        if (abort.open(QIODevice::WriteOnly))
            abort.write("1");
    }
}

} // namespace

bool C_KVPowerCutFs::Unmount()
{
    s_State& s = *m_state;
    if (!s.mounted)
        return false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // A frozen change would hold the unmount forever.
        if (s.frozen)
            s.dead = true;
        s.wake.notify_all();
    }
    // A process that just ended may still hold the mount for a moment.
    bool done = false;
    // Waits up to 200 times 25 ms, about 5 seconds, while the mount is busy; another error ends
    // the attempts at once.
    for (int attempt = 0; attempt < 200 && !done; ++attempt) {
        done = ::umount2(s.mount.constData(), 0) == 0;
        if (!done && errno == EBUSY)
            QThread::msleep(25);
        else if (!done)
            break;
    }
    if (!done) {
        // Aborting first frees callers stuck in the mount; the lazy unmount then takes it out of
        // the tree even if it is still in use.
        AbortConnection(s.mount);
        ::umount2(s.mount.constData(), MNT_DETACH);
    }
    fuse_session_exit(fuse_get_session(s.fuse));
    // The loop has to be over before fuse_destroy frees the session it reads from.
    s.loop.join();
    fuse_unmount(s.fuse);
    fuse_destroy(s.fuse);
    s.fuse = nullptr;
    s.mounted = false;
    // False here means that the mount had to be forced down; the object can be mounted again in
    // either case.
    return done;
}

bool C_KVPowerCutFs::IsMounted() const
{
    return m_state->mounted;
}

QStringList C_KVPowerCutFs::Cut(e_Cut mode, uint32_t seed)
{
    s_State& s = *m_state;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Set before unmounting, so that a held change is refused and writes arriving during the
        // unmount no longer reach the backing folder.
        s.dead = true;
        s.wake.notify_all();
    }
    // Unmount keeps the nodes, so a cut also works after a separate Unmount. Once the loop is
    // joined, the records can be read here.
    if (s.mounted)
        Unmount();
    const QString backing = QFile::decodeName(s.backing);
    // Taken from the live backing folder before the swap, so the returned list compares what the
    // program saw with what survived.
    const QMap<QString, QByteArray> before = Survey(backing);
    const QByteArray rebuilt = QFile::encodeName(m_state->dir.path()) + "/rebuilt";
    QDir(QFile::decodeName(rebuilt)).removeRecursively();
    ::mkdir(rebuilt.constData(), 0700);
    {
        C_Rebuild rebuild(s, mode == CUT_RANDOM_SUBSET, seed);
        rebuild.Folder(s.rootId, rebuilt);
    }
    const QStringList lost = Differences(before, Survey(QFile::decodeName(rebuilt)));
    // The old folder is moved aside first, because rename does not replace a folder that has
    // entries.
    const QByteArray old = QFile::encodeName(m_state->dir.path()) + "/old";
    ::rename(s.backing.constData(), old.constData());
    ::rename(rebuilt.constData(), s.backing.constData());
    QDir(QFile::decodeName(old)).removeRecursively();
    QDir(QFile::decodeName(s.store)).removeRecursively();
    ::mkdir(s.store.constData(), 0700);
    // The ids belong to inodes of the removed folder. The next Mount starts anew from the rebuilt
    // one.
    s.nodes.clear();
    s.ids.clear();
    return lost;
}

QString C_KVPowerCutFs::MountPoint() const
{
    return QFile::decodeName(m_state->mount);
}

QString C_KVPowerCutFs::Backing() const
{
    return QFile::decodeName(m_state->backing);
}

uint64_t C_KVPowerCutFs::Changes() const
{
    return m_state->changes;
}

void C_KVPowerCutFs::FreezeAfter(uint64_t count)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->awaited.clear();
    // Counts from now: after 7 changes, a count of 3 holds change 10. A count of 0 takes the plan
    // back, but does not release a change already held.
    m_state->freezeAt = count ? m_state->changes + count : 0;
}

// The patterns have to match in their order, each on a later change than the one before, and may
// match part of a text such as "write /a/b". An empty list freezes nothing.
void C_KVPowerCutFs::FreezeAfterMatches(const QStringList& patterns, uint64_t count)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->freezeAt = 0;
    m_state->awaited.clear();
    for (const QString& pattern : patterns)
        m_state->awaited.append(QRegularExpression(pattern));
    m_state->freezeAfterMatch = count;
}

bool C_KVPowerCutFs::Frozen() const
{
    // Stays true after the cut, until the next Mount.
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->frozen;
}

QString C_KVPowerCutFs::FrozenChange() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->frozenChange;
}
