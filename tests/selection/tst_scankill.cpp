// A backup run's walk of a tree of 100,000 files, killed at several points and resumed each time:
// every selected file is found, and past the resume point none is found twice.
#include "tests/selection/KVScanTestKit.h"

#include "core/ValueList.h"
#include "tests/support/KVTempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int kOuter = 10;
constexpr int kInner = 10;
constexpr int kFiles = 500;

// The folder part of a file's name, with its final "/".
QString FolderOf(const QString& name)
{
    return name.left(name.lastIndexOf('/') + 1);
}

class C_ResultsFile
{
public:
    explicit C_ResultsFile(const QString& path)
        : m_file(path)
    {
    }
    // The lines that arrived since the last call.
    QStringList Take()
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return {};
        m_pending += m_file.readAll();
        const int end = m_pending.lastIndexOf('\n');
        if (end < 0)
            return {};
        const QStringList lines = QFile::decodeName(m_pending.left(end)).split('\n');
        m_pending.remove(0, end + 1);
        return lines;
    }

private:
    QFile m_file;
    QByteArray m_pending;
};

TEST(ScanKill, AKilledWalkResumesWithoutLosingOrRepeatingFiles)
{
    // The resume file is replaced durably at every folder: in memory, the kills see the same files
    // without the waits of a loaded disk.
    C_KVTempHome home("/dev/shm");
    const QString tree = home.Sub("tree/");
    QSet<QString> expected;
    for (const char* part : { "a", "b" }) {
        for (int i = 0; i < kOuter; ++i) {
            for (int j = 0; j < kInner; ++j) {
                const QString folder = tree + QString("%1/d%2/e%3/").arg(part).arg(i).arg(j);
                ASSERT_TRUE(QDir().mkpath(folder));
                for (int k = 0; k < kFiles; ++k) {
                    const QString name = folder + QString("f%1.txt").arg(k, 3, 10, QChar('0'));
                    QFile file(name);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    expected.insert(name);
                }
            }
        }
    }
    kvscan::C_ScanStage stage;
    ASSERT_TRUE(stage.Start(false));
    const QString resultsPath = home.Sub("results.txt");
    C_ResultsFile results(resultsPath);

    // Killed once the whole count of results has reached each mark, then run to its end.
    const QList<int> marks = { 2000, 30000, 49000, 51500, 77000, 99000 };
    QHash<QString, int> found;
    int total = 0;
    QString lastSaved;
    bool resumed = false;
    for (int round = 0; round <= marks.size(); ++round) {
        SCOPED_TRACE(round);
        const bool last = round == marks.size();
        QProcess walker;
        walker.setProcessChannelMode(QProcess::ForwardedChannels);
        walker.start(KV_SCAN_WALKER, { tree, resultsPath });
        ASSERT_TRUE(walker.waitForStarted());
        QSet<QString> thisRun;
        QElapsedTimer clock;
        clock.start();
        auto take = [&] {
            for (const QString& name : results.Take()) {
                ++total;
                EXPECT_FALSE(thisRun.contains(name)) << "twice in one run: " << name.toStdString();
                thisRun.insert(name);
                if (found.contains(name) && resumed) {
                    // Only what lies in the folder being walked at the kill, or in the files of its
                    // parents (walked after their subfolders), may come again.
                    EXPECT_TRUE(name.startsWith(lastSaved) || lastSaved.startsWith(FolderOf(name)))
                        << name.toStdString() << " again, resume point " << lastSaved.toStdString();
                }
                ++found[name];
            }
        };
        while (walker.state() == QProcess::Running && (last || total < marks[round])) {
            take();
            if (clock.elapsed() > 240000)
                break;
            // Also notices the walker's end.
            walker.waitForFinished(2);
        }
        if (!last) {
            ::kill(static_cast<pid_t>(walker.processId()), SIGKILL);
        }
        if (walker.state() != QProcess::NotRunning) {
            ASSERT_TRUE(walker.waitForFinished(60000));
        }
        take();
        if (last) {
            ASSERT_EQ(walker.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(walker.exitCode(), 0);
            break;
        }
        ASSERT_EQ(walker.exitStatus(), QProcess::CrashExit) << "the walker ended before its kill";
        ValueList saved(stage.RecoveryFile());
        ASSERT_TRUE(saved.Load(true));
        // No resume point: the walk had reached its end before the kill came (a loaded machine reads
        // the results late), and the next walk starts over.
        resumed = saved.Exists("100000");
        lastSaved = resumed ? saved["100000"] : QString();
        if (!resumed) {
            EXPECT_EQ(found.size(), expected.size()) << "no resume point before the walk's end";
        }
    }
    QSet<QString> seen;
    for (auto it = found.constBegin(); it != found.constEnd(); ++it)
        seen.insert(it.key());
    EXPECT_EQ(seen.size(), expected.size());
    EXPECT_TRUE(seen == expected);
    RecordProperty("results", total);
}

} // namespace
