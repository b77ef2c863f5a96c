// The lint of the skin the project ships: every entry file loads, the interpreter accepts the whole
// tree, and each table holds what the interface expects of it.
#include "core/C_KVCustoFile.h"
#include "gui/custo/C_KVCustoInterpreter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// Checks the shipped skin in two ways. The fixture merges the five ini files of the base layer
// into one model and builds one interpreter over it, anew for each test, and its tests read the
// typed tables from there. The two plain tests at the end do without the fixture: one sets a
// locale's translation file against the base one, the other scans raw text, since a loaded model
// no longer shows duplicates. KV_TEST_SOURCE_DIR must be defined by the build as a string literal,
// because it is joined to the path at compile time.
const QString kLayer = QStringLiteral(KV_TEST_SOURCE_DIR "/resources/skin/All/All/");

class DefaultSkinTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can use m_interpreter
    // without checking it for null.
    void SetUp() override
    {
        for (const char* file : { "var.ini", "font.ini", "translation.ini", "widget.ini", "resource.ini" }) {
            const QString path = kLayer + QLatin1String(file);
            ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
            // LoadFile hands back an error text; empty means the file was taken, and anything else
            // is shown in the failure.
            ASSERT_EQ(m_model.LoadFile(path, false), "");
        }
        // Built last, when the model already holds the entries of all five files.
        m_interpreter = std::make_unique<C_KVCustoInterpreter>(m_model);
    }

    // Declared before the interpreter, so it is destroyed after the interpreter that was built
    // over it.
    C_KVCustoFile m_model;
    std::unique_ptr<C_KVCustoInterpreter> m_interpreter;
};
} // namespace

TEST_F(DefaultSkinTest, TheInterpreterAcceptsTheShippedTree)
{
    EXPECT_EQ(m_interpreter->GetError(), "");
    EXPECT_TRUE(QDir(kLayer + "Resources/Widget").exists());
    EXPECT_TRUE(QDir(kLayer + "Resources/Setup").exists());

    // Raise these as entries are added; every entry lands in exactly one table.
    const C_KVCustoInterpreter& i = *m_interpreter;
    // The counts are exact, so removing an entry fails as well as adding one, and an entry that
    // changes type shows up in two tables. Together they make 635 entries; a table expected to be
    // empty is held at 0.
    EXPECT_EQ(i.GetBools().size(), 9);
    EXPECT_EQ(i.GetInts().size(), 21);
    EXPECT_EQ(i.GetDoubles().size(), 0);
    EXPECT_EQ(i.GetStrings().size(), 425);
    EXPECT_EQ(i.GetStringLists().size(), 3);
    EXPECT_EQ(i.GetColors().size(), 18);
    EXPECT_EQ(i.GetBorders().size(), 1);
    EXPECT_EQ(i.GetFonts().size(), 77);
    EXPECT_EQ(i.GetPanels().size(), 14);
    EXPECT_EQ(i.GetWidgets().size(), 52);
    EXPECT_EQ(i.GetButtons().size(), 13);
    EXPECT_EQ(i.GetCombos().size(), 2);
    EXPECT_EQ(i.GetLinks().size(), 0);
    EXPECT_EQ(i.GetOtherObjects().size(), 0);
    // Every entry says what it is for.
    for (const QString& name : m_model.keys())
        EXPECT_FALSE(m_model.GetDescription(name).isEmpty()) << name.toStdString();
}

