/*
 * Holds one process-wide copy of the backup figures and corrects it locally between fetches.
 * ResetBackupInfo stores a record and restarts its age and adjustment count; LSBackup hands out
 * copies until either limit is passed, then drops the record. incSize, updateSize and updateInfo
 * change a record that is present and do nothing without one. m_mutex guards the figures,
 * m_singletonMutex the instance pointer and m_deleted.
 */
#include "vault/C_KVLSBackupCache.h"

#include "data/C_KVDataBackupInfo.h"

#include <QMutexLocker>

#include <limits>
#include <memory>

C_KVLSBackupCache* C_KVLSBackupCache::m_singletonInstance = nullptr;
QMutex C_KVLSBackupCache::m_singletonMutex;
bool C_KVLSBackupCache::m_deleted = false;

namespace {
// The instance lives until the process ends; its destructor runs with the other statics.
std::unique_ptr<C_KVLSBackupCache> g_owner;
} // namespace

C_KVLSBackupCache::C_KVLSBackupCache() = default;

C_KVLSBackupCache::~C_KVLSBackupCache()
{
    {
        QMutexLocker locker(&m_singletonMutex);
        // Keeps GetCache from making a new instance while the process is ending.
        m_deleted = true;
        if (m_singletonInstance == this)
            m_singletonInstance = nullptr;
    }
    QMutexLocker locker(&m_mutex);
    delete m_figures;
    m_figures = nullptr;
}

C_KVLSBackupCache* C_KVLSBackupCache::GetCache()
{
    QMutexLocker locker(&m_singletonMutex);
    if (m_singletonInstance || m_deleted)
        return m_singletonInstance;
    g_owner = std::make_unique<C_KVLSBackupCache>();
    m_singletonInstance = g_owner.get();
    return m_singletonInstance;
}

void C_KVLSBackupCache::ResetBackupInfo(C_KVDataBackupInfo* info)
{
    QMutexLocker locker(&m_mutex);
    // The old record goes before the new one is copied, so info must not point to m_figures
    // itself; LSBackup gives out copies only.
    delete m_figures;
    m_figures = info ? new C_KVDataBackupInfo(*info) : nullptr;
    m_stamp = QDateTime::currentDateTimeUtc();
    m_adjustments = 0;
}

C_KVDataBackupInfo* C_KVLSBackupCache::LSBackup()
{
    QMutexLocker locker(&m_mutex);
    if (!m_figures)
        return nullptr;
    // Both limits are inclusive: figures 7200 seconds old with 10000 adjustments are still given,
    // one more of either drops them.
    const bool old = !m_stamp.isValid() || m_stamp.secsTo(QDateTime::currentDateTimeUtc()) > kMaxAgeSeconds;
    if (old || m_adjustments > kMaxAdjustments) {
        delete m_figures;
        m_figures = nullptr;
        return nullptr;
    }
    return new C_KVDataBackupInfo(*m_figures);
}

void C_KVLSBackupCache::incSize(long long delta, long files)
{
    QMutexLocker locker(&m_mutex);
    if (!m_figures)
        return;
    // An upload is cut to the free space: with 100 free and 50 used, a delta of 200 becomes 100,
    // leaving 0 free and 150 used. A negative delta converts to unsigned and wraps, so subtracting
    // it adds: 100 free and -30 give 130.
    const uint64_t free = m_figures->GetSizeFree();
    if (delta > 0 && static_cast<unsigned long long>(delta) > free)
        delta = static_cast<long long>(free);
    // Without a quota the free space stays unknown: stored as a signed figure, all ones minus the
    // delta would read as a full account.
    if (free != std::numeric_limits<uint64_t>::max())
        m_figures->m_free = static_cast<int64_t>(free - static_cast<uint64_t>(delta));
    // Removing 80 with 50 used is cut to 50, so the used space ends at 0; the file count below is
    // bounded the same way.
    if (delta < 0 && -delta > m_figures->m_used)
        delta = -m_figures->m_used;
    m_figures->m_used += delta;
    if (files < 0 && -files > m_figures->m_nbFiles)
        files = -m_figures->m_nbFiles;
    m_figures->m_nbFiles += static_cast<int32_t>(files);
    ++m_adjustments;
}

void C_KVLSBackupCache::updateSize(
    unsigned long long allowed, unsigned long long used, unsigned long long free, bool limited)
{
    QMutexLocker locker(&m_mutex);
    if (!m_figures)
        return;
    // The stamp and the adjustment count stay as they are, so new sizes do not extend the life of
    // the record.
    m_figures->m_quota = static_cast<int64_t>(allowed);
    m_figures->m_used = static_cast<int64_t>(used);
    m_figures->m_free = static_cast<int64_t>(free);
    // The record keeps this flag under the name "limited".
    m_figures->m_unlimited = limited;
}

void C_KVLSBackupCache::updateInfo(
    const QString& name, const QString& workstationName, const QString& workstationID, const QString& session)
{
    QMutexLocker locker(&m_mutex);
    if (!m_figures)
        return;
    m_figures->m_name = name;
    m_figures->m_workstationName = workstationName;
    m_figures->m_workstationID = workstationID;
    m_figures->m_session = session;
}

void C_KVLSBackupCache::Invalidate()
{
    // Until the next ResetBackupInfo with a record, LSBackup gives null and adjustments are
    // ignored.
    QMutexLocker locker(&m_mutex);
    delete m_figures;
    m_figures = nullptr;
}
