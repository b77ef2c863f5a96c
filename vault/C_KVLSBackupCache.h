// The last known figures of the account's current backup set, kept for the whole process so that the
// service is asked for them only when they are older than two hours or adjusted too often.
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

class C_KVDataBackupInfo;

class C_KVLSBackupCache
{
public:
    C_KVLSBackupCache();
    virtual ~C_KVLSBackupCache();
    C_KVLSBackupCache(const C_KVLSBackupCache&) = delete;
    C_KVLSBackupCache& operator=(const C_KVLSBackupCache&) = delete;

    // The single cache, made on first use; null once it has been destroyed.
    static C_KVLSBackupCache* GetCache();

    // Keeps a copy of the record (null drops the figures), stamped now, with no adjustment yet.
    void ResetBackupInfo(C_KVDataBackupInfo* info);
    // A new copy the caller owns, or null when nothing is cached or the figures expired.
    C_KVDataBackupInfo* LSBackup();
    // Used space and file count never drop below 0; an upload never counts more than the free space.
    void incSize(long long delta, long files);
    void updateSize(unsigned long long allowed, unsigned long long used, unsigned long long free, bool limited);
    void updateInfo(
        const QString& name, const QString& workstationName, const QString& workstationID, const QString& session);
    void Invalidate();

    static constexpr qint64 kMaxAgeSeconds = 7200;
    static constexpr int kMaxAdjustments = 10000;

private:
    C_KVDataBackupInfo* m_figures = nullptr;
    QMutex m_mutex;
    QDateTime m_stamp;
    int32_t m_adjustments = 0;

    static C_KVLSBackupCache* m_singletonInstance;
    static QMutex m_singletonMutex;
    static bool m_deleted;
};
