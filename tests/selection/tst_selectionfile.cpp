// The selection file: its bytes, its round trip, what an unreadable or cut file leaves behind, and
// that no truncated or random file makes the reader fail in any other way than by saying so.
#include "tests/data/KVQStringPrint.h"
#include "tests/selection/KVSelectionTestKit.h"

#include "data/C_KVFiltreExcludeExtension.h"
#include "data/C_KVFiltreExtension.h"
#include "data/C_KVFiltreSize.h"
#include "data/KVDataTypes.h"
#include "foundation/KVFileUtils.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVTempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <random>

namespace {
// Checks how a selection is written to its file and read back. A successful read gives the lists
// and filters back and leaves LoadFailed unset; a failed one empties the selection and marks it,
// and a marked selection refuses to be written until it is edited or read well. A missing file is
// neither case: the call succeeds and changes nothing. The damaged inputs go from hand-made lines
// through cuts at every length to seeded random mixtures.
constexpr auto IN = KVSELECTION_INCLUDE;
constexpr auto EX = KVSELECTION_EXCLUDE;
constexpr auto CAN = KVSELECTION_CAN_INCLUDE;
// The fourth byte is the version: the same header with 1 in that place is refused below.
const QByteArray kHeader("KV\x01\x02", 4);

// A file that can't be opened gives the same empty array as an empty file.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    // Tests write the same path again and again; truncating keeps the tail of a longer earlier
    // content out of a shorter one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Records read back are different objects, so lists are compared by their serialized texts, order
// included.
QStringList Texts(const QList<I_KVDataInfo*>& records)
{
    QStringList texts;
    for (const I_KVDataInfo* record : records)
        texts << record->Serialize();
    return texts;
}

// Looks at the three record lists only; filters left in the selection would not be noticed.
bool IsEmpty(C_KVDataInfoSelection& selection)
{
    return selection.GetIncludeList().isEmpty() && selection.GetExcludeList().isEmpty()
        && selection.GetCanIncludeList().isEmpty();
}

// Holds one selection that uses all three lists and two filters, with its expected file content.
// The target folder isn't created here, so the first write has to make it.
class SelectionFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataTypes();
        KVTestFill(m_full,
            { { IN, "/Users/a/Documents/" }, { IN, "/Users/a/notes.txt" }, { EX, "/Users/a/Documents/Old/" },
                { CAN, "/Volumes/Disk/" } });
        C_KVFiltreExcludeExtension whitelist;
        whitelist.AddExtension(QStringList { "doc", "pdf" });
        whitelist.DoNotApplyOnThisVault(101200);
        C_KVFiltreSize size;
        size.SetSize(1, 1000);
        // Both filters are locals that die when SetUp returns while the tests go on using m_full,
        // so AddFilter must not hold on to these pointers.
        m_full.AddFilter(&whitelist);
        m_full.AddFilter(&size);
        m_path = m_home.Sub("Selection/Manual/select4");
    }

    // Builds the expected content without ToFiles, so a mistake in the writer can't hide in the
    // expectation. Included records come first, then excluded, then can-include ones, each list in
    // the order of filling, and the filters last.
    QByteArray FullBytes()
    {
        QByteArray bytes = kHeader;
        for (const char* name : { "/Users/a/Documents/", "/Users/a/notes.txt" })
            bytes += "+" + KVTestRecord(name)->Serialize().toUtf8() + "\n";
        bytes += "-" + KVTestRecord("/Users/a/Documents/Old/")->Serialize().toUtf8() + "\n";
        bytes += "*" + KVTestRecord("/Volumes/Disk/")->Serialize().toUtf8() + "\n";
        // In the first filter line, 2 counts the extensions doc and pdf, and 1 counts the vaults,
        // here 101200. The second ends in the two bounds given to SetSize.
        return bytes + "-FILTER-\ntype=53|0|2|doc|pdf|1|101200\ntype=52|16384|1|1000\n";
    }

    C_KVTempHome m_home;
    C_KVDataInfoSelection m_full;
    QString m_path;
};
} // namespace