TEST_F(DefaultSkinTest, EveryFontRoleHasAValidFont)
{
    // Each role is the end of a key: "LINK" stands for IDFONT_KVFONT_LINK. The font table holds 77
    // entries and this list 73, so a new font is not covered until its role is added here.
    const char* const roles[] = { "NORMAL", "BOLD", "CONDENSED", "BUTTONON", "BUTTON", "TABBUTTONON", "TABBUTTONOFF",
        "TABBUTTONDISABLE", "MESSAGE", "MESSAGEBOX", "RAISEBOX", "PANELCAPTION", "CONFITEM", "CONFTITLE",
        "CONFLISTITEM", "RESTOREQUESTION", "FOOTER", "ACCOUNTCREATEDCAPTION", "CAPTION_DISABLED", "DISABLED",
        "ELT_INFO_BOLD", "INFO", "FILESCAPTION", "MAILERCAPTION", "MUSICCAPTION", "MYDOCCAPTION", "VIDEOCAPTION",
        "PICTURECATION", "NORMAL_COLORED", "RESTORE_ALL_INFO", "SAVEINFO_ELT", "SAVEINFO_SIZE", "SAVEPANELHEADER",
        "WELCOMECAPTION", "BOLD_INSTALL", "RESTORETYPEFONT", "SECURIZEDELTFONT", "DIALOGTITLE_FONT",
        "DIALOGCHECKBOX_FONT", "BORDER_BOLD", "LINK", "HELPLINK", "HELPLINK2", "LOGGUICURRENT", "LOGGUIDONE",
        "LOGGUIQUEUED", "BOLD_RESTOREPROGRESS", "ERROR_MESSAGE", "CONFIG_PANEL_INFOS", "POPUPTITLE", "POPUPSUBTITLE",
        "MAINTITLE", "TITLE", "SUBTITLE", "PROGRESSTITLE", "EMAILLABEL", "FILELABEL", "OTHERLABEL", "FREELABEL",
        "MORESTORAGE", "LOGO", "INSTALLEDIT", "CONFEDIT", "INSTALLEDITLABEL", "INSTALLEDITLABEL2", "TIP", "BIGBUTTON",
        "BIGBUTTONON", "INSTALLDESCRIPTION", "SCANNING", "NORMALLARGE", "BASE", "SPACE_USED" };
    // Catches a role dropped from or added to the list by mistake; change the number together with
    // the list.
    ASSERT_EQ(std::size(roles), 73u);
    const QMap<QString, C_KVCustoFont> fonts = m_interpreter->GetFonts();
    for (const char* role : roles) {
        const QString key = QLatin1String("IDFONT_KVFONT_") + QLatin1String(role);
        SCOPED_TRACE(key.toStdString());
        // Stops at the first missing role, because value() would otherwise quietly return a
        // default-made font. The style keys further down are all among these roles, so they need
        // no such check.
        ASSERT_TRUE(fonts.contains(key));
        const C_KVCustoFont font = fonts.value(key);
        EXPECT_EQ(font.font_name(), "DejaVu Sans");
        EXPECT_TRUE(font.rgb().isValid());
    }

    // The fonts of the style: size, weight and colour.
    struct StyleFont {
        const char* key;
        int size;
        int weight;
        int r, g, b;
    };
    const StyleFont style[] = {
        // The same size under the mouse: a label that grew there would be cut by its button.
        { "IDFONT_KVFONT_BUTTON", 9, 50, 0, 0, 0 },
        { "IDFONT_KVFONT_BUTTONON", 9, 50, 0, 100, 0 },
        { "IDFONT_KVFONT_TABBUTTONON", 9, 75, 0, 100, 0 },
        { "IDFONT_KVFONT_TABBUTTONOFF", 9, 75, 0, 0, 0 },
        { "IDFONT_KVFONT_TABBUTTONDISABLE", -1, 50, 200, 200, 200 },
    };
    for (const StyleFont& expected : style) {
        SCOPED_TRACE(expected.key);
        const C_KVCustoFont font = fonts.value(expected.key);
        // weight() needs this argument; only the weight it returns is compared.
        bool present = false;
        EXPECT_EQ(font.size(), expected.size);
        EXPECT_EQ(font.weight(present), expected.weight);
        const C_KVCustoColor colour = font.rgb();
        ASSERT_TRUE(colour.isValid());
        // Comparing lists reports all three channels in one failure. The round brackets keep the
        // commas inside from splitting the macro's arguments.
        EXPECT_EQ(
            QList<int>({ colour.r(), colour.g(), colour.b() }), QList<int>({ expected.r, expected.g, expected.b }));
    }
}

