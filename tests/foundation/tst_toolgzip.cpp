// gzip and gunzip: files readable by the system's gzip both ways, error texts, progress, cancel
// and failed writes that leave no partial output.
#include "foundation/C_KVToolGzip.h"
#include "foundation/C_KVToolUnGzip.h"
#include "tests/foundation/ToolTestKit.h"
#include "tests/support/KVFileSizeLimit.h"
#include "tests/support/KVReportCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Builds the same bytes for the same seed and size, so a failing case can be repeated. Drawing
// from only seven words makes the data highly repetitive, unlike RandomBytes, which the level
// check on the compressed size relies on.
QByteArray TextLike(int size, quint32 seed)
{
    // The 7 given to bounded() below must match the number of entries here, as it yields indexes 0
    // to 6.
    static const char* const kWords[] = { "backup ", "fichier ", "upload ", "restore\n", "KV ", "log ", "2026-12-15 " };
    QRandomGenerator generator(seed);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += kWords[generator.bounded(7)];
    // The last word usually runs past the end. Cutting it gives exactly the size asked for, which
    // callers also use as the expected length.
    bytes.truncate(size);
    return bytes;
}

// The framework makes a new fixture for each test, so every test starts with an empty folder and
// tools that carry no receiver or cancel from an earlier test. Members are destroyed in reverse
// order: the tools go first and the folder last.
class ToolGzip : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Counts whatever ordinary files lie in the folder, so a partial output left under an
    // unexpected name is noticed too, which a check for one known name would miss.
    int FileCount() const { return QDir(m_dir.path()).entryList(QDir::Files).size(); }

    QTemporaryDir m_dir;
    C_ToolTestCentre m_centre;
    C_KVToolGzip m_gzip;
    C_KVToolUnGzip m_ungzip;
};

} // namespace

TEST_F(ToolGzip, SystemGunzipReadsWhatWasCompressed)
{
    // The sizes sit around the 32768-byte chunk that the progress test shows: nothing, one byte,
    // exactly one chunk, and three chunks with 1696 bytes over. The text case must stay last,
    // because the size check after the loop measures the plain.gz left by the final round.
    const QByteArray cases[]
        = { QByteArray(), QByteArray("x"), RandomBytes(32768, 1), RandomBytes(100000, 2), TextLike(300000, 3) };
    for (const QByteArray& plain : cases) {
        SCOPED_TRACE(plain.size());
        ASSERT_TRUE(WriteFile(Path("plain"), plain));
        ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), false, false));
        // With -c the system tool writes to its standard output and keeps plain.gz, which is still
        // needed after the loop.
        const s_RunResult gunzip = RunTool("gunzip", { "-c", Path("plain.gz") });
        ASSERT_EQ(gunzip.exitCode, 0) << gunzip.err.constData();
        EXPECT_EQ(gunzip.out, plain);
    }
    // Level 9: text-like data shrinks a lot.
    EXPECT_LT(QFileInfo(Path("plain.gz")).size(), 300000 / 4);
}

TEST_F(ToolGzip, ExistingDestinationIsReplacedNotAppendedTo)
{
    ASSERT_TRUE(WriteFile(Path("plain"), "short"));
    // The old content is far longer than the new output and is not gzip data, so appending to it
    // would make the result unreadable.
    ASSERT_TRUE(WriteFile(Path("plain.gz"), RandomBytes(50000, 4)));
    ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), false, false));
    EXPECT_EQ(RunTool("gunzip", { "-c", Path("plain.gz") }).out, QByteArray("short"));
    // The same for the other direction: the whole of "out" is compared, so either an append or a
    // leftover tail of the 50000 old bytes would show. The 5 passed below is the length of
    // "short".
    ASSERT_TRUE(WriteFile(Path("out"), RandomBytes(50000, 5)));
    ASSERT_TRUE(m_ungzip.ungzip(Path("plain.gz"), Path("out"), 5, false));
    EXPECT_EQ(ReadFile(Path("out")), QByteArray("short"));
}

