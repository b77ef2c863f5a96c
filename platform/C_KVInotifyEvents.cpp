/*
 * Translates inotify events, which carry a watch number and an entry name, into records with full
 * paths. m_folders maps watch numbers to folder paths; AddWatch fills it, and RenameTree,
 * ForgetTree and the IN_IGNORED event keep it in step with the tree. After Open, Clone watches the
 * existing tree, and Read then polls and feeds Handle. The first half of a move waits in
 * m_moveFrom until its partner, another event or a short silence settles it.
 */
#include "platform/C_KVInotifyEvents.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make a watch fail on anything but a real folder, so links do not
// lead out of the tree. IN_EXCL_UNLINK stops events for files that are unlinked but still open.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_EXCL_UNLINK
    | IN_ONLYDIR | IN_DONT_FOLLOW;
// How long the first half of a move waits for its second half once the queue is empty.
constexpr int kPairingMs = 20;

QByteArray Join(const QByteArray& folder, const char* name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The slash test keeps "/a/bc" from counting as below "/a/b". A path that starts with the folder
// but differs from it is longer, so the index is in range.
bool IsBelow(const QByteArray& path, const QByteArray& folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == '/');
}

} // namespace

C_KVInotifyEvents::C_KVInotifyEvents(const QString& root)
    : m_root(QFile::encodeName(root))
{
    // Folder paths are kept without a trailing slash, as IsBelow expects; "/" alone stays as it
    // is.
    while (m_root.size() > 1 && m_root.endsWith('/'))
        m_root.chop(1);
}

C_KVInotifyEvents::~C_KVInotifyEvents()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool C_KVInotifyEvents::Open()
{
    if (m_root.isEmpty() || !m_root.startsWith('/')) {
        SetError(QStringLiteral("inotify: no absolute folder to watch"));
        return false;
    }
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        SetSystemError(QStringLiteral("inotify_init1"), errno);
        return false;
    }
    return true;
}

bool C_KVInotifyEvents::Clone(const s_KVFileEventClone& request)
{
    if (m_fd < 0) {
        SetError(QStringLiteral("inotify: the device is not open"));
        return false;
    }
    if (!TakeRequest(request))
        return false;
    // The root gets its watch here because a failure must fail the clone, whereas AddTree passes
    // over folders it cannot watch.
    if (!AddWatch(m_root)) {
        SetSystemError(QStringLiteral("inotify: cannot watch ") + QFile::decodeName(m_root), errno);
        return false;
    }
    // What exists already is not news, so nothing is reported.
    AddTree(m_root, false);
    return true;
}

bool C_KVInotifyEvents::AddWatch(const QByteArray& folder)
{
    const int wd = ::inotify_add_watch(m_fd, folder.constData(), kMask);
    if (wd < 0) {
        // Reported once per object; other failures, such as a folder that has vanished meanwhile,
        // just return false.
        if (errno == ENOSPC && !m_limitReported) {
            // The rest of the tree goes unwatched: the reader must not trust the events alone.
            m_limitReported = true;
            SetError(QStringLiteral("inotify: the watch limit is reached, ") + QFile::decodeName(folder)
                + QStringLiteral(" and what follows are not watched"));
            Emit(KVFSE_EVENTS_DROPPED, 0, {});
        }
        return false;
    }
    // For a folder that is already watched the kernel returns the same number, so this replaces
    // its path.
    m_folders.insert(wd, folder);
    return true;
}

void C_KVInotifyEvents::AddTree(const QByteArray& folder, bool report)
{
    QList<QByteArray> pending { folder };
    while (!pending.isEmpty()) {
        const QByteArray current = pending.takeLast();
        // The watch comes before the listing: an item made in between may be reported twice, but
        // is not missed. The start folder is skipped because the callers have watched it.
        if (current != folder && !AddWatch(current))
            continue;
        DIR* dir = ::opendir(current.constData());
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (!qstrcmp(entry->d_name, ".") || !qstrcmp(entry->d_name, ".."))
                continue;
            const QByteArray path = Join(current, entry->d_name);
            bool isFolder = entry->d_type == DT_DIR;
            // Some file systems do not fill in the type. lstat does not follow links, so a link to
            // a folder counts as a file.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {
                };
                isFolder = ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            if (report)
                Emit(isFolder ? KVFSE_CREATE_DIR : KVFSE_CREATE_FILE, 0, { path });
            if (isFolder)
                pending.append(path);
        }
        ::closedir(dir);
    }
}

void C_KVInotifyEvents::ForgetTree(const QByteArray& folder, bool removeWatches)
{
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (IsBelow(it.value(), folder)) {
            // The kernel answers a removed watch with IN_IGNORED, which then finds no entry left
            // to remove.
            if (removeWatches)
                ::inotify_rm_watch(m_fd, it.key());
            it = m_folders.erase(it);
        } else {
            ++it;
        }
    }
}

