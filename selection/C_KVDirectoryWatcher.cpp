#include "selection/C_KVDirectoryWatcher.h"

#include "foundation/I_KVCentreAccess.h"
#include "foundation/KVReport.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned long kTagGeneral = 1;
constexpr unsigned long kTagError = 2048;
// How often the thread looks at the stop flag and whether the daemon replaced its FIFO.
constexpr int kPollMs = 250;
constexpr unsigned long kLookMs = 100;
// After a read, the lines that follow are left to gather in the FIFO (the daemon makes it large)
// so that a stream of events is taken in a few reads rather than one wake-up per line.
constexpr unsigned long kGatherMs = 50;
constexpr int kReadSize = 1 << 16;
// A line never comes near this (two paths); longer text without a line feed is dropped.
constexpr int kMaxLine = 1 << 20;

void Info(const QString& text)
{
    KVReport(text, KVREPORT_PRIMARY, kTagGeneral);
}

void Error(const QString& text)
{
    KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kTagError);
}

struct s_PipeFolder {
    QMutex mutex;
    QString folder = QStringLiteral("/tmp/KVFSWatcher");
};

s_PipeFolder& PipeFolder()
{
    static s_PipeFolder folder;
    return folder;
}

// The shared folder is made open to every user's client, sticky so that none removes another's files.
bool CreateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 01777) == 0)
        return ::chmod(path.constData(), 01777) == 0;
    if (errno == ENOENT) {
        if (!QDir().mkpath(folder.left(folder.lastIndexOf(QLatin1Char('/')))))
            return false;
        if (::mkdir(path.constData(), 01777) == 0)
            return ::chmod(path.constData(), 01777) == 0;
    }
    struct stat info {
    };
    return errno == EEXIST && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A link put in the marker's place is neither followed nor written through.
bool CreateMarker(const QString& marker)
{
    const int fd = ::open(QFile::encodeName(marker).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Only a FIFO the daemon handed to this user carries lines for this client.
bool IsOwnPipe(const struct stat& info)
{
    return S_ISFIFO(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsPipe(const QString& path)
{
    struct stat info {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && IsOwnPipe(info);
}

// Whatever changed while the daemon lost events is unknown: the next backup run scans in full.
void ForgetLastScan()
{
    Info(QStringLiteral("C_KVDirectoryWatcher::run() >> the watcher lost events, the next backup scans in full"));
    if (I_KVCentreAccess* centre = GetCentreAccess())
        centre->SetConfValue(QStringLiteral("last_scan_end"), QString(), 3);
}

// Whether the FIFO at the path is still the one read through fd.
bool SamePipe(int fd, const QString& path)
{
    struct stat opened {
    };
    struct stat current {
    };
    return ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &current) == 0
        && opened.st_dev == current.st_dev && opened.st_ino == current.st_ino;
}

} // namespace

std::atomic<C_KVDirectoryWatcher*> C_KVDirectoryWatcher::s_reader { nullptr };

C_KVDirectoryWatcher::C_KVDirectoryWatcher(QObject* parent)
    : QThread(parent)
{
}

C_KVDirectoryWatcher::~C_KVDirectoryWatcher()
{
    m_stop = true;
    wait();
    Release();
}

void C_KVDirectoryWatcher::SetPipeFolder(const QString& folder)
{
    s_PipeFolder& shared = PipeFolder();
    QMutexLocker locker(&shared.mutex);
    shared.folder = folder;
}

QString C_KVDirectoryWatcher::GetPipeFolder()
{
    s_PipeFolder& shared = PipeFolder();
    QMutexLocker locker(&shared.mutex);
    return shared.folder;
}

QString C_KVDirectoryWatcher::GetPipeFile()
{
    return GetPipeFolder() + QStringLiteral("/[") + QString::number(::getpid()) + QLatin1Char(']');
}

bool C_KVDirectoryWatcher::IsAcceptablePath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

bool C_KVDirectoryWatcher::Init(const QString& drive)
{
    if (s_reader.load() == this && isRunning())
        return true;
    C_KVDirectoryWatcher* expected = nullptr;
    if (!s_reader.compare_exchange_strong(expected, this) && expected != this) {
        Info(QStringLiteral("C_KVDirectoryWatcher::Init > the pipe is already read for another drive, ") + drive
            + QStringLiteral(" is served by that reader"));
        return false;
    }
    // A previous run must be over before the flags are reset for the next one.
    wait();
    m_drive = drive;
    m_marker = GetPipeFile();
    m_stop = false;
    m_active = true;
    start(QThread::InheritPriority);
    return true;
}

void C_KVDirectoryWatcher::Shut()
{
    m_stop = true;
    Info(QStringLiteral("C_KVDirectoryWatcher::Shut() > terminating DirectoryWatcher thread"));
    if (!wait(3000))
        Error(QStringLiteral("C_KVDirectoryWatcher::Shut() > the thread did not end in time"));
    Release();
}

void C_KVDirectoryWatcher::Release()
{
    // Only the reader that made the marker removes it; the others never touched it.
    if (s_reader.load() != this)
        return;
    if (!m_marker.isEmpty()) {
        QFile::remove(m_marker);
        // The daemon's FIFO for this process goes with the marker; the daemon only clears those of
        // processes that are gone. Only a FIFO of this user is ours to remove.
        const QString pipe = m_marker + QStringLiteral(".dat");
        if (IsPipe(pipe))
            QFile::remove(pipe);
    }
    s_reader = nullptr;
}

void C_KVDirectoryWatcher::run()
{
    Info(QStringLiteral("C_KVDirectoryWatcher::run() > starting FSEvents receiver thread"));
    const QString folder = m_marker.left(m_marker.lastIndexOf(QLatin1Char('/')));
    if (!CreateFolder(folder) || !CreateMarker(m_marker)) {
        Error(QStringLiteral("C_KVDirectoryWatcher::run() > can't create marker ") + m_marker);
        m_active = false;
        return;
    }
    Info(QStringLiteral("C_KVDirectoryWatcher::run() >> waiting for service to create pipe"));
    const QString fifo = m_marker + QStringLiteral(".dat");
    while (WaitForPipe(fifo)) {
        // Non-blocking, so that the open never waits for a writer and the reads never block.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        struct stat info {
        };
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !IsOwnPipe(info))) {
            // Replaced since it was seen: wait for the daemon's own again.
            ::close(fd);
            QThread::msleep(kLookMs);
            continue;
        }
        if (fd < 0) {
            Error(QStringLiteral("C_KVDirectoryWatcher::Init > can't open pipe"));
            m_active = false;
            return;
        }
        Info(QStringLiteral("C_KVDirectoryWatcher::run() >> pipe opened OK"));
        const e_ReadEnd end = ReadPipe(fd, fifo);
        ::close(fd);
        if (end == READ_FAILED) {
            Error(QStringLiteral("C_KVDirectoryWatcher::run() > reading the pipe failed"));
            m_active = false;
            return;
        }
        if (end == READ_STOPPED)
            return;
        // The daemon closed its end or made a new FIFO: pause, then read whatever FIFO lies there now.
        QThread::msleep(kLookMs);
    }
}

