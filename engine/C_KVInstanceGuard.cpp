/*
 * Decides whether this engine may run, from two signs: an flock on a file and a named
 * shared-memory segment. Acquire() takes the lock first, unless Lock() was called earlier, and
 * refuses at once if another holder has it. Otherwise it creates the segment, and the lock settles
 * whether an existing one is a leftover. Both are held until Release() or destruction.
 */
#include "engine/C_KVInstanceGuard.h"

#include "foundation/C_KVAppOnce.h"
#include "foundation/KVFileUtils.h"
#include "foundation/KVReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSharedMemory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr unsigned long kGeneralTag = 1;
constexpr unsigned long kErrorTag = 2048;

void Error(const QString& text)
{
    KVReport(QString::fromLatin1(KVREPORT_ERROR_PREFIX) + text, KVREPORT_ERROR, kErrorTag);
}

} // namespace

C_KVInstanceGuard::C_KVInstanceGuard(const QString& lockPath)
    : m_lockPath(lockPath)
{
}

C_KVInstanceGuard::~C_KVInstanceGuard()
{
    Release();
}

void C_KVInstanceGuard::Release()
{
    m_memory.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_locked = false;
}

bool C_KVInstanceGuard::Lock()
{
    // The first outcome is kept. Opening and locking the file again would clash with this
    // process's own lock, since flock treats each open separately, and would look like another
    // engine.
    if (m_tried)
        return m_locked;
    m_tried = true;
    ForcePrivateDirectory(QFileInfo(m_lockPath).absolutePath());
    const QByteArray path = QFile::encodeName(m_lockPath);
    // O_CLOEXEC keeps the descriptor out of programs the engine starts: an inherited copy would
    // hold the lock after the engine has ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Error(QStringLiteral("C_KVBackupCore::Init() > cannot open the instance lock ") + m_lockPath
            + QStringLiteral(" : ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    int result;
    do
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Only EWOULDBLOCK means another holder. Other failures, such as a file system without
        // locks, leave the decision to the segment in Acquire().
        m_heldElsewhere = errno == EWOULDBLOCK;
        if (!m_heldElsewhere)
            Error(QStringLiteral("C_KVBackupCore::Init() > cannot lock ") + m_lockPath + QStringLiteral(" : ")
                + QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    m_locked = true;
    return true;
}

void C_KVInstanceGuard::ReportRefusal(const QString& exeGuiName)
{
    C_KVAppOnce(exeGuiName).bringToFront();
    Error(QStringLiteral("InitCustomGUISDK application already running"));
}

bool C_KVInstanceGuard::Acquire(const QString& key, const QString& exeGuiName)
{
    // The kernel lock decides: the segment of a killed engine outlives it, the lock does not.
    const bool locked = Lock();
    if (m_heldElsewhere) {
        ReportRefusal(exeGuiName);
        return false;
    }

    m_memory = std::make_unique<QSharedMemory>(key);
    if (m_memory->create(1, QSharedMemory::ReadWrite))
        return true;
    KVReport(QStringLiteral("Cannot Create QSharedMemory ") + key + QStringLiteral(" , error is : ")
            + m_memory->errorString(),
        KVREPORT_PRIMARY, kGeneralTag);
    // Any other creation error says nothing about a second engine: with the lock held the start
    // goes on without a segment, without the lock it is refused.
    const bool leftBehind = m_memory->error() == QSharedMemory::AlreadyExists;
    // Holding the lock, a segment found is one an ended engine left; without the lock (a data folder
    // that takes none) only a segment whose owner is gone may be taken over.
    if (locked || (leftBehind && !C_KVAppOnce(exeGuiName).isAlreadyLaunched(QString()))) {
        KVReport(QStringLiteral("Cannot Create QSharedMemory but no application is running > attach"), KVREPORT_PRIMARY,
            kGeneralTag);
        if (leftBehind)
            m_memory->attach(QSharedMemory::ReadWrite);
        return true;
    }
    m_memory.reset();
    ReportRefusal(exeGuiName);
    return false;
}
