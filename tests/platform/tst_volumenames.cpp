/*
 * Checks how a volume's label is found in a folder of symbolic links that are named after labels.
 * The link that leads to the wanted device number supplies the label, once the \xHH escapes in its
 * name are decoded. Decoding is tested alone first, then the search over a real folder.
 */
#include "platform/C_KVVolumeNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

TEST(VolumeNames, LabelsAreDecodedFromTheirLinkNames)
{
    // \xc3\xa9 is two escaped bytes but one UTF-8 character, so bytes must be joined before they
    // become text. An escape without two hex digits stays as it stands.
    const struct {
        const char* link;
        QString label;
    } cases[] = {
        { "Macintosh\\x20HD", "Macintosh HD" },
        { "a\\x2fb", "a/b" },
        { "caf\\xc3\\xa9", QString::fromUtf8("café") },
        { "plain", "plain" },
        { "bad\\xZZ", "bad\\xZZ" },
        { "end\\x2", "end\\x2" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVVolumeNames::DecodeLabel(QLatin1String(c.link)), c.label) << c.link;
}

TEST(VolumeNames, TheLabelIsTheLinkToTheDevice)
{
    QTemporaryDir dir;
    const dev_t device = makedev(7, 219);
    const QByteArray node = QFile::encodeName(dir.path() + "/sdz1");
    // Making a device node needs privileges that an ordinary user lacks, so the test is skipped
    // there rather than failed.
    if (::mknod(node.constData(), S_IFBLK | 0600, device) != 0)
        GTEST_SKIP() << "cannot make a device node here";
    ASSERT_TRUE(QDir().mkdir(dir.path() + "/by-label"));
    // The dangling link, and the link to a plain file below, must be passed over without ending
    // the search.
    ASSERT_EQ(::symlink("../nothing", QFile::encodeName(dir.path() + "/by-label/Broken").constData()), 0);
    ASSERT_EQ(::symlink("../sdz1", QFile::encodeName(dir.path() + "/by-label/Boot\\x20Disk").constData()), 0);
    ASSERT_TRUE(QFile(dir.path() + "/plain").open(QIODevice::WriteOnly));
    ASSERT_EQ(::symlink("../plain", QFile::encodeName(dir.path() + "/by-label/AFile").constData()), 0);

    EXPECT_EQ(C_KVVolumeNames::LabelOfDevice(dir.path() + "/by-label", device), QLatin1String("Boot Disk"));
    EXPECT_EQ(C_KVVolumeNames::LabelOfDevice(dir.path() + "/by-label", makedev(7, 218)), QString());
    EXPECT_EQ(C_KVVolumeNames::LabelOfDevice(dir.path() + "/missing", device), QString());
}
