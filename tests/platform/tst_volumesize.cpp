/*
 * Compares the volume sizes reported for a folder with what statvfs says, and checks that a failed
 * query writes to neither output.
 */
#include "platform/C_KVVolumeSize.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/statvfs.h>

TEST(VolumeSize, AgreesWithStatvfs)
{
    QTemporaryDir dir;
    const QByteArray path = dir.path().toUtf8();
    quint64 free = 0;
    quint64 total = 0;
    ASSERT_TRUE(C_KVVolumeSize::Query(path, free, total));
    struct statvfs info {
    };
    ASSERT_EQ(::statvfs(path.constData(), &info), 0);
    // Blocks are counted in units of f_frsize. Free space may change between the two calls, so it
    // is only held against the total.
    EXPECT_EQ(total, static_cast<quint64>(info.f_frsize) * info.f_blocks);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
}

TEST(VolumeSize, AMissingFolderLeavesTheValuesAlone)
{
    quint64 free = 7;
    quint64 total = 8;
    EXPECT_FALSE(C_KVVolumeSize::Query("/no/such/folder/at/all", free, total));
    EXPECT_EQ(free, 7u);
    EXPECT_EQ(total, 8u);
}
