// The volume table over a made-up kernel: a mountinfo text and a /sys/block tree in a temporary folder.
#include "platform/C_KVSysVolumeTable.h"
#include "platform/I_KVVolumeTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this helper when it fails: the failure is recorded, but the caller runs
// on. Missing parent folders are made first, because QFile does not create them.
void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A disk as the kernel shows it: the device folder somewhere in the device tree, linked from
// /sys/block, with its partitions as subfolders.
void AddDisk(const QString& sys, const QString& bus, const QString& disk, const QByteArray& number, bool removable,
    quint64 sectors, const QList<QPair<QString, QByteArray>>& partitions = {}, const QByteArray& type = "0")
{
    // The bus becomes part of the device's real path, which can be reached from /sys/block only by
    // following the link made below.
    const QString device = sys + "/devices/" + bus + "/block/" + disk;
    Write(device + "/dev", number + "\n");
    Write(device + "/removable", removable ? "1\n" : "0\n");
    Write(device + "/size", QByteArray::number(sectors) + "\n");
    Write(device + "/device/type", type + "\n");
    for (const auto& partition : partitions) {
        // A partition gets its own number and a size of 2048 sectors, but no "removable" file, so
        // that fact has to come from the disk's folder above it.
        Write(device + "/" + partition.first + "/dev", partition.second + "\n");
        Write(device + "/" + partition.first + "/partition", "1\n");
        Write(device + "/" + partition.first + "/size", "2048\n");
    }
    QDir().mkpath(sys + "/block");
    ASSERT_TRUE(QFile::link(device, sys + "/block/" + disk));
}

class VolumeTableTest : public ::testing::Test
{
protected:
    // Four disks cover the cases: sda is fixed, sdb says "0" for removable but sits on a USB path,
    // sr0 has no partitions, and mmcblk0 says "1".
    void SetUp() override
    {
        m_sys = m_dir.path() + "/sys";
        AddDisk(m_sys, "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", "sda", "8:0", false, 1000,
            { { "sda1", "8:1" }, { "sda2", "8:2" } });
        AddDisk(m_sys, "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0", "sdb", "8:16", false, 4000,
            { { "sdb1", "8:17" } });
        // Only this disk has type 5 instead of the default 0, and it is the only one whose volume
        // is expected to be optical.
        AddDisk(m_sys, "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0", "sr0", "11:0", true, 300, {}, "5");
        AddDisk(m_sys, "pci0000:00/0000:00:1d.0/mmc_host/mmc0/mmc0:0001", "mmcblk0", "179:0", true, 500,
            { { "mmcblk0p1", "179:1" } });
    }

    // Replaces the mountinfo text and reads it with a new table. The file stays in place
    // afterwards, so a test can open a second table over the same text. The label folder does not
    // exist, so names have to come from the mount points.
    QList<I_KVVolumeTable::s_Volume> Read(const QByteArray& mountInfo)
    {
        Write(m_dir.path() + "/mountinfo", mountInfo);
        return C_KVSysVolumeTable(m_dir.path() + "/mountinfo", m_sys + "/block", m_dir.path() + "/no-labels").Volumes();
    }

    QTemporaryDir m_dir;
    QString m_sys;
};

TEST_F(VolumeTableTest, JoinsMountsWithTheirDisksAndLeavesOutWhatNoBlockDeviceHolds)
{
    // The third field, major:minor, joins a line to a "dev" file: 8:2 leads to sda2 and so to the
    // disk sda. 0:21 and 0:30 belong to no disk, so seven lines give five volumes, in the order of
    // the text.
    const QList<I_KVVolumeTable::s_Volume> volumes
        = Read("22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
               "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
               "24 22 8:1 / /boot/efi rw,relatime shared:2 - vfat /dev/sda1 rw\n"
               "25 22 0:30 / /run rw shared:5 - tmpfs tmpfs rw\n"
               "26 22 8:17 / /media/me/My\\040Stick rw shared:7 - exfat /dev/sdb1 rw\n"
               "27 22 11:0 / /media/me/CD\\134ROM ro shared:8 master:3 - iso9660 /dev/sr0 ro\n"
               "28 22 179:1 / /media/me/card rw shared:9 - vfat /dev/mmcblk0p1 rw\n");
    ASSERT_EQ(volumes.size(), 5);

    const I_KVVolumeTable::s_Volume& root = volumes.at(0);
    EXPECT_EQ(root.mountPoint, "/");
    // The root has no last path component to serve as a name, so it keeps "/". The others use
    // theirs, as "/boot/efi/" gives "efi".
    EXPECT_EQ(root.name, "/");
    EXPECT_EQ(root.device, "sda2");
    EXPECT_EQ(root.disk, "sda");
    EXPECT_EQ(root.fsType, "ext4");
    EXPECT_FALSE(root.removable);
    EXPECT_FALSE(root.optical);
    // The size is the partition's, not the disk's 1000 sectors: 2048 sectors of 512 bytes are
    // 1048576 bytes.
    EXPECT_EQ(root.size, 2048u * 512);

    EXPECT_EQ(volumes.at(1).mountPoint, "/boot/efi/");
    EXPECT_EQ(volumes.at(1).name, "efi");
    EXPECT_FALSE(volumes.at(1).removable);

    // A USB disk that does not call its media removable still is.
    EXPECT_EQ(volumes.at(2).mountPoint, "/media/me/My Stick/");
    EXPECT_EQ(volumes.at(2).name, "My Stick");
    EXPECT_TRUE(volumes.at(2).removable);
    EXPECT_FALSE(volumes.at(2).optical);

    // \134 is octal for a backslash, and the closing slash is added to the path from the table.
    EXPECT_EQ(volumes.at(3).mountPoint, "/media/me/CD\\ROM/");
    EXPECT_TRUE(volumes.at(3).optical);
    EXPECT_TRUE(volumes.at(3).removable);
    // sr0 is mounted as a whole disk, so its own 300 sectors count: 153600 bytes.
    EXPECT_EQ(volumes.at(3).size, 300u * 512);

    EXPECT_EQ(volumes.at(4).device, "mmcblk0p1");
    EXPECT_TRUE(volumes.at(4).removable);
}