void C_KVInotifyEvents::RenameTree(const QByteArray& from, const QByteArray& to)
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        // Watches follow the folder itself, so the numbers stay valid and the paths alone change:
        // from "/r/a" to "/r/b", "/r/a/x" becomes "/r/b" plus "/x".
        if (IsBelow(it.value(), from))
            it.value() = to + it.value().mid(from.size());
    }
}

void C_KVInotifyEvents::FlushMoveFrom()
{
    if (!m_moveFrom.pending)
        return;
    m_moveFrom.pending = false;
    Emit(KVFSE_DELETE, 0, { m_moveFrom.path });
    // The watches moved along with the folder; left in place, they would report events from its
    // new location under the old paths.
    if (m_moveFrom.folder)
        ForgetTree(m_moveFrom.path, true);
}

void C_KVInotifyEvents::Handle(const inotify_event& event)
{
    if (event.mask & IN_Q_OVERFLOW) {
        // The partner may be among the lost events, so the waiting half is settled first.
        FlushMoveFrom();
        Emit(KVFSE_EVENTS_DROPPED, 0, {});
        return;
    }
    if (event.mask & IN_IGNORED) {
        m_folders.remove(event.wd);
        return;
    }
    // Events still queued for a forgotten watch find no folder and are dropped.
    const auto folder = m_folders.constFind(event.wd);
    if (folder == m_folders.constEnd())
        return;
    // Made as a copy before FlushMoveFrom, which may erase entries and invalidate the iterator. An
    // event without a name concerns the watched folder itself.
    const QByteArray path = event.len > 0 ? Join(folder.value(), event.name) : folder.value();
    const bool isFolder = event.mask & IN_ISDIR;
    const bool pairs = (event.mask & IN_MOVED_TO) && m_moveFrom.pending && m_moveFrom.cookie == event.cookie;
    // Any event but the partner turns the waiting half into a deletion, so the records keep their
    // order; a partner arriving later reads as a creation.
    if (!pairs)
        FlushMoveFrom();
    if (event.mask & IN_CREATE) {
        Emit(isFolder ? KVFSE_CREATE_DIR : KVFSE_CREATE_FILE, 0, { path });
        // What was put into the folder before its watch existed is reported from its listing.
        if (isFolder && AddWatch(path))
            AddTree(path, true);
    } else if (event.mask & IN_DELETE) {
        Emit(KVFSE_DELETE, 0, { path });
    } else if (event.mask & IN_MOVED_FROM) {
        m_moveFrom = { true, event.cookie, path, isFolder };
    } else if (event.mask & IN_MOVED_TO) {
        if (pairs) {
            m_moveFrom.pending = false;
            Emit(KVFSE_RENAME, 0, { m_moveFrom.path, path });
            if (isFolder)
                RenameTree(m_moveFrom.path, path);
        } else {
            Emit(isFolder ? KVFSE_CREATE_DIR : KVFSE_CREATE_FILE, 0, { path });
            if (isFolder && AddWatch(path))
                AddTree(path, true);
        }
    } else if ((event.mask & IN_CLOSE_WRITE) && !isFolder) {
        Emit(KVFSE_CONTENT_MODIFIED, 0, { path });
    }
}

int64_t C_KVInotifyEvents::Read(char* buffer, int64_t size, int timeoutMs)
{
    if (m_fd < 0) {
        SetError(QStringLiteral("inotify: the device is not open"));
        return -1;
    }
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    alignas(inotify_event) char events[65536];
    while (!HasRecords()) {
        int wait = deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
        // Shortens the wait while a half is pending: a time-out of 500 ms polls for 20, and the
        // deadline still holds the rest.
        if (m_moveFrom.pending && (wait < 0 || wait > kPairingMs))
            wait = kPairingMs;
        struct pollfd watched {
            m_fd, POLLIN, 0
        };
        const int ready = ::poll(&watched, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            SetSystemError(QStringLiteral("inotify: poll"), errno);
            return -1;
        }
        if (ready == 0) {
            // No partner came. The loop then ends if the deletion was queued, or waits on if
            // deletions were not requested.
            if (m_moveFrom.pending) {
                FlushMoveFrom();
                continue;
            }
            return 0;
        }
        const ssize_t got = ::read(m_fd, events, sizeof events);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            SetSystemError(QStringLiteral("inotify: read"), errno);
            return -1;
        }
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + offset);
            Handle(*event);
            // len includes the padding after the name, which keeps the next header aligned, so
            // events can be read in place.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return TakeRecords(buffer, size);
}