TEST_F(SelectionFile, WrittenByteForByteAndReadBackTheSame)
{
    ASSERT_TRUE(m_full.ToFiles(m_path)) << "the folder is made on the way";
    const QByteArray written = ReadBytes(m_path);
    EXPECT_EQ(written, FullBytes());

    C_KVDataInfoSelection back;
    ASSERT_TRUE(back.FromFiles(m_path));
    EXPECT_FALSE(back.LoadFailed());
    EXPECT_EQ(Texts(back.GetIncludeList()), Texts(m_full.GetIncludeList()));
    EXPECT_EQ(Texts(back.GetExcludeList()), Texts(m_full.GetExcludeList()));
    EXPECT_EQ(Texts(back.GetCanIncludeList()), Texts(m_full.GetCanIncludeList()));
    const QString again = m_home.Sub("again");
    // The list comparisons above don't touch the filters; writing the reread selection again and
    // comparing bytes covers them.
    ASSERT_TRUE(back.ToFiles(again));
    EXPECT_EQ(ReadBytes(again), written) << "the filters come back in order too";

    // Replacing leaves nothing beside the file.
    C_KVDataInfoSelection empty;
    // This selection is empty but was never marked by a failed read, so it may replace the longer
    // file.
    ASSERT_TRUE(empty.ToFiles(m_path));
    EXPECT_EQ(ReadBytes(m_path), kHeader + "-FILTER-\n");
    // Hidden files are listed too, so a leftover under a dotted name would show up.
    EXPECT_EQ(QDir(m_home.Sub("Selection/Manual")).entryList(QDir::Files | QDir::Hidden), QStringList { "select4" });
}

TEST_F(SelectionFile, LinesThatDoNotBelongAreSkipped)
{
    const QString file = KVTestRecord("/k/f")->Serialize();
    const QString folder = KVTestRecord("/k/")->Serialize();
    QByteArray bytes = kHeader;
    bytes += "+" + file.toUtf8() + "\n";
    bytes += "+" + file.toUtf8() + "\n"; // duplicates stay
    bytes += "\n"; // no prefix
    bytes += "folder without prefix\n";
    bytes += "+type=999|nothing\n"; // does not rebuild
    bytes += "-type=50|16384|0|0|0\n"; // a filter among the records
    bytes += "*" + folder.toUtf8() + "\r\n"; // a carriage return is dropped
    bytes += "-FILTER-\n";
    bytes += "+type=50|16384|0|0|0\n"; // a prefix in the filter section
    bytes += folder.toUtf8() + "\n"; // a record among the filters
    bytes += "type=50|16384|0|1|jpg|0\n";
    WriteBytes(m_path, bytes);

    C_KVReportCapture log;
    C_KVDataInfoSelection selection;
    ASSERT_TRUE(selection.FromFiles(m_path));
    // Skipped lines don't make the load fail; the good lines around them are kept.
    EXPECT_FALSE(selection.LoadFailed());
    EXPECT_EQ(Texts(selection.GetIncludeList()), (QStringList { file, file }));
    // The only line with a minus prefix held a filter, so nothing may arrive here.
    EXPECT_TRUE(selection.GetExcludeList().isEmpty());
    EXPECT_EQ(Texts(selection.GetCanIncludeList()), QStringList { folder });
    EXPECT_TRUE(
        log.Contains("C_KVDataInfoSelection::FromFiles() no prefixe +-* before datainfo : folder without prefix"));
    EXPECT_TRUE(log.Contains("not a datainfo"));
    EXPECT_TRUE(log.Contains("not a filter"));

    const QString copy = m_home.Sub("copy");
    ASSERT_TRUE(selection.ToFiles(copy));
    // The file written out shows which filters were kept: only the jpg one. The other two had a
    // record prefix, one before the filter line and one after it.
    EXPECT_TRUE(ReadBytes(copy).endsWith("-FILTER-\ntype=50|16384|0|1|jpg|0\n"));
}

