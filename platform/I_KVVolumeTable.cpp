/*
 * Finds a volume by its exact mount point on top of whatever list the table supplies, and selects
 * the table in use: the installed one or a static system one.
 */
#include "platform/I_KVVolumeTable.h"

#include "platform/C_KVSysVolumeTable.h"

#include <atomic>

namespace {
std::atomic<I_KVVolumeTable*> g_table { nullptr };
}

bool I_KVVolumeTable::VolumeAt(const QString& folder, s_Volume& volume) const
{
    QString wanted = folder;
    // Mount points end in "/", so "/mnt/usb" is compared as "/mnt/usb/". An empty folder becomes
    // "/" and matches the root volume.
    if (!wanted.endsWith(QLatin1Char('/')))
        wanted += QLatin1Char('/');
    const QList<s_Volume> volumes = Volumes();
    for (const s_Volume& candidate : volumes) {
        if (candidate.mountPoint == wanted) {
            volume = candidate;
            return true;
        }
    }
    return false;
}

bool I_KVVolumeTable::IsMountPoint(const QString& folder) const
{
    s_Volume volume;
    return VolumeAt(folder, volume);
}

I_KVVolumeTable* GetVolumeTable()
{
    static C_KVSysVolumeTable system;
    I_KVVolumeTable* table = g_table.load();
    return table ? table : &system;
}

void SetVolumeTable(I_KVVolumeTable* table)
{
    g_table.store(table);
}
