/*
 * Passes file events read from the watcher pipe to a notifier. SetDrive starts a reader thread,
 * whose signals reach the four slots through queued connections, and each slot ends in Hand.
 * Nothing is handed on until Init has given a notifier and Start has been called; events delivered
 * before that are dropped, not kept.
 */
#include "selection/C_KVWatcherFS.h"

#include "data/I_KVNotifier.h"
#include "data/s_KVNotification.h"
#include "foundation/KVReport.h"
#include "selection/C_KVDirectoryWatcher.h"

namespace {

constexpr unsigned long kTagError = 2048;

QString WithSlashes(const QString& path)
{
    // Works on a copy, since replace changes the string in place: "/a\b" gives "/a/b".
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

C_KVWatcherFS::C_KVWatcherFS() = default;

C_KVWatcherFS::~C_KVWatcherFS()
{
    m_started = false;
    m_notifier = nullptr;
    for (C_KVDirectoryWatcher* reader : qAsConst(m_readers)) {
        reader->Shut();
        // Shut stops waiting after 3 s, but the reader's destructor waits without a limit, so the
        // thread has ended once delete returns.
        delete reader;
    }
    m_readers.clear();
}

bool C_KVWatcherFS::Init(I_KVNotifier* notifier)
{
    m_notifier = notifier;
    return true;
}

void C_KVWatcherFS::SetDrive(const QStringList& drives)
{
    for (const QString& drive : drives) {
        if (m_readers.contains(drive))
            continue;
        auto* reader = new C_KVDirectoryWatcher(this);
        // Connected before the reader starts, so that no line goes out unheard.
        const bool connected
            = connect(reader, &C_KVDirectoryWatcher::Renamed, this, &C_KVWatcherFS::Renamed, Qt::QueuedConnection)
            && connect(reader, &C_KVDirectoryWatcher::Added, this, &C_KVWatcherFS::Added, Qt::QueuedConnection)
            && connect(reader, &C_KVDirectoryWatcher::Removed, this, &C_KVWatcherFS::Removed, Qt::QueuedConnection)
            && connect(reader, &C_KVDirectoryWatcher::Modified, this, &C_KVWatcherFS::Modified, Qt::QueuedConnection);
        if (!connected)
            KVReport(QLatin1String(KVREPORT_ERROR_PREFIX) + QStringLiteral("C_KVWatcherFS::SetDrive fail connect"),
                KVREPORT_ERROR, kTagError);
        // A refused reader has another one of the process reading every line for all drives.
        if (!reader->Init(drive)) {
            // The refused drive is not recorded, so a later SetDrive tries it again. Deleting this
            // reader leaves the marker alone, as only the reader holding the pipe removes it.
            delete reader;
            continue;
        }
        m_readers.insert(drive, reader);
    }
}

void C_KVWatcherFS::Start()
{
    m_started = true;
}

void C_KVWatcherFS::Stop()
{
    m_started = false;
}

void C_KVWatcherFS::Renamed(const QString& path, const QString& newPath)
{
    Hand(s_KVNotification::KIND_RENAMED, path, newPath);
}

void C_KVWatcherFS::Added(const QString& path)
{
    Hand(s_KVNotification::KIND_ADDED, path, QString());
}

void C_KVWatcherFS::Removed(const QString& path)
{
    Hand(s_KVNotification::KIND_REMOVED, path, QString());
}

void C_KVWatcherFS::Modified(const QString& path)
{
    Hand(s_KVNotification::KIND_MODIFIED, path, QString());
}

void C_KVWatcherFS::Hand(int32_t kind, const QString& path, const QString& secondPath)
{
    // Tested at delivery: an event emitted before Stop but delivered after it is dropped.
    if (!m_started || !m_notifier)
        return;
    auto* notice = new s_KVNotification;
    notice->kind = kind;
    notice->path = WithSlashes(path);
    // Stays empty for all kinds but a rename.
    notice->secondPath = WithSlashes(secondPath);
    m_notifier->AddNotification(notice);
}
