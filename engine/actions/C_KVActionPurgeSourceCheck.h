// Whether the purge may believe the local disk when it says an item is gone: only while the volume
// that holds it is mounted and the selection root it lies under is there. A missing root or an
// unplugged disk says nothing about the user's wishes, and the service may hold the only copy; below
// a root that is there, a gone item (its folder with it) was deleted or moved by the user.
#pragma once

#include <QString>
#include <QStringList>

class C_KVBackupStrategy;
class I_KVDataInfo;

class C_KVActionPurgeSourceCheck
{
public:
    // roots: disk paths of the backup side's selection roots, a folder with its final "/".
    explicit C_KVActionPurgeSourceCheck(QStringList roots = QStringList());

    // The disk paths of the roots of every local-disk selection of the strategy.
    static QStringList DiskRoots(const C_KVBackupStrategy* strategy);
    // The disk path of a local-disk record, a folder with its final "/"; empty for another vault.
    static QString DiskPath(const I_KVDataInfo* record);

    // The disk path of an item the disk says is gone. An item below no root is judged by its own
    // folder, which must be there; a folder also by its own volume, which must be mounted.
    bool CanBeAbsent(const QString& item) const;
    // The volume that holds the folder is mounted; true for folders outside the places where
    // removable, network and other volumes are mounted.
    static bool OnMountedVolume(const QString& folder);

private:
    QStringList m_roots;
};