TEST_F(ToolGzip, GunzipsWhatTheSystemGzipMade)
{
    const QByteArray first = TextLike(150000, 6);
    const QByteArray second = RandomBytes(40000, 7);
    const QByteArray fast = RunTool("gzip", { "-1", "-c" }, first).out;
    const QByteArray best = RunTool("gzip", { "-9", "-c" }, second).out;
    // Without the system tool's output the cases below would run on empty input and test something
    // else, so the test stops here.
    ASSERT_FALSE(fast.isEmpty());
    ASSERT_FALSE(best.isEmpty());
    const struct {
        QByteArray compressed;
        QByteArray plain;
    } cases[] = { { fast, first }, { best, second }, { fast + best, first + second } };
    // The last case joins two gzip members in one file, which must expand to both texts in a row,
    // 150000 + 40000 = 190000 bytes. Every round writes to the same "out", so each one also
    // replaces the result before it.
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(Path("in.gz"), c.compressed));
        ASSERT_TRUE(m_ungzip.ungzip(Path("in.gz"), Path("out"), uint64_t(c.plain.size()), false));
        EXPECT_EQ(ReadFile(Path("out")), c.plain);
    }
    // Not gzip data: copied as it is.
    ASSERT_TRUE(WriteFile(Path("plain.txt"), "not compressed at all"));
    // The expected size of 0 does not make the call fail, nor does it limit what is copied.
    ASSERT_TRUE(m_ungzip.ungzip(Path("plain.txt"), Path("out"), 0, false));
    EXPECT_EQ(ReadFile(Path("out")), QByteArray("not compressed at all"));
}

TEST_F(ToolGzip, TruncatedStreamFailsAndLeavesNoDestination)
{
    // Random bytes hardly shrink, so half of the compressed stream is still about 50000 bytes: the
    // cut falls deep in the data and not in the header.
    const QByteArray compressed = RunTool("gzip", { "-9", "-c" }, RandomBytes(100000, 8)).out;
    ASSERT_TRUE(WriteFile(Path("cut.gz"), compressed.left(compressed.size() / 2)));
    C_KVReportCapture capture;
    EXPECT_FALSE(m_ungzip.ungzip(Path("cut.gz"), Path("out"), 100000, false));
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
    // One failure gives one report. The size is asserted before the first line is read, and only
    // the start of the text is compared.
    ASSERT_EQ(capture.Lines().size(), 1);
    EXPECT_TRUE(capture.Lines()[0].text.startsWith("   -Error-C_KVToolUnGzip::ungzip() > Impossible de lire "));
}

TEST_F(ToolGzip, ErrorTexts)
{
    ASSERT_TRUE(WriteFile(Path("plain"), "data"));
    ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), false, false));
    const QString missing = Path("missing");
    // The folder is never created, so opening the destination fails although the source is fine.
    const QString noFolder = Path("nofolder/out");
    // Each row holds a call and the one report it must give. A missing source is reported
    // differently by the two tools: gzip uses the error level with tag 2048, ungzip the primary
    // level with tag 1 and no "-Error-" prefix.
    const struct {
        // The call is stored and not run while the table is built, so that it happens in the loop
        // under a capture of its own. The lambdas hold references to the paths above, which
        // outlive the table.
        std::function<bool()> run;
        QString text;
        e_KVReportType level;
        unsigned long tag;
    } cases[] = {
        { [&] { return m_gzip.gzip(missing, Path("out"), false, false); },
            "   -Error-gzip - Impossible d'ouvrir " + missing, KVREPORT_ERROR, 2048 },
        { [&] { return m_gzip.gzip(Path("plain"), noFolder, false, false); },
            "   -Error-gzip - Impossible d'ouvrir " + noFolder, KVREPORT_ERROR, 2048 },
        { [&] { return m_ungzip.ungzip(missing, Path("out"), 0, false); },
            "C_KVToolUnGzip::ungzip() > Impossible d'ouvrir " + missing, KVREPORT_PRIMARY, 1 },
        { [&] { return m_ungzip.ungzip(Path("plain.gz"), noFolder, 0, false); },
            "   -Error-C_KVToolUnGzip::ungzip() > Impossible d'ouvrir " + noFolder, KVREPORT_ERROR, 2048 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        C_KVReportCapture capture;
        EXPECT_FALSE(c.run());
        ASSERT_EQ(capture.Lines().size(), 1);
        EXPECT_EQ(capture.Lines()[0].text, c.text);
        EXPECT_EQ(capture.Lines()[0].level, c.level);
        EXPECT_EQ(capture.Lines()[0].tag, c.tag);
        // The rows with a missing source name "out" as destination, so this shows that a source
        // that cannot be opened creates nothing.
        EXPECT_FALSE(QFileInfo::exists(Path("out")));
    }
}

