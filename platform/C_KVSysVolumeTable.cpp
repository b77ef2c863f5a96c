/*
 * Lists the mounted volumes that sit on block devices, by joining two kernel sources.
 * ParseMountInfo gives the mounts and ReadBlocks describes disks and partitions from sysfs;
 * Volumes matches them by their "major:minor" number and adds a name from the device label or the
 * mount point. Nothing is cached, so each call reads the current state. IsMountPoint works apart
 * from this, from the file system alone.
 */
#include "platform/C_KVSysVolumeTable.h"

#include "platform/C_KVVolumeNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct s_Block {
    QString device;
    // The whole disk the device belongs to; equal to device when the disk itself is meant.
    QString disk;
    bool removable = false;
    bool optical = false;
    quint64 size = 0;
};

QByteArray ReadSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // Trimming drops the newline that ends a sysfs value, so callers can compare with "1"
    // directly.
    return file.read(4096).trimmed();
}

// The kernel counts a block device's size in 512-byte sectors whatever the device's own sector size.
quint64 SizeOf(const QString& folder)
{
    bool ok = false;
    const quint64 sectors = ReadSmall(folder + QStringLiteral("/size")).toULongLong(&ok);
    // 2048 sectors give 1048576 bytes; an unreadable or malformed size counts as 0.
    return ok ? sectors * 512 : 0;
}

// Keyed by the text of each "dev" file, such as "8:1", the same form as the third field of a
// mountinfo line.
QHash<QString, s_Block> ReadBlocks(const QString& sysBlock)
{
    QHash<QString, s_Block> blocks;
    const QStringList disks = QDir(sysBlock).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& disk : disks) {
        const QString folder = sysBlock + QLatin1Char('/') + disk;
        // /sys/block holds links into the device tree; the bus a disk hangs off shows in the target.
        const QString where = QFileInfo(folder).canonicalFilePath();
        s_Block block;
        block.disk = disk;
        block.removable
            = ReadSmall(folder + QStringLiteral("/removable")) == "1" || where.contains(QLatin1String("/usb"));
        block.optical
            = disk.startsWith(QLatin1String("sr")) || ReadSmall(folder + QStringLiteral("/device/type")) == "5";
        // An optical drive counts as removable even when its own flag and its bus do not say so.
        block.removable = block.removable || block.optical;

        const QByteArray number = ReadSmall(folder + QStringLiteral("/dev"));
        // Without a device number no mount could be matched to the disk, but its partitions are
        // still looked at.
        if (!number.isEmpty()) {
            s_Block whole = block;
            whole.device = disk;
            whole.size = SizeOf(folder);
            blocks.insert(QString::fromLatin1(number), whole);
        }
        const QStringList parts = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
        for (const QString& part : parts) {
            const QString partFolder = folder + QLatin1Char('/') + part;
            // Only partition folders hold this file; the disk's other subfolders, such as "queue",
            // are passed over.
            if (!QFileInfo::exists(partFolder + QStringLiteral("/partition")))
                continue;
            const QByteArray partNumber = ReadSmall(partFolder + QStringLiteral("/dev"));
            if (partNumber.isEmpty())
                continue;
            // A partition takes over disk, removable and optical from its disk; only the device
            // name and the size are its own.
            s_Block partition = block;
            partition.device = part;
            partition.size = SizeOf(partFolder);
            blocks.insert(QString::fromLatin1(partNumber), partition);
        }
    }
    return blocks;
}

dev_t DeviceOf(const QString& number)
{
    // "8:1" becomes makedev(8, 1). ParseMountInfo lets no number without a colon through.
    const int colon = number.indexOf(QLatin1Char(':'));
    return makedev(number.left(colon).toUInt(), number.mid(colon + 1).toUInt());
}

} // namespace

C_KVSysVolumeTable::C_KVSysVolumeTable(const QString& mountInfo, const QString& sysBlock, const QString& labelDir)
    : m_mountInfo(mountInfo)
    , m_sysBlock(sysBlock)
    , m_labelDir(labelDir)
{
}