TEST_F(DefaultSkinTest, EveryNamedImageFileExists)
{
    const QMap<QString, QString> strings = m_interpreter->GetStrings();
    int named = 0;
    for (auto it = strings.cbegin(); it != strings.cend(); ++it) {
        // An entry with an empty value names no image: it is neither looked up nor counted.
        if (!it.key().startsWith("IDRSC_") || it.value().isEmpty())
            continue;
        SCOPED_TRACE(it.key().toStdString());
        // The key's prefix picks the folder: a key starting with IDRSC_WGT_ and the value "a.png"
        // is looked up as Resources/Widget/a.png. The bare Resources folder comes last, since the
        // longer prefixes also start with IDRSC_.
        const QString folder = it.key().startsWith("IDRSC_WGT_") ? "Resources/Widget/"
            : it.key().startsWith("IDRSC_STP_")                  ? "Resources/Setup/"
                                                                 : "Resources/";
        EXPECT_TRUE(QFileInfo(kLayer + folder + it.value()).isFile()) << it.value().toStdString();
        ++named;
    }
    // Without this the test would pass with nothing checked, for instance after a change of the
    // key prefix.
    EXPECT_GT(named, 0);
}

TEST_F(DefaultSkinTest, LinksArePlaceholdersOnTheReservedDomain)
{
    const QMap<QString, QString> strings = m_interpreter->GetStrings();
    int links = 0;
    for (auto it = strings.cbegin(); it != strings.cend(); ++it) {
        if (!it.key().endsWith("_URL") && !it.key().endsWith("_LINK"))
            continue;
        // Counted before the test for an empty value, so the total of nine below includes links
        // left empty.
        ++links;
        SCOPED_TRACE(it.key().toStdString());
        if (it.value().isEmpty())
            continue;
        const QUrl url(it.value());
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_TRUE(url.host() == "example.org" || url.host().endsWith(".example.org"));
    }
    EXPECT_EQ(links, 9);
    // The default "absent" tells a missing key from an empty one: HELP_LINK must exist and be
    // empty.
    EXPECT_EQ(strings.value("HELP_LINK", "absent"), "");
}

TEST(DefaultSkinLocales, EachShippedLocaleTranslatesOnlyTextsTheBaseLayerKnows)
{
    C_KVCustoFile base;
    ASSERT_EQ(base.LoadFile(kLayer + "translation.ini", false), "");
    // A further locale is checked by adding its folder name here.
    for (const char* locale : { "fr_FR" }) {
        SCOPED_TRACE(locale);
        C_KVCustoFile local;
        const QString path = QStringLiteral(KV_TEST_SOURCE_DIR "/resources/skin/All/") + locale + "/translation.ini";
        ASSERT_TRUE(QFile::exists(path));
        ASSERT_EQ(local.LoadFile(path, false), "");
        C_KVCustoInterpreter interpreter(local);
        EXPECT_EQ(interpreter.GetError(), "");
        // Equality works both ways: a text missing from the locale fails just like one the base
        // layer lacks.
        EXPECT_EQ(local.keys(), base.keys());
        for (const QString& name : local.keys()) {
            EXPECT_TRUE(name.startsWith("IDTS_")) << name.toStdString();
            // A count's forms are a list.
            const bool forms = !interpreter.GetStringLists().value(name).strlist().isEmpty();
            // A default-made value is empty, so a name found in neither table fails here, as does
            // a text left blank.
            EXPECT_TRUE(forms || !interpreter.GetStrings().value(name).isEmpty()) << name.toStdString();
        }
    }
}

// A name given twice in one file silently keeps only one of the two entries.
TEST(DefaultSkinFiles, NoNameIsGivenTwiceInAFile)
{
    const QString skin = QStringLiteral(KV_TEST_SOURCE_DIR "/resources/skin/All/");
    QDirIterator files(skin, { QStringLiteral("*.ini") }, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        // Starts empty for every file: the same name may stand in two files, as the base and
        // locale translations need.
        QSet<QString> seen;
        // Finds an entry by "name" being the first key after its opening brace, with any white
        // space between: {"name": "A", ...} gives A as group 1.
        QRegularExpressionMatchIterator names
            = QRegularExpression(QStringLiteral("\\{\\s*\"name\"\\s*:\\s*\"([^\"]+)\"")).globalMatch(text);
        while (names.hasNext()) {
            const QString name = names.next().captured(1);
            EXPECT_FALSE(seen.contains(name)) << name.toStdString() << " twice in " << path.toStdString();
            seen.insert(name);
        }
        ++checked;
    }
    // Six is the least there can be: the five files of the base layer and the fr_FR translation.
    EXPECT_GE(checked, 6);
}
