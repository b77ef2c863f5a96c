// CRC-32 of texts and files against gzip's, with its text form, progress, cancel and read errors.
#include "foundation/C_KVToolCRC.h"
#include "tests/foundation/ToolTestKit.h"
#include "tests/support/KVAsNobody.h"
#include "tests/support/KVReportCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

namespace {
// gzip's own CRC-32, read from the trailer of what it writes: an implementation apart from ours.
QString GzipCrc(const QByteArray& bytes)
{
    const QByteArray gz = RunTool("gzip", { "-1", "-c" }, bytes).out;
    if (gz.size() < 18)
        return QString();
    uint32_t crc = 0;
    for (int i = 0; i < 4; ++i)
        crc |= uint32_t(uint8_t(gz[gz.size() - 8 + i])) << (8 * i);
    return QString::asprintf("$%08X", crc);
}

// zlib's CRC-32 of a sparse file's content, built in memory rather than read back.
QString ZlibCrcOfSparse(qint64 size)
{
    uLong crc = ::crc32(0, nullptr, 0);
    for (qint64 at = 0; at < size; at += 1 << 20) {
        const QByteArray chunk = SparseContent(size, at, 1 << 20);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(chunk.constData()), static_cast<uInt>(chunk.size()));
    }
    return QString::asprintf("$%08lX", crc);
}
} // namespace

TEST(ToolCRC, TextForms)
{
    const struct {
        QString text;
        QString crc;
    } cases[] = {
        { "abc", "$352441C2" }, { "", "$00000000" }, { "123456789", "$CBF43926" },
        { QString::fromUtf8("\xC3\xA9t\xC3\xA9"), GzipCrc("\xE9t\xE9") }, // Latin-1 bytes, not UTF-8
        { QString::fromUtf8("a\xE2\x82\xAC"
                            "b"),
            GzipCrc("a?b") }, // outside Latin-1: "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVToolCRC::crcStr(c.text), c.crc) << c.text.toStdString();
}

TEST(ToolCRC, EveryLengthAndAlignmentMatchesZlib)
{
    // Long runs are folded 16 bytes at a time; every remainder and start offset must agree.
    const QByteArray bytes = RandomBytes(1200, 21);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (int offset = 0; offset < 16; offset += 5) {
        for (int length = 0; length + offset <= bytes.size(); length += length < 300 ? 1 : 97) {
            const uLong expected = ::crc32(0, data + offset, static_cast<uInt>(length));
            ASSERT_EQ(C_KVToolCRC::Update(0, data + offset, static_cast<size_t>(length)), expected)
                << offset << " " << length;
            // Continued in two pieces.
            const uint32_t first = C_KVToolCRC::Update(0, data + offset, static_cast<size_t>(length / 3));
            ASSERT_EQ(C_KVToolCRC::Update(first, data + offset + length / 3, static_cast<size_t>(length - length / 3)),
                expected)
                << offset << " " << length;
        }
    }
}

TEST(ToolCRC, FilesMatchGzipAndTheTextForm)
{
    QTemporaryDir dir;
    C_KVToolCRC tool;
    // Empty, around the 65536-byte read and several reads.
    for (int size : { 0, 1, 65535, 65536, 65537, 200000 }) {
        const QByteArray bytes = RandomBytes(size, static_cast<quint32>(size) + 1);
        const QString path = dir.filePath(QString("f%1").arg(size));
        ASSERT_TRUE(WriteFile(path, bytes));
        const QString crc = tool.crc32(path, false, false);
        EXPECT_EQ(crc, GzipCrc(bytes)) << size;
        EXPECT_EQ(crc, C_KVToolCRC::crcStr(QString::fromLatin1(bytes.constData(), bytes.size()))) << size;
    }
    EXPECT_EQ(tool.crc32(dir.filePath("f0"), false, false), QString("$00000000"));
}

TEST(ToolCRC, WhatIsNoReadablePlainFile)
{
    QTemporaryDir dir;
    C_KVToolCRC tool;
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    EXPECT_EQ(tool.crc32(dir.filePath("missing"), false, false), QString("0"));
    EXPECT_EQ(tool.crc32(dir.path(), false, false), QString("0"));
    EXPECT_EQ(tool.crc32(dir.filePath("dangling"), false, false), QString("0"));

    // A file that fails while it is read gives no checksum rather than that of a shorter file.
    C_KVReportCapture capture;
    const QString failing = "/proc/self/mem";
    const QString crc = tool.crc32(failing, false, false);
    EXPECT_TRUE(crc.isNull());
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_EQ(capture.Lines()[0].level, KVREPORT_ERROR);
    EXPECT_EQ(capture.Lines()[0].tag, 2048u);
}

TEST(ToolCRC, UnopenableFileIsReported)
{
    QTemporaryDir dir;
    C_KVToolCRC tool;
    C_KVReportCapture capture;
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(WriteFile(locked, "secret"));
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    // Root opens files without read permission: the reading runs as an ordinary user.
    const bool ran = kvtest::RunAsNobody(
        [&] {
            EXPECT_TRUE(tool.crc32(locked, false, false).isNull());
            ASSERT_EQ(capture.Lines().size(), 1);
            EXPECT_EQ(
                capture.Lines()[0].text, "   -Error-Impossible d'ouvrir " + locked + " en lecture pour calcul CRC32");
        },
        { dir.path() });
    if (!ran)
        GTEST_SKIP() << "no unprivileged user to read as here";
}

TEST(ToolCRC, ProgressCancelAndThrottle)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data");
    const QByteArray bytes = RandomBytes(200000, 77);
    ASSERT_TRUE(WriteFile(path, bytes));
    C_KVToolCRC tool;
    C_ProgressRecorder recorder;
    tool.SetReceive(&recorder);
    EXPECT_EQ(tool.crc32(path, true, false), GzipCrc(bytes));
    const std::vector<uint64_t> done = { 65536, 131072, 196608, 200000 };
    ASSERT_EQ(recorder.m_progress.size(), done.size());
    for (size_t i = 0; i < done.size(); ++i) {
        EXPECT_EQ(recorder.m_progress[i].id, 10001u);
        EXPECT_EQ(recorder.m_progress[i].done, done[i]);
        EXPECT_EQ(recorder.m_progress[i].total, 200000u);
    }

    // Cancelled from inside the run, and every run after it until UnCancel.
    recorder.OnProgress = [&](const s_ToolProgress&) { tool.Cancel_old(0); };
    EXPECT_TRUE(tool.crc32(path, true, false).isNull());
    recorder.OnProgress = nullptr;
    EXPECT_TRUE(tool.crc32(path, false, false).isNull());
    tool.UnCancel();
    EXPECT_EQ(tool.crc32(path, false, false), GzipCrc(bytes));

    // 40 ms per chunk: four chunks.
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(tool.crc32(path, false, true), GzipCrc(bytes));
    EXPECT_GE(timer.elapsed(), 4 * 40 - 5);
}

TEST(ToolCRC, FileOverOneGibibyteInBoundedMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge");
    const qint64 size = kHugeFileBase + 65536 + 3;
    ASSERT_TRUE(MakeSparseFile(path, size));
    C_KVToolCRC tool;
    C_ProgressRecorder recorder;
    tool.SetReceive(&recorder);
    C_PeakMemory memory;
    const QString crc = tool.crc32(path, true, false);
    EXPECT_LT(memory.GrowthKiB(), kStreamingGrowthLimitKiB);
    EXPECT_EQ(crc, ZlibCrcOfSparse(size));
    ASSERT_FALSE(recorder.m_progress.empty());
    EXPECT_EQ(recorder.m_progress.back().done, uint64_t(size));
}
