/*
 * Checks a log file writer: which levels and tags it accepts, how it scrambles text, and how it
 * appends to its file and trims it. The filter and scrambling tests look only at return values.
 * The write tests pass lines to Report and compare the bytes on disk, undoing the scrambling where
 * it is on. Level, mask, size limit and scrambling are fixed in the constructor, while excluded
 * tags are set afterwards.
 */
#include "core/C_KVReportFile.h"
#include "tests/core/KVCentreTestKit.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

using namespace kvcentre;

namespace {

unsigned ModeOf(const QString& path)
{
    struct stat info;
    // A file that can't be examined gives 0, so a missing file fails a comparison with 0600.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

struct FilterCase {
    e_KVReportType maxLevel;
    bool noErrors;
    e_KVReportType level;
    bool reports;
};

TEST(ReportFileTest, LevelFilterTakesItsLevelsAndRefusesErrorsWhenAsked)
{
    // A limit of KVREPORT_PRIMARY takes primary lines but neither full errors nor secondary ones.
    // With noErrors set, both error levels are refused even under KVREPORT_FULL, and the other
    // levels pass as before.
    const FilterCase cases[] = {
        { KVREPORT_FULL, false, KVREPORT_ERROR, true },
        { KVREPORT_FULL, false, KVREPORT_FULL, true },
        { KVREPORT_PRIMARY, false, KVREPORT_PRIMARY, true },
        { KVREPORT_PRIMARY, false, KVREPORT_FULL_ERROR, false },
        { KVREPORT_PRIMARY, false, KVREPORT_SECONDARY, false },
        { KVREPORT_FULL, true, KVREPORT_ERROR, false },
        { KVREPORT_FULL, true, KVREPORT_FULL_ERROR, false },
        { KVREPORT_FULL, true, KVREPORT_PRIMARY, true },
        { KVREPORT_FULL, true, KVREPORT_SECONDARY, true },
    };
    for (const FilterCase& c : cases) {
        // The folder need not exist, since the filter is asked without a line being written.
        C_KVReportFile file("/nonexistent/x.log", c.maxLevel, c.noErrors, 0, 100, false);
        EXPECT_EQ(file.IsReporting(c.level), c.reports)
            << "max " << c.maxLevel << " noErrors " << c.noErrors << " level " << c.level;
    }
}

TEST(ReportFileTest, TagFilterTakesItsBitsOrEverythingNotExcluded)
{
    // A mask takes a tag that shares at least one bit with it: 32 takes 33 but not 64. A zero mask
    // takes everything except tags sharing a bit with the excluded ones, so excluding 64 also
    // refuses 65. In the last row the mask matches an excluded tag and the tag still reports:
    // exclusion counts only without a mask.
    struct {
        unsigned long mask;
        unsigned long excluded;
        unsigned long tag;
        bool reports;
    } const cases[] = {
        { 32, 0, 32, true },
        { 32, 0, 32 | 1, true },
        { 32, 0, 64, false },
        { 0, 0, 64, true },
        { 0, 0, 33554432, true },
        { 0, 64, 64, false },
        { 0, 64, 64 | 1, false },
        { 0, 64, 1, true },
        { 128, 128, 128, true },
    };
    for (const auto& c : cases) {
        C_KVReportFile file("/nonexistent/x.log", KVREPORT_FULL, false, c.mask, 100, false);
        file.ExcludeATag(c.excluded);
        EXPECT_EQ(file.IsTagReporting(c.tag), c.reports) << c.mask << " " << c.excluded << " " << c.tag;
    }
}

TEST(ReportFileTest, ScramblingKeepsTheLengthNeverWritesZeroAndReadsBack)
{
    QSet<unsigned char> outputs;
    // Stops at 0xFE because 0xFF never occurs in UTF-8.
    for (int b = 0; b < 0xFF; ++b) {
        const unsigned char out = C_KVReportFile::ScrambleByte(static_cast<unsigned char>(b));
        EXPECT_NE(out, 0) << b;
        outputs.insert(out);
    }
    EXPECT_EQ(outputs.size(), 0xFF) << "every byte of UTF-8 text scrambles to its own value";
    // The 255 inputs above already use every value from 1 to 255, so 0xFF has to share its result
    // with another byte; all that is asked of it is not to give zero.
    EXPECT_NE(C_KVReportFile::ScrambleByte(0xFF), 0);

    const QString line = QString::fromUtf8("0#>1#>2024-01-02 03:04:05#>Journal été ĳ 日本 jjj\r\n");
    const QByteArray scrambled = C_KVReportFile::toCrypt(line);
    // Lengths are compared in UTF-8 bytes, not characters, as the accented and Japanese text takes
    // several bytes a character.
    EXPECT_EQ(scrambled.size(), line.toUtf8().size());
    EXPECT_FALSE(scrambled.contains('\0'));
    EXPECT_NE(scrambled, line.toUtf8());
    EXPECT_EQ(Unscramble(scrambled), line);
}

class ReportFileWriteTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }
    QTemporaryDir m_dir;
};

