/*
 * Checks the four-byte header that C_KVFile puts before a file's content. One test writes through
 * the class and reads the raw bytes back; the other writes raw bytes and looks at the version and
 * read position found on opening.
 */
#include "data/C_KVFile.h"
#include "tests/support/KVTempHome.h"

#include <gtest/gtest.h>

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file and an empty one look alike
// to the caller.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed ASSERT leaves just this helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST(KVFileTest, WritesTheHeaderBeforeTheContent)
{
    C_KVTempHome home;
    const QString path = home.Sub("selection");
    {
        // The inner block closes the file, which flushes it before the raw bytes are read.
        C_KVFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.SetVersion(2));
        file.write("content");
    }
    // 4B 56 is KV in ASCII, and the last byte is the version.
    EXPECT_EQ(ReadFile(path), QByteArray::fromHex("4B560102") + "content");

    C_KVFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.GetVersion(), 2);
    // Opening moves past the header, so readAll returns the content alone.
    EXPECT_EQ(file.pos(), 4);
    EXPECT_EQ(file.readAll(), QByteArray("content"));
}

TEST(KVFileTest, ReadsTheVersionOfAnyHeaderAndNoneOfOtherFiles)
{
    C_KVTempHome home;
    // The third header byte may differ, 06 here against 01 when written. Without a full header the
    // version is 0 and reading starts at 0, so no content is skipped.
    const struct {
        QByteArray bytes;
        int version;
        qint64 position;
    } cases[] = {
        { QByteArray(), 0, 0 },
        { QByteArray::fromHex("4B560603") + "x", 3, 4 },
        { QByteArray("KV"), 0, 0 },
        { QByteArray("plain text"), 0, 0 },
        { QByteArray::fromHex("4B56"), 0, 0 },
    };
    for (const auto& c : cases) {
        const QString path = home.Sub("file");
        WriteFile(path, c.bytes);
        C_KVFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.GetVersion(), c.version) << c.bytes.toHex().constData();
        EXPECT_EQ(file.pos(), c.position) << c.bytes.toHex().constData();
    }
}