// Undoes the kernel's octal escapes, which keep blanks out of the space-separated fields:
// "My\040Disk" becomes "My Disk". A backslash without three octal digits after it stays as it is.
QString C_KVSysVolumeTable::DecodeField(const QByteArray& field)
{
    QByteArray bytes;
    bytes.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                bytes.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        bytes.append(c);
    }
    // Converted only once all bytes are together, since a UTF-8 character can span several of
    // them.
    return QString::fromUtf8(bytes);
}

QList<C_KVSysVolumeTable::s_Mount> C_KVSysVolumeTable::ParseMountInfo(const QByteArray& text)
{
    QList<s_Mount> mounts;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source, ...
        const int separator = fields.indexOf("-", 6);
        // The number of optional fields varies, so type and source can be found only relative to
        // the "-".
        if (fields.size() < 7 || separator < 0 || separator + 1 >= fields.size() || !fields.at(2).contains(':'))
            continue;
        s_Mount mount;
        mount.deviceNumber = QString::fromLatin1(fields.at(2));
        mount.mountPoint = DecodeField(fields.at(4));
        // Every mount point ends in exactly one added or existing slash, which Volumes relies on
        // when it compares them and cuts a name.
        if (!mount.mountPoint.endsWith(QLatin1Char('/')))
            mount.mountPoint += QLatin1Char('/');
        mount.fsType = DecodeField(fields.at(separator + 1));
        mounts.append(mount);
    }
    return mounts;
}

bool C_KVSysVolumeTable::IsMountPoint(const QString& folder) const
{
    QString bare = folder;
    // A trailing slash would make lstat follow a symbolic link; without it a link to a folder
    // fails the folder test. "/" itself is kept.
    while (bare.size() > 1 && bare.endsWith(QLatin1Char('/')))
        bare.chop(1);
    struct stat self;
    struct stat parent;
    if (::lstat(QFile::encodeName(bare).constData(), &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    if (::stat(QFile::encodeName(bare + QStringLiteral("/..")).constData(), &parent) != 0)
        return true;
    // A mounted folder lies on another device than its parent; the root is its own parent, so
    // there the inodes are equal.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

QList<I_KVVolumeTable::s_Volume> C_KVSysVolumeTable::Volumes() const
{
    QFile file(m_mountInfo);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<s_Mount> mounts = ParseMountInfo(file.readAll());
    const QHash<QString, s_Block> blocks = ReadBlocks(m_sysBlock);

    QList<s_Volume> volumes;
    for (const s_Mount& mount : mounts) {
        // A later mount on the same point covers the earlier one. This runs before the block
        // lookup, so that even a mount without a block device, such as tmpfs, removes the volume
        // it hides.
        for (int i = volumes.size() - 1; i >= 0; --i) {
            if (volumes.at(i).mountPoint == mount.mountPoint)
                volumes.removeAt(i);
        }
        // File systems without a known block device, such as proc, are no volumes.
        const auto block = blocks.constFind(mount.deviceNumber);
        if (block == blocks.constEnd())
            continue;
        s_Volume volume;
        volume.mountPoint = mount.mountPoint;
        volume.device = block->device;
        volume.disk = block->disk;
        volume.fsType = mount.fsType;
        volume.removable = block->removable;
        volume.optical = block->optical;
        volume.size = block->size;
        volume.name = C_KVVolumeNames::LabelOfDevice(m_labelDir, DeviceOf(mount.deviceNumber));
        if (volume.name.isEmpty()) {
            // Without a label, "/media/DISK/" is named "DISK", and the root, which is empty once
            // its slash is cut, is named "/".
            const QString bare = mount.mountPoint.left(mount.mountPoint.size() - 1);
            volume.name = bare.isEmpty() ? QStringLiteral("/") : bare.mid(bare.lastIndexOf(QLatin1Char('/')) + 1);
        }
        volumes.append(volume);
    }
    return volumes;
}