TEST_F(ReportFileWriteTest, AppendsEachLineAndRecreatesAMissingFileOwnerOnly)
{
    // The limit of 1 << 20 is 1048576 bytes, far more than these lines, so no trimming interferes.
    C_KVReportFile plain(Path("plain.log"), KVREPORT_FULL, false, 0, 1 << 20, false);
    plain.Report("first\r\n");
    plain.Report("second\r\n");
    EXPECT_EQ(ReadFile(Path("plain.log")), QByteArray("first\r\nsecond\r\n"));
    EXPECT_EQ(ModeOf(Path("plain.log")), 0600u);

    // Closed between lines: a file moved away while the client runs comes back with the next line.
    ASSERT_TRUE(QFile::remove(Path("plain.log")));
    plain.Report("third\r\n");
    EXPECT_EQ(ReadFile(Path("plain.log")), QByteArray("third\r\n"));

    C_KVReportFile scrambled(Path("scrambled.log"), KVREPORT_FULL, false, 0, 1 << 20, true);
    scrambled.Report("hello\r\n");
    const QByteArray bytes = ReadFile(Path("scrambled.log"));
    EXPECT_NE(bytes, QByteArray("hello\r\n"));
    EXPECT_EQ(Unscramble(bytes), QString("hello\r\n"));
}

TEST_F(ReportFileWriteTest, AFileAtItsLimitStaysAndTheNextLineKeepsTheNewestThreeQuarters)
{
    // A small log, and one whose newest part takes several reads to copy.
    for (const int lines : { 10, 30000 }) {
        SCOPED_TRACE(lines);
        const QString path = Path(QString("cut%1.log").arg(lines));
        QByteArray all;
        for (int i = 0; i < lines; ++i)
            all += QByteArray::number(i % 10) + "abcdefgh\n";
        const unsigned long long limit = static_cast<unsigned long long>(all.size());
        C_KVReportFile file(path, KVREPORT_FULL, false, 0, limit, false);
        for (int i = 0; i < lines; ++i)
            file.Report(QString::fromLatin1(all.mid(i * 10, 10)));
        EXPECT_EQ(ReadFile(path), all) << "exactly the limit is not cut";

        // Goes over the limit. In the small case 110 bytes are cut to 75, three quarters of the
        // limit and not of the file. They are the last 75, new line included, so the kept part
        // begins at byte 35, inside the fourth line.
        file.Report("Xabcdefgh\n");
        all += "Xabcdefgh\n";
        const QByteArray after = ReadFile(path);
        EXPECT_EQ(after.size(), qsizetype(limit * 3 / 4));
        // Compared as a plain condition, so a failure does not print the whole 225000 bytes of the
        // large case.
        EXPECT_TRUE(after == all.right(qsizetype(limit * 3 / 4)));
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_FALSE(QFileInfo::exists(path + "0")) << "no archive without the option";
    }
}

TEST_F(ReportFileWriteTest, LinesOfManyThreadsNeverInterleave)
{
    // The 1600 lines of 210 bytes come to 336000, well under the limit of 1 << 24, so no line is
    // lost to trimming.
    C_KVReportFile file(Path("threads.log"), KVREPORT_FULL, false, 0, 1 << 24, false);
    const int threads = 8;
    const int lines = 200;
    std::vector<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers.push_back(QThread::create([&file, t] {
            const QString line = QString("thread%1-").arg(t) + QString(200, QChar('a' + t)) + "\r\n";
            for (int i = 0; i < lines; ++i)
                file.Report(line);
        }));
        workers.back()->start();
    }
    for (QThread* worker : workers) {
        worker->wait();
        delete worker;
    }
    const QList<QByteArray> written = ReadFile(Path("threads.log")).split('\n');
    // The text ends with a line feed, so splitting gives one empty piece after the last line. The
    // ASSERT also guards the indexing below.
    ASSERT_EQ(written.size(), threads * lines + 1);
    for (int i = 0; i < threads * lines; ++i) {
        const QByteArray& line = written.at(i);
        ASSERT_TRUE(line.startsWith("thread")) << line.constData();
        // Character 6 is the thread's digit, which tells the letter that must fill the line:
        // "thread3-" goes with 200 times 'd'. A letter from another thread would break the match.
        const char fill = static_cast<char>('a' + (line.at(6) - '0'));
        EXPECT_EQ(line, line.left(8) + QByteArray(200, fill) + "\r") << i;
    }
}

} // namespace