TEST_F(ToolGzip, ProgressOfBothDirections)
{
    C_ProgressRecorder recorder;
    m_gzip.SetReceive(&recorder);
    // Both tools report to one recorder; the id tells them apart, 10004 for gzip and 10005 for
    // ungzip.
    m_ungzip.SetReceive(&recorder);
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(100000, 9)));
    ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), false, false));
    // With the third argument false gzip reports nothing, so the list still starts empty for the
    // run below.
    EXPECT_TRUE(recorder.m_progress.empty());
    ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), true, false));
    // Every read reports, the final empty one too, even against an expected size of 0.
    ASSERT_TRUE(m_ungzip.ungzip(Path("plain.gz"), Path("out"), 0, false));

    // The done value adds up: 100000 bytes are three chunks of 32768, ending at 98304, and a last
    // one of 1696. The total is the source's size for gzip but the caller's expected size for
    // ungzip, here 0.
    const std::vector<s_ToolProgress> expected = {
        { 10004, 32768, 100000 },
        { 10004, 65536, 100000 },
        { 10004, 98304, 100000 },
        { 10004, 100000, 100000 },
        { 10005, 32768, 0 },
        { 10005, 65536, 0 },
        { 10005, 98304, 0 },
        { 10005, 100000, 0 },
        { 10005, 100000, 0 },
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the expected size.
    ASSERT_EQ(recorder.m_progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorder.m_progress[i].id, expected[i].id) << i;
        EXPECT_EQ(recorder.m_progress[i].done, expected[i].done) << i;
        EXPECT_EQ(recorder.m_progress[i].total, expected[i].total) << i;
    }
}

TEST_F(ToolGzip, CancelLeavesNoDestination)
{
    ASSERT_TRUE(WriteFile(Path("plain"), RandomBytes(100000, 10)));
    ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), false, false));
    C_ProgressRecorder recorder;
    m_gzip.SetReceive(&recorder);
    m_ungzip.SetReceive(&recorder);

    // From inside the run, after the first chunk.
    recorder.OnProgress
        = [&](const s_ToolProgress& p) { (p.id == 10004 ? static_cast<C_KVTool&>(m_gzip) : m_ungzip).Cancel_old(0); };
    // Progress has to be on here: the cancel is sent from the progress callback, so without
    // reports gzip would run to its end.
    EXPECT_FALSE(m_gzip.gzip(Path("plain"), Path("again.gz"), true, false));
    EXPECT_FALSE(m_ungzip.ungzip(Path("plain.gz"), Path("out"), 100000, false));
    // The two files are plain and plain.gz; neither again.gz nor out may remain.
    EXPECT_EQ(FileCount(), 2);
    // One report from each tool: both stop at the chunk in which the cancel came, where full runs
    // would give four and five.
    EXPECT_EQ(recorder.m_progress.size(), 2u);

    // And for every later run until UnCancel.
    recorder.OnProgress = nullptr;
    // The callback is gone, so these failures can only come from the cancel kept from the runs
    // above.
    EXPECT_FALSE(m_gzip.gzip(Path("plain"), Path("again.gz"), false, false));
    EXPECT_FALSE(m_ungzip.ungzip(Path("plain.gz"), Path("out"), 100000, false));
    EXPECT_EQ(FileCount(), 2);
    m_gzip.UnCancel();
    m_ungzip.UnCancel();
    EXPECT_TRUE(m_gzip.gzip(Path("plain"), Path("again.gz"), false, false));
    EXPECT_TRUE(m_ungzip.ungzip(Path("again.gz"), Path("out"), 100000, false));
    EXPECT_EQ(ReadFile(Path("out")), ReadFile(Path("plain")));
}