bool C_KVDirectoryWatcher::WaitForPipe(const QString& fifo)
{
    while (KeepReading()) {
        // Anything but a FIFO is a leftover the daemon replaces before it serves this client.
        if (IsPipe(fifo))
            return true;
        QThread::msleep(kLookMs);
    }
    return false;
}

C_KVDirectoryWatcher::e_ReadEnd C_KVDirectoryWatcher::ReadPipe(int fd, const QString& fifo)
{
    QByteArray pending;
    m_discarding = false;
    std::vector<char> buffer(kReadSize);
    while (KeepReading()) {
        struct pollfd watched {
            fd, POLLIN, 0
        };
        const int ready = ::poll(&watched, 1, kPollMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return READ_FAILED;
        }
        if (ready == 0) {
            if (!SamePipe(fd, fifo))
                return READ_ENDED;
            continue;
        }
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count > 0) {
            ++m_reads;
            pending.append(buffer.data(), static_cast<int>(count));
            TakeLines(pending);
            // A full read leaves more behind: no pause then.
            if (count < static_cast<ssize_t>(buffer.size()) && KeepReading())
                QThread::msleep(kGatherMs);
        } else if (count == 0) {
            // Every writer is gone; an unfinished line cannot be completed on another open.
            return READ_ENDED;
        } else if (errno != EAGAIN && errno != EINTR) {
            return READ_FAILED;
        }
    }
    return READ_STOPPED;
}

void C_KVDirectoryWatcher::TakeLines(QByteArray& pending)
{
    int start = 0;
    for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
        if (m_discarding)
            m_discarding = false;
        else
            Interpret(pending.mid(start, end - start));
        start = end + 1;
    }
    pending.remove(0, start);
    if (pending.size() > kMaxLine) {
        pending.clear();
        m_discarding = true;
    }
}

bool C_KVDirectoryWatcher::DecodeLine(const QByteArray& line, s_Event& event)
{
    // With its length, so that a NUL stays in the text to be refused instead of cutting the path short.
    QString text = QString::fromUtf8(line.constData(), line.size());
    text.remove(QLatin1Char('\n'));
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QStringLiteral("#$KVFSESEP%#"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (parts.size() < 2)
        return false;
    const QString& kind = parts.at(0);
    event.path = parts.at(1);
    event.newPath.clear();
    if (kind == QLatin1String("OVERFLOW")) {
        event.kind = s_Event::LOST;
        return true;
    }
    if (kind == QLatin1String("RENAME")) {
        if (parts.size() != 3 || !IsAcceptablePath(event.path) || !IsAcceptablePath(parts.at(2)))
            return false;
        event.kind = s_Event::RENAMED;
        event.newPath = parts.at(2);
        return true;
    }
    if (!IsAcceptablePath(event.path))
        return false;
    if (kind == QLatin1String("CONTENT MODIFIED"))
        event.kind = s_Event::MODIFIED;
    else if (kind == QLatin1String("DELETE"))
        event.kind = s_Event::REMOVED;
    else if (kind == QLatin1String("CREATE FILE") || kind == QLatin1String("CREATE DIR"))
        event.kind = s_Event::ADDED;
    else
        return false;
    return true;
}

void C_KVDirectoryWatcher::Interpret(const QByteArray& line)
{
    s_Event event;
    if (m_stop || !DecodeLine(line, event))
        return;
    switch (event.kind) {
    case s_Event::LOST:
        ForgetLastScan();
        break;
    case s_Event::RENAMED:
        emit Renamed(event.path, event.newPath);
        break;
    case s_Event::ADDED:
        emit Added(event.path);
        break;
    case s_Event::REMOVED:
        emit Removed(event.path);
        break;
    case s_Event::MODIFIED:
        emit Modified(event.path);
        break;
    }
}
