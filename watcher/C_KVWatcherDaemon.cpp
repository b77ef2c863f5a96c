#include "watcher/C_KVWatcherDaemon.h"

#include "foundation/KVProcess.h"
#include "foundation/KVStringUtils.h"
#include "platform/I_KVProcessTable.h"
#include "platform/KVProcessOwner.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kSeparator = QByteArrayLiteral("#$KVFSESEP%#");
// Whatever changed while events were lost is unknown: the client rescans everything.
const QByteArray kLostLine = QByteArrayLiteral("OVERFLOW#$KVFSESEP%#/\n");
constexpr int kCheckSeconds = 5;
constexpr int kReadTimeoutMs = 1000;
// After a read that left room, the events of the next moment are taken into the same turn: a stream
// of events costs one turn for many instead of one each.
constexpr unsigned long kGatherMs = 20;
// Room for the lines of a burst while the client's reader is held up (a loaded machine, its pauses
// between reads): the system's largest pipe for an ordinary user.
constexpr int kPipeBytes = 1 << 20;

QByteArray FifoName(const QString& pid)
{
    return QFile::encodeName(QStringLiteral("[") + pid + QStringLiteral("].dat"));
}

QByteArray MarkerName(const QString& pid)
{
    return QFile::encodeName(QStringLiteral("[") + pid + QStringLiteral("]"));
}

template <typename T> T ReadHost(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Whether the PID text names a running process, as it would stand in the list of all PIDs; only the
// processes of the folder are looked at, not the whole table.
bool IsRunning(const QString& text)
{
    bool ok = false;
    const qint32 pid = text.toInt(&ok);
    return ok && QString::number(pid) == text && GetProcessTable()->Running(pid);
}

QVector<gid_t> GroupsOf(uid_t uid, gid_t& gid)
{
    const passwd* user = ::getpwuid(uid);
    if (!user) {
        gid = static_cast<gid_t>(-1);
        return {};
    }
    gid = user->pw_gid;
    int count = 64;
    QVector<gid_t> groups(count);
    if (::getgrouplist(user->pw_name, gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(user->pw_name, gid, groups.data(), &count) < 0)
            count = 0;
    }
    groups.resize(count);
    return groups;
}

} // namespace

C_KVWatcherDaemon::C_KVWatcherDaemon(const QString& folder, const QString& home)
    : m_folder(folder)
    , m_home(QFile::encodeName(home))
    , m_buffer(static_cast<int>(kReadSize), '\0')
{
    while (m_home.size() > 1 && m_home.endsWith('/'))
        m_home.chop(1);
}

C_KVWatcherDaemon::~C_KVWatcherDaemon()
{
    for (auto& entry : m_pipes)
        ::close(entry.second.fd);
}

