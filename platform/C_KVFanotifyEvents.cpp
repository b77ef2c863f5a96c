/*
 * Turns the kernel's fanotify records into the queue's event records. Open creates the
 * notification group, Clone builds the event mask from the requested types and marks the file
 * system of each root, and Read polls, splits what it got into records and passes them to Handle
 * until the queue holds something. Handle has PathOf turn folder handles into paths, which needs
 * the mount descriptors that Clone stored by file system id. The order is therefore Open, Clone,
 * Read; without an open group the latter two fail with an error text.
 */
#include "platform/C_KVFanotifyEvents.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

// The raw bytes of the id are the hash key, so the id from fstatfs and the id inside an event
// compare equal byte for byte.
QByteArray FsidKey(const void* fsid)
{
    return QByteArray(static_cast<const char*>(fsid), sizeof(__kernel_fsid_t));
}

} // namespace

C_KVFanotifyEvents::C_KVFanotifyEvents(const QStringList& roots)
    : m_roots(roots)
{
}

C_KVFanotifyEvents::~C_KVFanotifyEvents()
{
    // The hash owns its descriptors; they stay open for the object's whole life because PathOf
    // needs them for each handle it opens.
    for (int fd : qAsConst(m_mounts))
        ::close(fd);
    if (m_fd >= 0)
        ::close(m_fd);
}

bool C_KVFanotifyEvents::Open()
{
    // FAN_REPORT_DFID_NAME makes events carry a folder handle and an entry name instead of an open
    // descriptor. FAN_NONBLOCK lets the read in Read come back with EAGAIN rather than hang past
    // its deadline.
    m_fd = ::fanotify_init(
        FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_DFID_NAME, O_RDONLY | O_LARGEFILE | O_CLOEXEC);
    if (m_fd < 0) {
        SetSystemError(QStringLiteral("fanotify_init"), errno);
        return false;
    }
    return true;
}

bool C_KVFanotifyEvents::Clone(const s_KVFileEventClone& request)
{
    if (m_fd < 0) {
        SetError(QStringLiteral("fanotify: the device is not open"));
        return false;
    }
    if (!TakeRequest(request))
        return false;
    // Without FAN_ONDIR, creating, deleting or renaming a folder would raise no event; Handle also
    // uses the bit to tell folders from files.
    uint64_t mask = FAN_ONDIR;
    // Files and folders share one kernel event, so asking for one kind brings both; Emit later
    // drops the kind that was not requested.
    if (IsRequested(KVFSE_CREATE_FILE) || IsRequested(KVFSE_CREATE_DIR))
        mask |= FAN_CREATE;
    if (IsRequested(KVFSE_DELETE))
        mask |= FAN_DELETE;
    if (IsRequested(KVFSE_RENAME))
        mask |= FAN_RENAME;
    if (IsRequested(KVFSE_CONTENT_MODIFIED))
        mask |= FAN_CLOSE_WRITE;
    for (const QString& root : qAsConst(m_roots)) {
        const QByteArray path = QFile::encodeName(root);
        const int mount = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct statfs info {
        };
        if (mount < 0 || ::fstatfs(mount, &info) != 0) {
            // The error text is made before the close, which could change errno.
            SetSystemError(QStringLiteral("fanotify: cannot open ") + root, errno);
            if (mount >= 0)
                ::close(mount);
            return false;
        }
        const QByteArray key = FsidKey(&info.f_fsid);
        // Two roots on one file system give the same key. The second descriptor is closed here,
        // since inserting it would overwrite the first one and leak it.
        if (m_mounts.contains(key)) {
            ::close(mount);
            continue;
        }
        // The mark covers the entire file system, so events from outside the roots arrive as well.
        if (::fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_FILESYSTEM, mask, AT_FDCWD, path.constData()) != 0) {
            SetSystemError(QStringLiteral("fanotify_mark ") + root, errno);
            ::close(mount);
            return false;
        }
        m_mounts.insert(key, mount);
    }
    if (m_mounts.isEmpty()) {
        SetError(QStringLiteral("fanotify: no file system to watch"));
        return false;
    }
    return true;
}

// Finds the mount by file system id, opens the folder handle on it, reads the folder's path from
// the descriptor's link in /proc and appends the entry name. An empty result stands for each kind
// of failure.
QByteArray C_KVFanotifyEvents::PathOf(const char* info, int size) const
{
    if (size < static_cast<int>(sizeof(fanotify_event_info_fid) + sizeof(file_handle)))
        return {};
    fanotify_event_info_fid fid;
    std::memcpy(&fid, info, sizeof fid);
    const int mount = m_mounts.value(FsidKey(&fid.fsid), -1);
    const char* handleStart = info + offsetof(fanotify_event_info_fid, handle);
    file_handle header;
    std::memcpy(&header, handleStart, sizeof header);
    // The handle's length comes from the record, so its end is checked against the record before
    // anything is copied. With the handle at offset 12, a header of 8 bytes and 8 handle bytes,
    // the name starts at 28.
    const int handleEnd = static_cast<int>(offsetof(fanotify_event_info_fid, handle) + sizeof header)
        + static_cast<int>(header.handle_bytes);
    if (mount < 0 || handleEnd > size)
        return {};
    // The handle, copied to storage aligned for it.
    QByteArray handle(static_cast<int>(sizeof header + header.handle_bytes), '\0');
    std::memcpy(handle.data(), handleStart, static_cast<size_t>(handle.size()));
    const char* name = info + handleEnd;
    // The name ends at its null byte or at the end of the record, whichever comes first.
    const int nameRoom = size - handleEnd;
    const QByteArray itemName(name, static_cast<int>(strnlen(name, static_cast<size_t>(nameRoom))));

    // O_PATH is enough, as the descriptor serves just to read its link. The call fails when the
    // folder no longer exists.
    const int folder = ::open_by_handle_at(mount, reinterpret_cast<file_handle*>(handle.data()), O_PATH | O_CLOEXEC);
    if (folder < 0)
        return {};
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    char target[PATH_MAX + 1];
    // The link gives the folder's path at this moment, not at the time of the event. readlink adds
    // no terminating null, so the length is carried along.
    const ssize_t length = ::readlink(link, target, PATH_MAX);
    ::close(folder);
    if (length <= 0 || target[0] != '/')
        return {};
    QByteArray path(target, static_cast<int>(length));
    // The kernel puts this suffix on the link of a removed folder.
    if (path.endsWith(" (deleted)"))
        return {};
    // The name "." means the event concerns the folder itself.
    if (itemName.isEmpty() || itemName == ".")
        return path;
    return path.endsWith('/') ? path + itemName : path + '/' + itemName;
}

