#include "engine/actions/C_KVActionPurgeSourceCheck.h"

#include "platform/I_KVVolumeTable.h"

#include <QFileInfo>

namespace {

// Where the systems mount volumes other than the system's own; a folder below one of them lies on
// such a volume, present only while it is mounted.
const char* const kVolumePlaces[] = { "/Volumes/", "/media/", "/run/media/", "/mnt/" };

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool C_KVActionPurgeSourceCheck::OnMountedVolume(const QString& folder)
{
    const QString wanted = WithSlash(folder);
    for (const char* place : kVolumePlaces) {
        const QString prefix = QLatin1String(place);
        if (!wanted.startsWith(prefix) || wanted.size() == prefix.size())
            continue;
        const QList<I_KVVolumeTable::s_Volume> volumes = GetVolumeTable()->Volumes();
        for (const I_KVVolumeTable::s_Volume& volume : volumes) {
            const QString mountPoint = WithSlash(volume.mountPoint);
            if (mountPoint.size() > prefix.size() && mountPoint.startsWith(prefix) && wanted.startsWith(mountPoint))
                return true;
        }
        return false;
    }
    return true;
}

bool C_KVActionPurgeSourceCheck::CanBeAbsent(const QString& folder)
{
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return false;
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return false;
    return OnMountedVolume(folder);
}