TEST_F(ToolGzip, FailedWriteLeavesNoDestination)
{
    // Random data stays near 300000 bytes when compressed, so both directions need over four times
    // the 65536 bytes allowed below.
    const QByteArray plain = RandomBytes(300000, 11);
    ASSERT_TRUE(WriteFile(Path("plain"), plain));
    // Has to be written before the limit is set, as it would exceed the limit itself.
    ASSERT_TRUE(m_gzip.gzip(Path("plain"), Path("plain.gz"), false, false));
    C_KVReportCapture capture;
    {
        C_KVFileSizeLimit limit(64 * 1024);
        EXPECT_FALSE(m_gzip.gzip(Path("plain"), Path("again.gz"), false, false));
        EXPECT_FALSE(m_ungzip.ungzip(Path("plain.gz"), Path("out"), 0, false));
    }
    EXPECT_EQ(FileCount(), 2);
    // The texts must come in the order of the two calls, one for each, with nothing added by the
    // clean-up of the partial output.
    EXPECT_EQ(capture.Texts(),
        QStringList({ "   -Error-gzip - Impossible d'écrire dans " + Path("again.gz"),
            "   -Error-C_KVToolUnGzip::ungzip() > Impossible d'écrire dans " + Path("out") }));
}

TEST_F(ToolGzip, HugeFilesStreamInBoundedMemory)
{
    // Over 1 GiB each way; both runs are stopped after 48 MiB, which is enough to see memory stay flat.
    const qint64 size = (qint64(1) << 30) + 12345;
    // A sparse file has its full length without filling the disk with as many bytes.
    ASSERT_TRUE(MakeSparseFile(Path("huge"), size));
    // Many gzip members of 64 MiB of zeros expand to more than 1 GiB.
    const QByteArray member = RunTool("gzip", { "-1", "-c" }, QByteArray(64 << 20, 0)).out;
    ASSERT_FALSE(member.isEmpty());
    QByteArray members;
    // 17 members of 64 MiB make 1088 MiB, the same figure as the 17u << 26 passed to ungzip below.
    for (int i = 0; i < 17; ++i)
        members += member;
    ASSERT_TRUE(WriteFile(Path("huge.gz"), members));

    for (bool compressing : { true, false }) {
        SCOPED_TRACE(compressing ? "gzip" : "ungzip");
        // The cast gives both branches the common base type; the two tool classes have no other
        // type in common for the conditional.
        C_KVTool& tool = compressing ? static_cast<C_KVTool&>(m_gzip) : m_ungzip;
        C_ProgressRecorder recorder;
        tool.SetReceive(&recorder);
        C_PeakMemory memory;
        recorder.OnProgress = [&](const s_ToolProgress& p) {
            if (p.done >= 48u << 20)
                tool.Cancel_old(0);
        };
        const bool done = compressing ? m_gzip.gzip(Path("huge"), Path("out"), true, false)
                                      : m_ungzip.ungzip(Path("huge.gz"), Path("out"), 17u << 26, false);
        EXPECT_FALSE(done);
        ASSERT_FALSE(recorder.m_progress.empty());
        // 48 MiB is exactly 1536 chunks of 32768 bytes, so the report that triggers the cancel
        // carries precisely this value and must be the last. A chunk size that does not divide 48
        // MiB would break this check.
        EXPECT_EQ(recorder.m_progress.back().done, uint64_t(48) << 20);
        EXPECT_LT(memory.GrowthKiB(), kStreamingGrowthLimitKiB) << "KiB grown while streaming";
        EXPECT_FALSE(QFileInfo::exists(Path("out")));
        tool.UnCancel();
    }
}
