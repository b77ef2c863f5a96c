/*
 * Follows a report line from its text to the files that take it. The first tests check the pieces
 * alone: building the line, reading the level option and masking secrets in JSON. The fixture then
 * plugs three files with different filters into one manager and reads back what each received. The
 * remaining tests cover the global sink that KVReport writes to, which a manager or capture takes
 * over while it lives, and the batching that delays writing. The files must outlive the manager,
 * which still writes pending lines as it goes.
 */
#include "core/C_KVReportFile.h"
#include "core/C_KVReportManager.h"
#include "core/KVSecretMask.h"
#include "tests/core/KVCentreTestKit.h"
#include "tests/support/KVReportCapture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace kvcentre;

namespace {

TEST(ReportManagerTest, FormatsFlagTagTimeAndTextCuttingAllButErrors)
{
    // The arguments come as text, tag, flag, but the line starts with the flag: "1#>16777216#>",
    // then the time and the text.
    const QString line = C_KVReportManager::FormatLine("C_X::Y() > hello", 16777216, 1);
    EXPECT_TRUE(QRegularExpression(R"(^1#>16777216#>\d{4}-\d\d-\d\d \d\d:\d\d:\d\d#>C_X::Y\(\) > hello\r\n$)")
                    .match(line)
                    .hasMatch())
        << line.toStdString();

    const QString longText = QString(1500, 'x');
    const QString cut = C_KVReportManager::FormatLine(longText, 1, 0);
    EXPECT_TRUE(cut.endsWith(QString(1024, 'x') + "\r\n"));
    // Needed beside the check above, since a longer run of x would also end with 1024 of them;
    // together they fix the cut at exactly 1024.
    EXPECT_FALSE(cut.contains(QString(1025, 'x')));
    // The tag decides about cutting: the same 1500 characters are cut under tag 1 and kept under
    // 2048.
    const QString error = C_KVReportManager::FormatLine(longText, 2048, 0);
    EXPECT_TRUE(error.startsWith("0#>2048#>"));
    EXPECT_TRUE(error.endsWith("#>" + longText + "\r\n")) << "error lines are kept whole";
}

TEST(ReportManagerTest, LevelOptionReadsDigitsExactlyAndNamesInAnyCase)
{
    // An option must match as a whole. "05" and " 5" are not read as 5; like an empty or unknown
    // word they fall back to KVREPORT_SECONDARY.
    const struct {
        const char* option;
        e_KVReportType level;
    } cases[] = {
        { "", KVREPORT_SECONDARY },
        { "0", KVREPORT_NONE },
        { "disable", KVREPORT_NONE },
        { "1", KVREPORT_ERROR },
        { "ERR", KVREPORT_ERROR },
        { "2", KVREPORT_PRIMARY },
        { "Primary", KVREPORT_PRIMARY },
        { "3", KVREPORT_FULL_ERROR },
        { "errfull", KVREPORT_FULL_ERROR },
        { "4", KVREPORT_SECONDARY },
        { "secondary", KVREPORT_SECONDARY },
        { "5", KVREPORT_FULL },
        { "FULL", KVREPORT_FULL },
        { "05", KVREPORT_SECONDARY },
        { " 5", KVREPORT_SECONDARY },
        { "verbose", KVREPORT_SECONDARY },
    };
    for (const auto& c : cases)
        EXPECT_EQ(C_KVReportManager::LevelFromOption(c.option), c.level) << c.option;
}

TEST(ReportManagerTest, SecretMembersOfJsonRecordsAreMasked)
{
    // Masking goes by a member's name, so "password" as a value stays. A number is replaced by the
    // text "****", and an escaped quote does not end a value early. The "cookies" object keeps its
    // structure while "Cookie_x" inside it is masked. Spacing is preserved, and text without a
    // closed value comes back unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        { R"({"gate": "vexgargate.php", "parameters": [{"VEXGARTICKET": "abc"}, {"VEXGARDEVICE": "dev"}, {"command": "LIST"}], "result": "ok"})",
            R"({"gate": "vexgargate.php", "parameters": [{"VEXGARTICKET": "****"}, {"VEXGARDEVICE": "****"}, {"command": "LIST"}], "result": "ok"})" },
        { R"({"password":"p\"w","user":"me"})", R"({"password":"****","user":"me"})" },
        { R"({"proxy_pass": 1234, "n": 5})", R"({"proxy_pass": "****", "n": 5})" },
        { R"({"cookies": {"session": "s", "Cookie_x": "y"}})", R"({"cookies": {"session": "s", "Cookie_x": "****"}})" },
        { R"({"name": "password"})", R"({"name": "password"})" },
        { "not json at all", "not json at all" },
        { R"({"password": "never closed)", R"({"password": "never closed)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskSecretsInJson(c.in), QString(c.out)) << c.in;
    // For a single setting the name decides as well: the whole value of "LoginInfo" is hidden,
    // that of "bandwith" is shown.
    EXPECT_EQ(LoggableValue("LoginInfo", "type=17|..."), QString("****"));
    EXPECT_EQ(LoggableValue("bandwith", "200"), QString("200"));
}

// A manager with a main file (all topics), a short file (level 2, bit 24) and a plain record file.
class ReportManagerDispatchTest : public ::testing::Test
{
protected:
    void Build(e_KVReportType level)
    {
        m_main = std::make_unique<C_KVReportFile>(Path("m.log"), KVREPORT_FULL, false, 0, 1 << 20, true);
        // Excluding 0 shuts out no tag, so with its zero mask this file takes every topic.
        m_main->ExcludeATag(0);
        m_short = std::make_unique<C_KVReportFile>(Path("s.log"), KVREPORT_PRIMARY, false, KVTAG_SHORT, 1 << 20, true);
        m_http
            = std::make_unique<C_KVReportFile>(Path("h.json"), KVREPORT_FULL, false, KVTAG_HTTP_RECORD, 1 << 20, false);
        m_manager = std::make_unique<C_KVReportManager>();
        // Done before plugging, because PlugReporter passes the identity on to each file.
        m_manager->Init(1234);
        m_manager->SetReportTypeLevel(level);
        // The manager gets plain pointers; the fixture keeps ownership and has to keep the files
        // alive as long as the manager.
        m_manager->PlugReporter(m_main.get());
        m_manager->PlugReporter(m_short.get());
        m_manager->PlugReporter(m_http.get());
    }
    // Ends the manager while its files still exist, since it may have pending lines to write to
    // them.
    void TearDown() override { m_manager.reset(); }
    QString Path(const QString& name) const { return m_dir.path() + "/" + name; }
    QString Scrambled(const QString& name) const { return Unscramble(ReadFile(Path(name))); }
    QString Plain(const QString& name) const { return QString::fromLocal8Bit(ReadFile(Path(name))); }

    QTemporaryDir m_dir;
    std::unique_ptr<C_KVReportFile> m_main;
    std::unique_ptr<C_KVReportFile> m_short;
    std::unique_ptr<C_KVReportFile> m_http;
    std::unique_ptr<C_KVReportManager> m_manager;
};

TEST_F(ReportManagerDispatchTest, EachLineReachesTheFilesOfItsLevelAndTopicOnce)
{
    Build(KVREPORT_FULL);
    EXPECT_EQ(m_main->GetIdentity(), 1234) << "plugging hands the identity on";
    // Meets the level and tag of both the main and the short file, so it is expected in each; the
    // record file's mask refuses it.
    m_manager->Report("short milestone", KVREPORT_PRIMARY, KVTAG_SHORT, 1);
    // The tag fits the short file, but the level is above its KVREPORT_PRIMARY limit, so only the
    // main file gets it.
    m_manager->Report("short but secondary", KVREPORT_SECONDARY, KVTAG_SHORT, 0);
    m_manager->Report("general", KVREPORT_FULL, KVTAG_GENERAL, 0);
    // Reaches the main file and the record file. The ticket is masked before either is written, so
    // "t0p" must not appear even in the scrambled log.
    m_manager->Report(R"({"gate": "g", "parameters": [{"VEXGARTICKET": "t0p"}], "result": ""})", KVREPORT_SECONDARY,
        KVTAG_HTTP_RECORD, 0);
    // KVREPORT_NONE on a line means it goes to no file, even with the manager at its fullest
    // level.
    m_manager->Report("nowhere", KVREPORT_NONE, KVTAG_GENERAL, 0);

    const QString main = Scrambled("m.log");
    EXPECT_EQ(main.count("short milestone"), 1);
    EXPECT_TRUE(main.contains("short but secondary"));
    EXPECT_TRUE(main.contains("#>general\r\n"));
    EXPECT_TRUE(main.contains("{\"gate\": \"g\", \"parameters\": [{\"VEXGARTICKET\": \"****\"}], \"result\": \"\"}\n"));
    EXPECT_FALSE(main.contains("t0p"));
    EXPECT_FALSE(main.contains("nowhere"));

    const QString shortLog = Scrambled("s.log");
    EXPECT_TRUE(shortLog.contains("short milestone"));
    EXPECT_FALSE(shortLog.contains("secondary"));
    EXPECT_FALSE(shortLog.contains("general"));

    // Compared whole: a record is written without flag, tag or time in front and ends with a bare
    // line feed, so the file holds just the JSON.
    EXPECT_EQ(Plain("h.json"),
        QString("{\"gate\": \"g\", \"parameters\": [{\"VEXGARTICKET\": \"****\"}], \"result\": \"\"}\n"));
}

TEST_F(ReportManagerDispatchTest, AQuietLevelPlugsOnlyTheShortFile)
{
    Build(KVREPORT_PRIMARY);
    m_manager->Report("milestone", KVREPORT_PRIMARY, KVTAG_SHORT, 0);
    // Two tag bits together still match the short file's mask through KVTAG_SHORT.
    m_manager->Report("error", KVREPORT_ERROR, KVTAG_SHORT | KVTAG_ERROR, 0);
    m_manager->Report("plain", KVREPORT_PRIMARY, KVTAG_GENERAL, 0);
    // A file is created by its first written line, so its absence shows that nothing was sent to
    // it.
    EXPECT_FALSE(QFileInfo::exists(Path("m.log")));
    EXPECT_FALSE(QFileInfo::exists(Path("h.json")));
    const QString shortLog = Scrambled("s.log");
    EXPECT_TRUE(shortLog.contains("milestone"));
    EXPECT_TRUE(shortLog.contains("error"));
    EXPECT_FALSE(shortLog.contains("plain"));
}

TEST_F(ReportManagerDispatchTest, IsTheSinkOfKVReportWhileItLives)
{
    Build(KVREPORT_SECONDARY);
    EXPECT_EQ(GetReportSink(), m_manager.get());
    EXPECT_EQ(KVReportLevel(), KVREPORT_SECONDARY);
    KVReport("through the hook", KVREPORT_SECONDARY, KVTAG_GENERAL, 0);
    // The main file itself accepts KVREPORT_FULL, so it is the manager's own level that must hold
    // this line back.
    KVReport("too detailed", KVREPORT_FULL, KVTAG_GENERAL, 0);
    m_manager.reset();
    EXPECT_EQ(GetReportSink(), nullptr);
    EXPECT_EQ(KVReportLevel(), KVREPORT_NONE);
    // With no sink left, the call has to return without writing or failing.
    KVReport("after the manager", KVREPORT_ERROR, KVTAG_GENERAL, 0);

    const QString main = Scrambled("m.log");
    EXPECT_TRUE(main.contains("through the hook"));
    EXPECT_FALSE(main.contains("too detailed"));
    EXPECT_FALSE(main.contains("after the manager"));
}

TEST_F(ReportManagerDispatchTest, AnOlderManagerGoingAwayLeavesTheNewerSink)
{
    Build(KVREPORT_FULL);
    // Creating a manager is enough to make it the sink, even without Init or files. The older one
    // must then clear the sink only if it is still its own.
    auto newer = std::make_unique<C_KVReportManager>();
    m_manager.reset();
    EXPECT_EQ(GetReportSink(), newer.get());
    newer.reset();
    EXPECT_EQ(GetReportSink(), nullptr);
}

// A capture over the manager: lines go to the capture while it lives and back to the manager after;
// a manager that went while covered never gets a line again, nor does anything once both are gone.
TEST_F(ReportManagerDispatchTest, ACaptureCoversTheManagerAndNeverBringsBackOneThatWent)
{
    Build(KVREPORT_FULL);
    {
        C_KVReportCapture capture;
        EXPECT_EQ(GetReportSink(), &capture);
        KVReport("while captured", KVREPORT_ERROR, KVTAG_GENERAL, 0);
        EXPECT_TRUE(capture.Contains("while captured"));
    }
    EXPECT_EQ(GetReportSink(), m_manager.get());
    KVReport("after the capture", KVREPORT_ERROR, KVTAG_GENERAL, 0);

    auto capture = std::make_unique<C_KVReportCapture>();
    // Removes the manager from beneath the capture, so the capture no longer has a sink to hand
    // back when it ends.
    m_manager.reset();
    EXPECT_EQ(GetReportSink(), capture.get()) << "the capture stays while the manager it covered goes";
    capture.reset();
    EXPECT_EQ(GetReportSink(), nullptr) << "the manager that went is not brought back";
    KVReport("after both", KVREPORT_ERROR, KVTAG_GENERAL, 0);

    // Readable after the manager has gone because the file belongs to the fixture.
    const QString main = Scrambled("m.log");
    EXPECT_FALSE(main.contains("while captured"));
    EXPECT_TRUE(main.contains("after the capture"));
    EXPECT_FALSE(main.contains("after both"));
}

TEST_F(ReportManagerDispatchTest, BatchedLinesReachTheFileAtTheIntervalAndAtTheEnd)
{
    Build(KVREPORT_FULL);
    m_manager->SetReportFlushTimer(20);
    EXPECT_EQ(m_manager->GetReportFlushTimer(), 20);
    m_manager->Report("batched one", KVREPORT_SECONDARY, KVTAG_GENERAL, 0);
    // Polls the file because a batched line arrives only when the interval has passed, not when
    // Report returns.
    EXPECT_TRUE(WaitUntil([this] { return Scrambled("m.log").contains("batched one"); }));
    // The interval is now far longer than the test takes, so the second line has to be written by
    // the manager's end and not by the timer.
    m_manager->SetReportFlushTimer(60000);
    m_manager->Report("batched two", KVREPORT_SECONDARY, KVTAG_GENERAL, 0);
    m_manager.reset();
    EXPECT_TRUE(Scrambled("m.log").contains("batched two")) << "pending lines are written when the manager goes";
}

} // namespace
