// The volume table read from the kernel: the mounts of /proc/self/mountinfo joined with the disks and
// partitions of /sys/block by device number. The three sources can be moved for tests.
#pragma once

#include "platform/I_KVVolumeTable.h"

#include <QByteArray>

class C_KVSysVolumeTable : public I_KVVolumeTable
{
public:
    C_KVSysVolumeTable(const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"),
        const QString& sysBlock = QStringLiteral("/sys/block"),
        const QString& labelDir = QStringLiteral("/dev/disk/by-label"));

    // Read afresh at every call; mounts whose device is no block device of /sys/block are left out.
    QList<s_Volume> Volumes() const override;
    // A folder on another file system than its parent, or the root itself.
    bool IsMountPoint(const QString& folder) const override;

    struct s_Mount {
        QString deviceNumber;
        QString mountPoint;
        QString fsType;
    };
    // The mounts of a mountinfo text in its order; malformed lines are skipped.
    static QList<s_Mount> ParseMountInfo(const QByteArray& text);
    // The kernel writes space, tab, line feed and backslash of a path as "\ooo" octal escapes.
    static QString DecodeField(const QByteArray& field);

private:
    QString m_mountInfo;
    QString m_sysBlock;
    QString m_labelDir;
};
