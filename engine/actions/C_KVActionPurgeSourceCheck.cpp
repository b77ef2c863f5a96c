/*
 * Turns selection records into absolute disk paths, then weighs an item reported missing against
 * the mounted volumes and the roots and folders found on disk. DiskPath() and DiskRoots() produce
 * the paths, and CanBeAbsent() judges them against the roots given to the constructor. The final
 * slash carries meaning throughout: it marks a folder and makes prefix tests stop at a whole path
 * component. Only the roots are kept; mounts and files are looked up again at each call.
 */
#include "engine/actions/C_KVActionPurgeSourceCheck.h"

#include "data/C_KVBackupStrategy.h"
#include "data/C_KVDataWithName.h"
#include "data/C_KVMultiSelection.h"
#include "data/I_KVDataInfo.h"
#include "data/I_KVDataInfoSelection.h"
#include "data/I_KVMetaVaultInfo.h"
#include "data/I_KVVaultInfo.h"
#include "platform/I_KVVolumeTable.h"
#include "vault/C_KVLocalPaths.h"

#include <QFileInfo>

#include <memory>

namespace {

// Where the systems mount volumes other than the system's own; a folder below one of them lies on
// such a volume, present only while it is mounted.
const char* const kVolumePlaces[] = { "/Volumes/", "/media/", "/run/media/", "/mnt/" };

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The folder that holds an item, with its final "/".
QString Parent(const QString& item)
{
    // "/a/b/" and "/a/b" both give "/a/". Without the chop a folder would be its own parent.
    QString path = item;
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool LiesUnder(const QString& item, const QString& root)
{
    // Only a root with a final slash covers what lies below it, so a file root "/a/b" does not
    // claim "/a/bc".
    return item == root || (root.endsWith(QLatin1Char('/')) && item.startsWith(root));
}

bool IsThere(const QString& root)
{
    const QFileInfo info(root);
    // A folder root whose place has been taken by a plain file counts as missing.
    return info.exists() && (!root.endsWith(QLatin1Char('/')) || info.isDir());
}

} // namespace

C_KVActionPurgeSourceCheck::C_KVActionPurgeSourceCheck(QStringList roots)
    : m_roots(std::move(roots))
{
}

QStringList C_KVActionPurgeSourceCheck::DiskRoots(const C_KVBackupStrategy* strategy)
{
    QStringList roots;
    for (int step = 0; strategy && step < strategy->stepCount(); ++step) {
        const C_KVMultiSelection* multi = strategy->GetMultiSelection(step);
        for (int i = 0; multi && i < multi->Count(); ++i) {
            const I_KVDataInfoSelection* selection = multi->GetSelection(i);
            if (!selection)
                continue;
            for (const I_KVDataInfo* root : selection->GetRootSelectedList()) {
                const QString path = DiskPath(root);
                if (!path.isEmpty() && !roots.contains(path))
                    roots << path;
            }
        }
    }
    return roots;
}

QString C_KVActionPurgeSourceCheck::DiskPath(const I_KVDataInfo* record)
{
    I_KVMetaVaultInfo* registry = KVGetMetaVaultInfo();
    const std::unique_ptr<I_KVVaultInfo> info(
        record && registry ? registry->GetVaultInfo(record->GetVaultID()) : nullptr);
    if (!info || info->GetType() != KVTYPE_VAULT_LOCAL_CONFIG)
        return QString();
    const auto* named = dynamic_cast<const C_KVDataWithName*>(record);
    QString path;
    if (!C_KVLocalPaths::AddRootToPath(
            WithSlash(info->GetRoot()), named ? named->GetAbsoluteName() : record->GetAbsolutePath(), path))
        return QString();
    return path;
}

bool C_KVActionPurgeSourceCheck::OnMountedVolume(const QString& folder)
{
    // With the slash added, a mount point matches itself, and "/Volumes/Disk/" does not match
    // "/Volumes/Disk 2/".
    const QString wanted = WithSlash(folder);
    for (const char* place : kVolumePlaces) {
        const QString prefix = QLatin1String(place);
        if (!wanted.startsWith(prefix) || wanted.size() == prefix.size())
            continue;
        const QList<I_KVVolumeTable::s_Volume> volumes = GetVolumeTable()->Volumes();
        for (const I_KVVolumeTable::s_Volume& volume : volumes) {
            const QString mountPoint = WithSlash(volume.mountPoint);
            // The mount point must be longer than the prefix: something mounted on "/mnt/" itself
            // does not vouch for "/mnt/usb/".
            if (mountPoint.size() > prefix.size() && mountPoint.startsWith(prefix) && wanted.startsWith(mountPoint))
                return true;
        }
        return false;
    }
    return true;
}

bool C_KVActionPurgeSourceCheck::CanBeAbsent(const QString& item) const
{
    if (item.isEmpty() || !item.startsWith(QLatin1Char('/')))
        return false;
    const QString folder = Parent(item);
    // A folder needs its own volume too: the mount point of an unplugged disk is gone with it.
    if (!OnMountedVolume(folder) || (item.endsWith(QLatin1Char('/')) && !OnMountedVolume(item)))
        return false;
    bool covered = false;
    // With nested roots, one missing root among those that cover the item is enough to refuse.
    for (const QString& root : m_roots) {
        if (!LiesUnder(item, root))
            continue;
        if (!IsThere(root))
            return false;
        covered = true;
    }
    return covered || IsThere(folder);
}
