// The mounted volumes of the computer, as the local listing needs them: where each is mounted, its
// name, whether it sits on removable or optical media, and its size. A test may install its own table.
#pragma once

#include <QList>
#include <QString>

class I_KVVolumeTable
{
public:
    struct s_Volume {
        // With a final "/".
        QString mountPoint;
        // The file system's label, else the last component of the mount point ("/" for the root).
        QString name;
        // The kernel's names of the mounted block device and of the disk that holds it ("sda1", "sda").
        QString device;
        QString disk;
        QString fsType;
        // Media the kernel marks removable, optical drives, and disks attached through USB.
        bool removable = false;
        // A CD, DVD or Blu-ray drive.
        bool optical = false;
        // Bytes of the mounted device; 0 when the kernel does not say.
        quint64 size = 0;
    };

    virtual ~I_KVVolumeTable() = default;
    // Every volume mounted from a block device, in the kernel's mount order; the last mount of a
    // mount point hides the earlier ones and is the one kept.
    virtual QList<s_Volume> Volumes() const = 0;
    // The volume mounted exactly at the folder (a final "/" optional); false when none is.
    virtual bool VolumeAt(const QString& folder, s_Volume& volume) const;
    // Whether a volume may be mounted at the folder: a cheap test that spares reading the table for
    // ordinary folders. By default, whether the table lists one there.
    virtual bool IsMountPoint(const QString& folder) const;
};

// The installed table, else the system's.
I_KVVolumeTable* GetVolumeTable();
// Installs a table (null puts the system's back).
void SetVolumeTable(I_KVVolumeTable* table);
