// The GUI centre's settings file, options, tree-icon cache and logs, and the choice of the interface
// language from the system language, the core options and the installer's receipt.
#include "gui/custo/C_KVGUICenter.h"
#include "gui/custo/C_KVTreesIcon.h"
#include "gui/custo/KVInstallerReceipt.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVReportCapture.h"
#include "tests/support/KVWaitUntil.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QSet>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

using namespace kvgui;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GuiCenterTest : public GuiCentreTest
{
};

// The chosen language and the receipt folder outlive a single test, so they are reset on both
// sides of each one; otherwise the first language chosen would be the answer for the tests that
// follow.
class LanguageTest : public GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        KVResetLanguageChoice();
        KVSetInstallerReceiptFolder(m_home.Sub("receipt"));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        KVSetInstallerReceiptFolder(QString());
        KVResetLanguageChoice();
        GuiCentreTest::TearDown();
    }
    // Makes a receipt: a directory whose modification time lies ageSeconds in the past, so a
    // larger number means an older receipt. The time is set last, since making the directory
    // stamps it with the present.
    void Receipt(const QString& name, int ageSeconds)
    {
        const QString path = m_home.Sub("receipt/" + name);
        ASSERT_TRUE(QDir().mkpath(path));
        const time_t when = time(nullptr) - ageSeconds;
        const struct utimbuf times = { when, when };
        ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
    }
};

} // namespace

TEST_F(GuiCenterTest, SettingsFileIsReadOnceAndRewrittenWholeAfterEachChange)
{
    const QString path = UserPath() + "GUIConfig.cfg";
    m_centre->SetConf("hided", "0");
    m_centre->SetConf("display_date_format", "dd/MM/yyyy HH:mm");
    // The new value takes the key's old place: the expected text has hided on the first line, and
    // only once, though it was changed last.
    m_centre->SetConf("hided", "1");
    EXPECT_EQ(m_centre->GetConf("hided"), "1");
    EXPECT_EQ(m_centre->GetConf("never_set"), "");
    const QByteArray text = ReadAll(path);
    EXPECT_EQ(text, "hided=1\ndisplay_date_format=dd/MM/yyyy HH:mm\n");
    EXPECT_FALSE(text.contains("never_set"));
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // The first centre is gone before the second is made, so the value has to come from the file.
    m_centre.reset();
    C_KVGUICenter again;
    EXPECT_EQ(again.GetConf("display_date_format"), "dd/MM/yyyy HH:mm");
}

// The figures the window shows change with every stored file: kept at once, the file rewritten at most
// once a second and at the end, an unchanged value writing nothing.
TEST_F(GuiCenterTest, ShownSettingsAreSavedAtMostOnceASecond)
{
    const QString path = UserPath() + "GUIConfig.cfg";
    // A save is recognised by a new inode number, which supposes that the centre puts a new file
    // in place of the old one. A missing file counts as -1.
    const auto inode = [&] {
        struct stat info;
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<qint64>(info.st_ino) : -1;
    };
    m_centre->SetConf("hided", "1");
    // Starts with the file written by SetConf() above. That file and the save for the first change
    // are the 2 in the limit below; a loop lasting 300 ms may show at most 2 + 0 + 1 = 3 files.
    QSet<qint64> files { inode() };
    QElapsedTimer clock;
    clock.start();
    for (int used = 1; used <= 400; ++used) {
        m_centre->SetShownConf("m_accountUsed", QString::number(used));
        EXPECT_EQ(m_centre->GetConf("m_accountUsed"), QString::number(used));
        files.insert(inode());
    }
    // The first change goes at once, then one save a second at most.
    EXPECT_LE(files.size(), 2 + clock.elapsed() / 1000 + 1);
    // Nothing changes any more, so the last value has to reach the file without another call.
    EXPECT_TRUE(kvtest::WaitUntil([&] { return ReadAll(path).contains("m_accountUsed=400\n"); }, 5000))
        << ReadAll(path).toStdString();
    const qint64 saved = inode();
    m_centre->SetShownConf("m_accountUsed", "400");
    QCoreApplication::processEvents();
    EXPECT_EQ(inode(), saved);

    // One waiting at the end goes with the centre.
    m_centre->SetShownConf("m_accountFree", "7");
    // This change follows the one before at once, so it falls within the same second and is still
    // waiting when the centre is destroyed.
    m_centre->SetShownConf("m_accountFree", "8");
    m_centre.reset();
    EXPECT_TRUE(ReadAll(path).contains("m_accountFree=8\n")) << ReadAll(path).toStdString();
    EXPECT_TRUE(ReadAll(path).contains("hided=1\n"));
}

TEST_F(GuiCenterTest, OptionsDomainsNamesAndCoreSettings)
{
    EXPECT_FALSE(m_centre->IsOptionPresent(KVGUIOPTION_BANDWIDTH));
    m_centre->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    m_centre->SetDefinedOption(KVGUIOPTION_BANDWIDTH);
    EXPECT_TRUE(m_centre->IsOptionPresent(KVGUIOPTION_BANDWIDTH));
    EXPECT_FALSE(m_centre->IsOptionPresent(KVGUIOPTION_VIDEO_WITH_PICTURES));

    m_centre->SetEmailDomains({ "example.org" });
    EXPECT_EQ(m_centre->GetEmailDomains(), QStringList({ "example.org" }));
    EXPECT_EQ(m_centre->GetApplicationName(), "KVBackup");
    EXPECT_EQ(m_centre->GetCompanyName(), "KVCompany");
    EXPECT_EQ(m_centre->GetVersion(), "4.5.6");
    EXPECT_EQ(m_centre->GetUserPath(), UserPath());

    C_KVReportCapture capture;
    m_centre->SetCoreConf("bandwith", "40");
    EXPECT_EQ(m_centre->GetCoreConf("bandwith"), "40");
    EXPECT_TRUE(capture.Contains("C_KVGUICenter::SetCoreConf() : /!\\ GUI set bandwith to 40"));
    m_centre->ReportLog("C_KVTest::Log() > shown");
    m_centre->ReportErr("C_KVTest::Err() > broken");
    // Other lines may be captured too, so each flag gathers a match over all of them. The error
    // line carries a prefix that ReportErr() adds to the caller's text.
    bool log = false, err = false;
    for (const C_KVReportCapture::Line& line : capture.Lines()) {
        log |= line.text == "C_KVTest::Log() > shown" && line.level == KVREPORT_PRIMARY && line.tag == 32;
        err |= line.text == "   -Error-C_KVTest::Err() > broken" && line.level == KVREPORT_ERROR && line.tag == 32;
    }
    EXPECT_TRUE(log);
    EXPECT_TRUE(err);
}