TEST_F(SelectionFile, UnreadableFilesLeaveAnEmptySelectionMarkedAsNotLoaded)
{
    const QByteArray full = FullBytes();
    const int filterLine = full.indexOf("-FILTER-");
    // The cuts are exact: taking 5 bytes off the end removes "1000" and its newline, so the last
    // line stops after "1|", and filterLine + 4 leaves just "-FIL".
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        { "no header", full.mid(4) },
        { "version 1", QByteArray("KV\x01\x01", 4) + full.mid(4) },
        { "header cut", full.left(3) },
        { "empty file", QByteArray() },
        { "cut inside a line", full.left(full.size() - 5) },
        { "cut before the filter line", full.left(filterLine) },
        { "cut inside the filter line", full.left(filterLine + 4) },
    };
    for (const auto& c : cases) {
        WriteBytes(m_path, c.bytes);
        C_KVDataInfoSelection selection;
        // Filled beforehand, so that the emptiness checked below must come from the failed read.
        KVTestFill(selection, { { IN, "/was/here" } });
        EXPECT_FALSE(selection.FromFiles(m_path)) << c.what;
        EXPECT_TRUE(IsEmpty(selection)) << c.what;
        EXPECT_TRUE(selection.LoadFailed()) << c.what;

        // Its emptiness is no choice: it is not written over the file it could not read.
        C_KVReportCapture log;
        EXPECT_FALSE(selection.ToFiles(m_path)) << c.what;
        EXPECT_EQ(ReadBytes(m_path), c.bytes) << c.what;
        EXPECT_TRUE(log.Contains("load failed")) << c.what;
    }

    // An edit makes it the user's choice again; a good read clears the mark as well.
    C_KVDataInfoSelection edited;
    // The path still holds the last case of the loop, the one cut inside the filter line, so this
    // read fails.
    EXPECT_FALSE(edited.FromFiles(m_path));
    KVTestFill(edited, { { IN, "/new/" } });
    EXPECT_FALSE(edited.LoadFailed());
    EXPECT_TRUE(edited.ToFiles(m_path));
    C_KVDataInfoSelection reread;
    WriteBytes(m_path, "junk");
    EXPECT_FALSE(reread.FromFiles(m_path));
    WriteBytes(m_path, full);
    EXPECT_TRUE(reread.FromFiles(m_path));
    EXPECT_FALSE(reread.LoadFailed());
}

TEST_F(SelectionFile, AMissingFileChangesNothing)
{
    // Unlike an unreadable file, a missing one counts as success and the records held before stay.
    EXPECT_TRUE(m_full.FromFiles(m_home.Sub("none")));
    EXPECT_FALSE(m_full.LoadFailed());
    EXPECT_EQ(m_full.GetIncludeList().size(), 2);
}

TEST_F(SelectionFile, FileNamesInErrorLinesAreShortened)
{
    const QString sixty = QString(50, 'a') + "0123456789";
    // Names of up to 53 characters stay whole; from longer ones the first 50 are replaced by three
    // dots. With 60 characters the last 10 remain, with 54 the last 4.
    EXPECT_EQ(C_KVDataInfoSelection::ShownName(sixty), "...0123456789");
    EXPECT_EQ(C_KVDataInfoSelection::ShownName(QString(53, 'b')), QString(53, 'b'));
    EXPECT_EQ(C_KVDataInfoSelection::ShownName(QString(50, 'c') + "xyz" + "w"), "...xyzw");

    // A folder in the file's place cannot be written over.
    const QString taken = m_home.Sub("taken");
    ASSERT_TRUE(QDir().mkpath(taken));
    C_KVReportCapture log;
    EXPECT_FALSE(m_full.ToFiles(taken));
    EXPECT_TRUE(
        log.Contains("C_KVDataInfoSelection::ToFiles() > cannot open file " + C_KVDataInfoSelection::ShownName(taken)));
    EXPECT_TRUE(DirExists(taken));
    // A failed write leaves the selection in memory as it was.
    EXPECT_EQ(m_full.GetIncludeList().size(), 2);
}