void C_KVFanotifyEvents::Handle(const fanotify_event_metadata& event, const char* record)
{
    if (event.fd >= 0)
        ::close(event.fd);
    // An overflow record names no item, so it goes out with pid 0 and without paths.
    if (event.mask & FAN_Q_OVERFLOW) {
        Emit(KVFSE_EVENTS_DROPPED, 0, {});
        return;
    }
    // The group does not ask for thread ids, so this is a process id and covers all threads of the
    // daemon.
    if (event.pid == ::getpid())
        return;
    QByteArray path;
    QByteArray oldPath;
    QByteArray newPath;
    for (uint32_t offset = event.metadata_len; offset + sizeof(fanotify_event_info_header) <= event.event_len;) {
        fanotify_event_info_header header;
        std::memcpy(&header, record + offset, sizeof header);
        // A length below the header's size could stall the loop, and one past the event would read
        // foreign bytes; either ends the walk with the paths found so far.
        if (header.len < sizeof header || offset + header.len > event.event_len)
            break;
        const QByteArray named = PathOf(record + offset, header.len);
        if (header.info_type == FAN_EVENT_INFO_TYPE_DFID_NAME)
            path = named;
        else if (header.info_type == FAN_EVENT_INFO_TYPE_OLD_DFID_NAME)
            oldPath = named;
        else if (header.info_type == FAN_EVENT_INFO_TYPE_NEW_DFID_NAME)
            newPath = named;
        offset += header.len;
    }
    const int32_t pid = event.pid;
    // One event can carry several bits, hence separate tests: a file created and then written may
    // yield a creation followed by a change.
    if (!path.isEmpty()) {
        if (event.mask & FAN_CREATE)
            Emit((event.mask & FAN_ONDIR) ? KVFSE_CREATE_DIR : KVFSE_CREATE_FILE, pid, { path });
        if ((event.mask & FAN_CLOSE_WRITE) && !(event.mask & FAN_ONDIR))
            Emit(KVFSE_CONTENT_MODIFIED, pid, { path });
    }
    if ((event.mask & FAN_RENAME) && !oldPath.isEmpty() && !newPath.isEmpty())
        Emit(KVFSE_RENAME, pid, { oldPath, newPath });
    else if ((event.mask & FAN_RENAME) && !newPath.isEmpty())
        // Its old folder is gone already: the item appeared at the new place.
        Emit((event.mask & FAN_ONDIR) ? KVFSE_CREATE_DIR : KVFSE_CREATE_FILE, pid, { newPath });
    if ((event.mask & FAN_DELETE) && !path.isEmpty())
        Emit(KVFSE_DELETE, pid, { path });
}

int64_t C_KVFanotifyEvents::Read(char* buffer, int64_t size, int timeoutMs)
{
    if (m_fd < 0) {
        SetError(QStringLiteral("fanotify: the device is not open"));
        return -1;
    }
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    alignas(fanotify_event_metadata) char events[65536];
    // Events of the daemon itself or of unrequested types leave no record, so the wait goes on.
    // With a time-out of 500 ms and such an event after 200 ms, the next poll gets about 300.
    while (!HasRecords()) {
        const int wait = deadline.isForever() ? -1 : static_cast<int>(deadline.remainingTime());
        struct pollfd watched {
            m_fd, POLLIN, 0
        };
        const int ready = ::poll(&watched, 1, wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            SetSystemError(QStringLiteral("fanotify: poll"), errno);
            return -1;
        }
        if (ready == 0)
            return 0;
        const ssize_t got = ::read(m_fd, events, sizeof events);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            SetSystemError(QStringLiteral("fanotify: read"), errno);
            return -1;
        }
        // A record that carries a name ends where the name does: the next one need not be aligned for
        // its header, which is therefore copied out.
        for (ssize_t at = 0; got - at >= static_cast<ssize_t>(FAN_EVENT_METADATA_LEN);) {
            fanotify_event_metadata event;
            std::memcpy(&event, events + at, sizeof event);
            if (event.event_len < FAN_EVENT_METADATA_LEN || static_cast<ssize_t>(event.event_len) > got - at)
                break;
            // Another version may lay out its fields differently, so nothing more of the buffer
            // can be read.
            if (event.vers != FANOTIFY_METADATA_VERSION) {
                SetError(QStringLiteral("fanotify: unknown record version"));
                return -1;
            }
            Handle(event, events + at);
            at += event.event_len;
        }
    }
    // Records that do not fit stay queued, and the next call hands them out without polling.
    return TakeRecords(buffer, size);
}