TEST_F(GuiCenterTest, TheFirstIconTreeStays)
{
    EXPECT_EQ(m_centre->GetIconTree(), nullptr);
    auto* first = new C_KVTreesIcon;
    C_KVTreesIcon second;
    C_KVReportCapture capture;
    EXPECT_TRUE(m_centre->SetIconTree(first));
    EXPECT_FALSE(m_centre->SetIconTree(&second));
    EXPECT_EQ(m_centre->GetIconTree(), first);
    EXPECT_TRUE(capture.Contains("   -Error-C_KVGUICenter::SetIconTree() > Tree_Icon_List already set"));
}

TEST_F(LanguageTest, TheLanguageTable)
{
    // The system value becomes the default locale, and language is the LANGUAGE core option. A
    // system language whose option is on wins; if it isn't offered, English wins when ENABLE_EN is
    // on; then LANGUAGE counts; with nothing left the answer is en_GB. Brazil and Portugal have
    // separate options, so pt_BR with only ENABLE_PT ends in English. Danish and Slovenian come
    // out as da_DA and sl_SL, without the locale's own country code.
    struct Case {
        const char* system;
        QStringList options;
        const char* language;
        const char* expected;
    } cases[] = {
        { "de_DE", { "ENABLE_DE" }, "", "de_DE" },
        { "de_DE", {}, "fr_FR", "fr_FR" },
        { "ja_JP", { "ENABLE_EN" }, "fr_FR", "en_GB" },
        { "pt_BR", { "ENABLE_PT" }, "", "en_GB" },
        { "pt_BR", { "ENABLE_BR" }, "", "pt_BR" },
        { "pt_PT", { "ENABLE_PT" }, "", "pt_PT" },
        { "da_DK", { "ENABLE_DA" }, "", "da_DA" },
        { "sl_SI", { "ENABLE_SL" }, "", "sl_SL" },
        { "ja_JP", {}, "", "en_GB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " " + c.expected);
        // The choice is kept for the process, so without this each row would get the first row's
        // de_DE.
        KVResetLanguageChoice();
        C_KVTestCentre access;
        for (const QString& option : c.options)
            access.SetCoreOption(option, "1");
        access.SetCoreOption("LANGUAGE", c.language);
        QLocale::setDefault(QLocale(c.system));
        C_KVReportCapture capture;
        EXPECT_EQ(GetLanguage(), c.expected);
        EXPECT_EQ(access.GetConfValue("language"), c.expected);
        // Only the second row ends at fr_FR, and there the value comes from LANGUAGE, so the log
        // has to name that source.
        if (QString(c.expected) == "fr_FR") {
            EXPECT_TRUE(capture.Contains("GetLanguage() > Language read in GetAppCenter conf : fr_FR"));
        }
    }
}

TEST_F(LanguageTest, ChosenOncePerProcess)
{
    QLocale::setDefault(QLocale("fr_FR"));
    m_access.SetCoreOption("ENABLE_FR", "1");
    EXPECT_EQ(GetLanguage(), "fr_FR");
    QLocale::setDefault(QLocale("de_DE"));
    m_access.SetCoreOption("ENABLE_DE", "1");
    // Locale, options and stored value have all changed after the first call, yet the second call
    // returns the kept choice and doesn't write over the stored value.
    m_access.SetConfValue("language", "changed", 3);
    EXPECT_EQ(GetLanguage(), "fr_FR");
    EXPECT_EQ(m_access.GetConfValue("language"), "changed");
}

TEST_F(LanguageTest, TheOldestKnownReceiptWins)
{
    // Italian would win by locale and option, but a known receipt goes before it. The oldest,
    // ja.lproj at 3000 seconds, isn't known and is passed over; de.lproj at 2000 is the next
    // oldest and beats fr.lproj at 1000, without ENABLE_DE.
    QLocale::setDefault(QLocale("it_IT"));
    m_access.SetCoreOption("ENABLE_IT", "1");
    m_access.SetCoreOption("MACOSX__LANGUAGE_CHOOSEN_AT_SETUP", "1");
    Receipt("ja.lproj", 3000);
    Receipt("de.lproj", 2000);
    Receipt("fr.lproj", 1000);
    EXPECT_EQ(GetLanguage(), "de_DE");
}

TEST_F(LanguageTest, AnUnknownReceiptLeavesTheChoice)
{
    QLocale::setDefault(QLocale("it_IT"));
    m_access.SetCoreOption("ENABLE_IT", "1");
    m_access.SetCoreOption("MACOSX__LANGUAGE_CHOOSEN_AT_SETUP", "1");
    Receipt("ja.lproj", 1000);
    EXPECT_EQ(GetLanguage(), "it_IT");
}
