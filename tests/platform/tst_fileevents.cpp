// The inotify file-event device over a temporary tree: whole records of the requested types only,
// and the files of a folder moved in already filled.
#include "platform/C_KVInotifyEvents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// The type and first path of each record of the reads that come within a short time.
QList<QPair<int32_t, QByteArray>> Records(I_KVFileEventDevice& device)
{
    QList<QPair<int32_t, QByteArray>> records;
    QByteArray buffer(131072, '\0');
    int64_t got;
    while ((got = device.Read(buffer.data(), buffer.size(), 500)) > 0) {
        for (int64_t at = 0; at + 8 <= got;) {
            int32_t type;
            std::memcpy(&type, buffer.constData() + at, 4);
            at += 8;
            QByteArray path;
            for (;;) {
                uint16_t arg;
                std::memcpy(&arg, buffer.constData() + at, 2);
                if (arg == KVFSE_ARG_DONE) {
                    at += 2;
                    break;
                }
                uint16_t length;
                std::memcpy(&length, buffer.constData() + at + 2, 2);
                if (path.isEmpty())
                    path = QByteArray(buffer.constData() + at + 4, length - 1);
                at += 4 + length;
            }
            records.append({ type, path });
        }
    }
    return records;
}

TEST(InotifyEvents, OnlyRequestedTypesComeAndAFilledFolderReportsItsFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/home");
    const QString outside = dir.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/deep")));
    ASSERT_TRUE(QFile(outside + QStringLiteral("/deep/f")).open(QIODevice::WriteOnly));

    C_KVInotifyEvents device(root);
    ASSERT_TRUE(device.Open());
    const int8_t onlyCreations[] = { KVFSE_REPORT, KVFSE_IGNORE, KVFSE_IGNORE, KVFSE_IGNORE, KVFSE_IGNORE, KVFSE_IGNORE,
        KVFSE_IGNORE, KVFSE_REPORT, KVFSE_IGNORE };
    s_KVFileEventClone request;
    request.eventList = onlyCreations;
    request.numEvents = 9;
    request.eventQueueDepth = 1024;
    ASSERT_TRUE(device.Clone(request));

    ASSERT_TRUE(QDir().rename(outside, root + QStringLiteral("/in")));
    // Written, closed and deleted: only its creation was asked for.
    const QString other = root + QStringLiteral("/g");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("g");
    }
    ASSERT_TRUE(QFile::remove(other));
    const QByteArray in = QFile::encodeName(root + QStringLiteral("/in"));
    EXPECT_EQ(Records(device),
        (QList<QPair<int32_t, QByteArray>> { { KVFSE_CREATE_DIR, in }, { KVFSE_CREATE_DIR, in + "/deep" },
            { KVFSE_CREATE_FILE, in + "/deep/f" }, { KVFSE_CREATE_FILE, QFile::encodeName(other) } }));
}

} // namespace