TEST_F(SelectionFile, TruncatedAndRandomFilesNeverTakeAPartForTheWhole)
{
    const QByteArray full = FullBytes();
    C_KVReportCapture quiet;
    // The upper bound is included, so the last turn reads the uncut file.
    for (int length = 0; length <= full.size(); ++length) {
        WriteBytes(m_path, full.left(length));
        C_KVDataInfoSelection selection;
        const bool read = selection.FromFiles(m_path);
        // The mark and the return value must agree at every length, whichever way the read went.
        EXPECT_EQ(selection.LoadFailed(), !read) << length;
        if (read) {
            // Only the filter lines may be cut without a trace.
            EXPECT_EQ(Texts(selection.GetIncludeList()), Texts(m_full.GetIncludeList())) << length;
            EXPECT_EQ(Texts(selection.GetExcludeList()), Texts(m_full.GetExcludeList())) << length;
            EXPECT_EQ(Texts(selection.GetCanIncludeList()), Texts(m_full.GetCanIncludeList())) << length;
        } else {
            EXPECT_TRUE(IsEmpty(selection)) << length;
        }
    }

    // Random files built from the pieces a selection file is made of, and plain noise.
    const QList<QByteArray> pieces = full.mid(4).split('\n');
    // The fixed seed gives the same sequence on every run, so the round number in a failure
    // message is enough to repeat it.
    std::mt19937 random(20240611);
    int readRounds = 0;
    const int rounds = 400;
    for (int round = 0; round < rounds; ++round) {
        // On average one round in four goes without the header.
        QByteArray bytes = random() % 4 ? kHeader : QByteArray();
        const int lines = static_cast<int>(random() % 12);
        for (int i = 0; i < lines; ++i) {
            QByteArray line = pieces.at(static_cast<int>(random() % pieces.size()));
            switch (random() % 5) {
            case 0:
                // The + 1 lets the cut keep the whole line and also avoids a modulo by zero when
                // the piece is empty.
                line = line.left(static_cast<int>(random() % (line.size() + 1)));
                break;
            case 1:
                // Up to eight bytes are overwritten, possibly the same one twice. Empty lines are
                // passed over because the modulo by their size would be zero; the split gives one
                // after the final newline.
                for (int k = 0; k < 8 && !line.isEmpty(); ++k)
                    line[static_cast<int>(random() % line.size())] = static_cast<char>(random());
                break;
            case 2:
                line = "+" + line;
                break;
            default:
                break;
            }
            bytes += line;
            // About one line in eight gets no newline and runs into the next, or leaves the file
            // ending inside a line.
            if (random() % 8)
                bytes += '\n';
        }
        WriteBytes(m_path, bytes);
        C_KVDataInfoSelection selection;
        const bool read = selection.FromFiles(m_path);
        EXPECT_EQ(selection.LoadFailed(), !read) << round;
        if (!read) {
            EXPECT_TRUE(IsEmpty(selection)) << round;
            // A selection that failed to load refuses to be written, so the round trip below is
            // only for those that were read.
            continue;
        }
        ++readRounds;
        // Whatever was read goes out and comes back whole (a damaged record text may come back in
        // the record's own form).
        const QString copy = m_home.Sub("copy");
        ASSERT_TRUE(selection.ToFiles(copy)) << round;
        C_KVDataInfoSelection back;
        // What the writer produces must always be readable, even when its records came from
        // damaged input.
        ASSERT_TRUE(back.FromFiles(copy)) << round;
        EXPECT_EQ(back.GetIncludeList().size(), selection.GetIncludeList().size()) << round;
        EXPECT_EQ(back.GetExcludeList().size(), selection.GetExcludeList().size()) << round;
        EXPECT_EQ(back.GetCanIncludeList().size(), selection.GetCanIncludeList().size()) << round;
    }
    // The pieces make both kinds of file.
    EXPECT_GT(readRounds, rounds / 10);
    // With 400 rounds, between 41 and 359 must be readable; outside that range one of the two
    // branches would hardly be tested.
    EXPECT_LT(readRounds, rounds - rounds / 10);
}