TEST_F(VolumeTableTest, ALaterMountHidesTheEarlierOneAtTheSamePlace)
{
    // Of the two mounts at /mnt/x only the later, sda1, is left. At /mnt/y the tmpfs hides sdb1
    // and is then left out itself, so five lines give two volumes.
    const QList<I_KVVolumeTable::s_Volume> volumes = Read("22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
                                                          "30 22 8:17 / /mnt/x rw - exfat /dev/sdb1 rw\n"
                                                          "31 30 8:1 / /mnt/x rw - vfat /dev/sda1 rw\n"
                                                          "32 22 8:17 / /mnt/y rw - exfat /dev/sdb1 rw\n"
                                                          "33 32 0:40 / /mnt/y rw - tmpfs tmpfs rw\n");
    ASSERT_EQ(volumes.size(), 2);
    EXPECT_EQ(volumes.at(1).mountPoint, "/mnt/x/");
    EXPECT_EQ(volumes.at(1).device, "sda1");

    C_KVSysVolumeTable table(m_dir.path() + "/mountinfo", m_sys + "/block", m_dir.path() + "/no-labels");
    I_KVVolumeTable::s_Volume found;
    // The path is given without its closing slash and must still match "/mnt/x/".
    ASSERT_TRUE(table.VolumeAt("/mnt/x", found));
    EXPECT_EQ(found.device, "sda1");
    // Covered by a file system that no block device holds: nothing of sdb1 shows there any more.
    EXPECT_FALSE(table.VolumeAt("/mnt/y/", found));
    // /mnt is a plain folder on the root volume. VolumeAt wants the mount point itself and does
    // not climb to the volume that holds the path.
    EXPECT_FALSE(table.VolumeAt("/mnt", found));
}

TEST_F(VolumeTableTest, MalformedLinesAndAMissingTableGiveNothing)
{
    // The second line has valid numbers but lacks the lone "-" that separates the file system type
    // from the fields before it, so it must be dropped whole.
    EXPECT_TRUE(Read("garbage\n22 1 8:2 / / rw ext4 /dev/sda2 rw\n\n").isEmpty());
    C_KVSysVolumeTable missing(m_dir.path() + "/none", m_sys + "/block");
    EXPECT_TRUE(missing.Volumes().isEmpty());
}

TEST(VolumeTableFields, DecodesTheKernelsOctalEscapesOnly)
{
    // An escape is a backslash and three octal digits: \040 is 32, a space. \9xx is not octal and
    // \04 is too short, so both stay as written. \303\251 are two bytes that form one UTF-8
    // character, so decoding to text comes last.
    const struct {
        QByteArray field;
        QString text;
    } cases[] = {
        { "/a\\040b", "/a b" },
        { "/tab\\011x", "/tab\tx" },
        { "/nl\\012", "/nl\n" },
        { "/back\\134slash", "/back\\slash" },
        { "/not\\9xx", "/not\\9xx" },
        { "/short\\04", "/short\\04" },
        { "/caf\\303\\251", QString::fromUtf8("/caf\xc3\xa9") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVSysVolumeTable::DecodeField(c.field), c.text) << c.field.constData();
}

TEST(VolumeTableSystem, EveryVolumeOfThisComputerIsAMountedFolder)
{
    // Reads the real system. A container may show no block device at all, so an empty list passes.
    const QList<I_KVVolumeTable::s_Volume> volumes = GetVolumeTable()->Volumes();
    for (const I_KVVolumeTable::s_Volume& volume : volumes) {
        EXPECT_TRUE(volume.mountPoint.endsWith('/'));
        EXPECT_TRUE(QFileInfo(volume.mountPoint).isDir()) << volume.mountPoint.toStdString();
        EXPECT_FALSE(volume.disk.isEmpty());
    }

    // Only Volumes is overridden, so VolumeAt runs the interface's own search over that list and
    // finds "/fixed/" when asked for "/fixed".
    struct C_Fixed : I_KVVolumeTable {
        QList<s_Volume> Volumes() const override
        {
            s_Volume volume;
            volume.mountPoint = "/fixed/";
            return { volume };
        }
    } fixed;
    SetVolumeTable(&fixed);
    I_KVVolumeTable::s_Volume found;
    EXPECT_TRUE(GetVolumeTable()->VolumeAt("/fixed", found));
    // The fixed table lives on this test's stack, so it must be taken out before the test returns,
    // or later callers would reach a dead object.
    SetVolumeTable(nullptr);
    EXPECT_NE(GetVolumeTable(), &fixed);
}

} // namespace

TEST(VolumeTableSystem, OnlyAFolderOnAnotherFileSystemThanItsParentIsAMountPoint)
{
    C_KVSysVolumeTable table;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/plain"));
    EXPECT_FALSE(table.IsMountPoint(dir.path() + "/plain/"));
    EXPECT_FALSE(table.IsMountPoint(dir.path() + "/missing"));
    // The parent of "/" is "/" itself, so comparing the two file systems cannot show a difference.
    // The root has to count as a mount point all the same.
    EXPECT_TRUE(table.IsMountPoint("/"));
    // /proc is a file system of its own wherever this runs.
    EXPECT_TRUE(table.IsMountPoint("/proc/"));
}