void C_KVWatcherDaemon::Say(const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

bool C_KVWatcherDaemon::isServiceAlreadyRunning(const char* name, qint32 self)
{
    return HasEarlierProcessOfName(name, self > 0 ? self : static_cast<qint32>(::getpid()));
}

QByteArray C_KVWatcherDaemon::EventName(int32_t type)
{
    static const char* const kNames[KVFSE_MAX_KNOWN] = { "CREATE FILE", "DELETE", "STAT CHANGED", "RENAME",
        "CONTENT MODIFIED", "EXCHANGE", "FINDER INFO CHANGED", "CREATE DIR", "CHOWN" };
    return type >= 0 && type < KVFSE_MAX_KNOWN ? QByteArray(kNames[type]) : QByteArray();
}

int C_KVWatcherDaemon::OpenFolder() const
{
    return ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool C_KVWatcherDaemon::Start(I_KVFileEventDevice& device)
{
    RemoveStalePipes();
    managePipes();
    if (!device.Open()) {
        Say(QStringLiteral("unable to open the file event device: ") + device.ErrorText());
        return false;
    }
    static const int8_t kReport[KVFSE_MAX_KNOWN] = { KVFSE_REPORT, KVFSE_REPORT, KVFSE_IGNORE, KVFSE_REPORT,
        KVFSE_REPORT, KVFSE_IGNORE, KVFSE_IGNORE, KVFSE_REPORT, KVFSE_IGNORE };
    s_KVFileEventClone request;
    request.eventList = kReport;
    request.numEvents = KVFSE_MAX_KNOWN;
    request.eventQueueDepth = 1024;
    if (!device.Clone(request)) {
        Say(QStringLiteral("unable to clone the file event device: ") + device.ErrorText());
        return false;
    }
    return true;
}

void C_KVWatcherDaemon::Turn(I_KVFileEventDevice& device)
{
    int64_t got = device.Read(m_buffer.data(), kReadSize, kReadTimeoutMs);
    if (got > 0 && got < kReadSize / 2) {
        QThread::msleep(kGatherMs);
        const int64_t more = device.Read(m_buffer.data() + got, kReadSize - got, 0);
        if (more > 0)
            got += more;
    }
    // Universal time: no time-zone rules to apply at every turn.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (m_lastClientCheck.isNull() || qAbs(m_lastClientCheck.secsTo(now)) > kCheckSeconds) {
        m_lastClientCheck = now;
        managePipes();
    }
    if (got < 0)
        QThread::msleep(10);
    else if (got > 0)
        print_event(m_buffer.constData(), got);
}

void C_KVWatcherDaemon::RemoveStalePipes()
{
    const int folder = OpenFolder();
    if (folder < 0)
        return;
    DIR* dir = ::fdopendir(::dup(folder));
    while (dir) {
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (QByteArray(entry->d_name).endsWith("].dat"))
            ::unlinkat(folder, entry->d_name, 0);
    }
    if (dir)
        ::closedir(dir);
    ::close(folder);
}

QStringList C_KVWatcherDaemon::GetClientsPIDs()
{
    m_clients.clear();
    QStringList clients;
    const int folder = OpenFolder();
    if (folder < 0)
        return clients;
    QList<QByteArray> names;
    if (DIR* dir = ::fdopendir(::dup(folder))) {
        while (const dirent* entry = ::readdir(dir))
            names.append(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    for (const QByteArray& name : qAsConst(names)) {
        if (!name.endsWith(']'))
            continue;
        const int first = name.indexOf('[');
        if (first < 0)
            continue;
        const QString text = QFile::decodeName(name.mid(first + 1, name.size() - first - 2));
        if (!IsInt(text))
            continue;
        if (!IsRunning(text)) {
            ::unlinkat(folder, MarkerName(text).constData(), 0);
            continue;
        }
        // A marker counts only as a regular file of the user who runs that process: nobody can have
        // another user's process, or the daemon, fed with lines.
        const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {
        };
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        uid_t owner = 0;
        if (!regular || !KVProcessOwner(text.toInt(), owner) || owner != info.st_uid)
            continue;
        // Without root the FIFO cannot be handed to another user, nor would the events be theirs.
        if (::geteuid() != 0 && owner != ::geteuid())
            continue;
        m_clients.insert(text, { owner });
        clients.append(text);
    }
    ::close(folder);
    return clients;
}

void C_KVWatcherDaemon::RemovePipe(const QString& pid, int folder)
{
    Say(QStringLiteral("Removing obsolete pipe for ex-PID ") + pid);
    const auto found = m_pipes.find(pid);
    if (found != m_pipes.end()) {
        ::close(found->second.fd);
        m_pipes.erase(found);
    }
    if (folder >= 0) {
        ::unlinkat(folder, MarkerName(pid).constData(), 0);
        ::unlinkat(folder, FifoName(pid).constData(), 0);
    }
}

void C_KVWatcherDaemon::CreatePipe(const QString& pid, uid_t uid, int folder)
{
    Say(QStringLiteral("Creating new pipe"));
    const QByteArray name = FifoName(pid);
    const QString path = m_folder + QLatin1Char('/') + QFile::decodeName(name);
    ::unlinkat(folder, name.constData(), 0);
    if (::mkfifoat(folder, name.constData(), 0600) != 0) {
        Say(QStringLiteral("unable to create pipe: ") + path);
        return;
    }
    Say(path);
    // Reading and writing, so that writes never fail for want of a reader; without waiting, so that a
    // client that stopped reading never holds the daemon up.
    const int fd = ::openat(folder, name.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {
    };
    const bool ours = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && info.st_uid == ::geteuid();
    s_Pipe pipe;
    pipe.fd = fd;
    pipe.uid = uid;
    pipe.groups = GroupsOf(uid, pipe.gid);
    const bool handed = ours && ::fchmod(fd, 0600) == 0
        && (::geteuid() != 0 || ::fchown(fd, uid, pipe.gid == static_cast<gid_t>(-1) ? 0 : pipe.gid) == 0);
    if (handed)
        ::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    if (!handed) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folder, name.constData(), 0);
        Say(QStringLiteral("Unable to open pipe for read/write : ") + path);
    } else {
        m_pipes.emplace(pid, std::move(pipe));
    }
    Say(QStringLiteral("created successfully"));
}

void C_KVWatcherDaemon::managePipes()
{
    const QStringList clients = GetClientsPIDs();
    const int folder = OpenFolder();
    QStringList ended;
    for (const auto& entry : m_pipes) {
        uid_t owner = 0;
        // A process of the PID that another user runs is not the client the FIFO was made for.
        if (!IsRunning(entry.first) || !KVProcessOwner(entry.first.toInt(), owner) || owner != entry.second.uid)
            ended.append(entry.first);
    }
    for (const QString& pid : qAsConst(ended))
        RemovePipe(pid, folder);
    if (folder >= 0) {
        for (const QString& pid : clients) {
            if (!m_pipes.count(pid))
                CreatePipe(pid, m_clients.value(pid).uid, folder);
        }
        ::close(folder);
    }
}

int C_KVWatcherDaemon::dump_entry(const char* entry, int64_t remaining, int64_t& consumed, QByteArray& line)
{
    consumed = 0;
    if (remaining < 2)
        return -1;
    const uint16_t type = ReadHost<uint16_t>(entry);
    if (type == KVFSE_ARG_DONE) {
        consumed = 2;
        return type;
    }
    if (remaining < 4)
        return -1;
    const uint16_t length = ReadHost<uint16_t>(entry + 2);
    consumed = 4 + int64_t(length);
    if (length > remaining - 4)
        return -1;
    if (type == KVFSE_ARG_STRING) {
        const char* data = entry + 4;
        const void* zero = std::memchr(data, 0, length);
        const int size = zero ? static_cast<int>(static_cast<const char*>(zero) - data) : length;
        line += kSeparator;
        line.append(data, size);
    }
    return type;
}

void C_KVWatcherDaemon::print_event(const char* buffer, int64_t length)
{
    int64_t offset = 0;
    // Every header is checked against what is left before it is read.
    while (length - offset >= 8) {
        const int32_t type = ReadHost<int32_t>(buffer + offset);
        QByteArray line = EventName(type);
        int64_t at = offset + 8;
        int64_t remaining = length - at;
        bool ended = false;
        bool broken = false;
        // The paths as they stand, for the readers' rights.
        QList<QByteArray> paths;
        while (remaining > 0) {
            int64_t consumed = 0;
            const int before = line.size();
            const int argType = dump_entry(buffer + at, remaining, consumed, line);
            if (line.size() > before)
                paths.append(line.mid(before + kSeparator.size()));
            if (argType < 0) {
                broken = true;
                break;
            }
            at += consumed;
            remaining -= consumed;
            if (argType == KVFSE_ARG_DONE) {
                ended = true;
                break;
            }
        }
        if (type == KVFSE_EVENTS_DROPPED) {
            DeliverLost();
        } else if (!paths.isEmpty()) {
            line += '\n';
            Deliver(ApplyTrashRule(line), paths);
        }
        if (broken || !ended)
            break;
        offset = at;
    }
}

QByteArray C_KVWatcherDaemon::ApplyTrashRule(const QByteArray& line) const
{
    if (!line.startsWith("RENAME"))
        return line;
    const QByteArray text = line.left(line.size() - 1);
    QList<QByteArray> parts;
    for (int from = 0;;) {
        const int next = text.indexOf(kSeparator, from);
        parts.append(text.mid(from, next < 0 ? -1 : next - from));
        if (next < 0)
            break;
        from = next + kSeparator.size();
    }
    if (parts.size() != 3 || parts.at(0) != "RENAME")
        return line;
    const QByteArray& target = parts.at(2);
    const QList<QByteArray> pieces = target.split('/');
    bool trashed = pieces.size() >= 5 && pieces.at(1) == "Users" && pieces.at(3) == ".Trash";
    // The desktop's trash of the user keeps what it takes under this folder.
    const QByteArray desktopTrash = m_home + "/.local/share/Trash/files/";
    if (!m_home.isEmpty() && target.startsWith(desktopTrash) && target.size() > desktopTrash.size())
        trashed = true;
    return trashed ? QByteArray("DELETE") + kSeparator + parts.at(1) + '\n' : line;
}

bool C_KVWatcherDaemon::MaySee(const s_Pipe& pipe, const QList<QByteArray>& paths) const
{
    if (::geteuid() != 0 || pipe.uid == 0)
        return true;
    const auto allows = [&](const struct stat& info, mode_t ownerBit, mode_t groupBit, mode_t otherBit) {
        if (info.st_uid == pipe.uid)
            return (info.st_mode & ownerBit) != 0;
        if (info.st_gid == pipe.gid || pipe.groups.contains(info.st_gid))
            return (info.st_mode & groupBit) != 0;
        return (info.st_mode & otherBit) != 0;
    };
    for (const QByteArray& path : paths) {
        // Knowing a name means listing its folder: every folder on the way searchable, the last readable.
        const int last = path.lastIndexOf('/');
        if (!path.startsWith('/') || last < 0)
            return false;
        const QByteArray parent = last == 0 ? QByteArray("/") : path.left(last);
        for (int end = 0; end >= 0;) {
            const int next = parent.indexOf('/', end + 1);
            const QByteArray folder = next < 0 ? parent : parent.left(qMax(next, 1));
            struct stat info {
            };
            if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
                || !allows(info, S_IXUSR, S_IXGRP, S_IXOTH))
                return false;
            if (next < 0 && !allows(info, S_IRUSR, S_IRGRP, S_IROTH))
                return false;
            end = next;
            if (folder == parent)
                break;
        }
    }
    return true;
}

bool C_KVWatcherDaemon::Push(s_Pipe& pipe, const QByteArray& bytes)
{
    // A line the FIFO takes no byte of is dropped whole; the rest of a cut one waits in the tail.
    const bool fresh = pipe.tail.isEmpty();
    pipe.tail += bytes;
    int wroteAny = 0;
    while (!pipe.tail.isEmpty()) {
        const ssize_t wrote = ::write(pipe.fd, pipe.tail.constData(), static_cast<size_t>(pipe.tail.size()));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        wroteAny += static_cast<int>(wrote);
        pipe.tail.remove(0, static_cast<int>(wrote));
    }
    if (fresh && wroteAny == 0)
        pipe.tail.clear();
    return pipe.tail.isEmpty() && (wroteAny > 0 || bytes.isEmpty());
}

void C_KVWatcherDaemon::Send(s_Pipe& pipe, const QByteArray& line)
{
    // A line cut by a full FIFO is finished first, so that the client never reads two halves as one.
    if (!pipe.tail.isEmpty() && !Push(pipe, QByteArray())) {
        pipe.lost = true;
        return;
    }
    if (pipe.lost) {
        if (!Push(pipe, kLostLine))
            return;
        pipe.lost = false;
    }
    if (!Push(pipe, line))
        pipe.lost = true;
}

void C_KVWatcherDaemon::Deliver(const QByteArray& line, const QList<QByteArray>& paths)
{
    for (auto& entry : m_pipes) {
        if (MaySee(entry.second, paths))
            Send(entry.second, line);
    }
}

void C_KVWatcherDaemon::DeliverLost()
{
    for (auto& entry : m_pipes) {
        s_Pipe& pipe = entry.second;
        if (!pipe.tail.isEmpty() && !Push(pipe, QByteArray())) {
            pipe.lost = true;
            continue;
        }
        pipe.lost = !Push(pipe, kLostLine);
    }
}

QStringList C_KVWatcherDaemon::PipePIDs() const
{
    QStringList pids;
    for (const auto& entry : m_pipes)
        pids.append(entry.first);
    return pids;
}
