// The customisation centre over real trees: the layers and their order, the image search, the
// fall-back from a broken customisation folder, the look-ups and the skin by object name.
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVStyle.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVReportCapture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace kvgui;

namespace {

// The value is inserted as raw JSON, so a text needs its own quotes: the value "\"base\"" becomes
// "base" in the file, while "1" stays a number. Nothing is escaped.
QByteArray Entry(const char* name, const char* description, const char* value)
{
    return QByteArray("{\"name\": \"") + name + "\", \"description\": \"" + description + "\", \"value\": " + value
        + "}";
}

// Joining puts commas between the entries and none after the last, which JSON would not allow.
QByteArray Entries(std::initializer_list<QByteArray> entries)
{
    QByteArrayList list(entries);
    return "[\n" + list.join(",\n") + "\n]\n";
}

// Each test writes its own tree before LoadCusto(), as the files are read at that moment.
class CustomCenterTest : public GuiCentreTest
{
protected:
    // A base layer and a layer for each of the other three places, each changing what it names.
    void WriteLayers()
    {
        // The base layer defines all names the others may change. It also names images without
        // regard to where the files are, and "none.png" is never written at all.
        Write("All/All/var.ini",
            Entries({ Entry("SIZE", "first words", "1"), Entry("PLACE", "", "\"base\""),
                Entry("KVCOLOR_OBJECT", "object", "{\"rgb\": [250, 253, 255]}"),
                Entry("BORDER_X", "border", "{\"border\": [1, 2, 3, 4]}"),
                Entry("LIST", "list", "{\"strlist\": [\"a\", \"b\"]}"),
                Entry("IDRSC_WGT_ImagePushButton", "image", "\"img_btn.png\""),
                Entry("IDRSC_STP_LOGO", "image", "\"logo.png\""), Entry("IDRSC_NONE", "image", "\"none.png\"") }));
        // Raises SIZE from 1 to 2 for every locale. The font's size of -1 stands for the default
        // point size.
        Write("Mac/All/font.ini",
            Entries({ Entry("SIZE", "", "2"),
                Entry("IDFONT_KVFONT_TEST", "font",
                    "{\"font\": {\"font_name\": \"DejaVu Sans\", \"rgb\": [10, 20, 30], \"size\": -1, \"weight\": "
                    "75, \"style\": 1}}") }));
        Write("All/fr_FR/translation.ini", Entries({ Entry("PLACE", "later words", "\"fr\"") }));
        // The most specific layer, which brings SIZE to 3 for French.
        Write("Mac/fr_FR/widget.ini", Entries({ Entry("SIZE", "", "3") }));
        // The button image exists in two layers in different colours, so the colour tells which
        // layer it came from. The logo lies in the Mac layer although its entry is in the base.
        WriteImage(Tree() + "All/All/Resources/Widget/img_btn.png", Qt::red);
        WriteImage(Tree() + "All/fr_FR/Resources/Widget/img_btn.png", Qt::blue);
        WriteImage(Tree() + "Mac/All/Resources/Setup/logo.png", Qt::green);
    }
};

// One pixel is enough, because the images written here have a single colour.
QRgb Colour(const QPixmap& pixmap)
{
    return pixmap.toImage().pixel(0, 0);
}

} // namespace

// For fr_FR the value of SIZE passes through 1, 2 and 3 and ends at 3. For ja_JA the tree has no
// folder, so it stops at 2 and PLACE keeps "base".
TEST_F(CustomCenterTest, LaterLayersWinAndTheFirstDescriptionStays)
{
    WriteLayers();
    struct Case {
        const char* locale;
        int size;
        const char* place;
    } cases[] = { { "fr_FR", 3, "fr" }, { "ja_JA", 2, "base" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        m_centre->SetCustomizable(true, Tree());
        // The second pass loads over the first, so getting "base" again shows that a reload drops
        // what the French layers had set.
        ASSERT_TRUE(m_centre->LoadCusto(c.locale));
        EXPECT_TRUE(m_centre->IsCustom());
        int size = 0;
        EXPECT_TRUE(m_centre->GetInt("SIZE", size));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(m_centre->GetString("PLACE"), c.place);
        // The layers that change the value do not replace the description from the base layer.
        EXPECT_EQ(m_centre->GetDescription("SIZE"), "first words");
    }
    EXPECT_EQ(m_centre->GetDescription("PLACE"), "");
}

TEST_F(CustomCenterTest, TypedLookUpsAndTheirPresetsForAbsentEntries)
{
    WriteLayers();
    m_centre->SetCustomizable(true, Tree());
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));

    EXPECT_EQ(m_centre->GetColor("KVCOLOR_OBJECT"), QColor(250, 253, 255));
    const s_KVSkinBorder border = m_centre->GetBorder("BORDER_X");
    // The four numbers fill the border in the order in which the file lists them.
    EXPECT_EQ(border, (s_KVSkinBorder { 1, 2, 3, 4 }));
    EXPECT_EQ(m_centre->GetStringList("LIST"), QStringList({ "a", "b" }));
    const s_KVSkinFont font = m_centre->GetFont("IDFONT_KVFONT_TEST");
    ASSERT_TRUE(font.IsValid());
    EXPECT_EQ(font.color, QColor(10, 20, 30));
    // The -1 in the file must come out as Qt's own default size, whatever that is on the machine
    // running the test.
    EXPECT_EQ(font.font.pointSize(), QFont().pointSize());
    EXPECT_EQ(font.font.weight(), 75);
    EXPECT_EQ(font.font.style(), QFont::StyleItalic);

    // Presets that differ from the types' zero values, so a look-up that cleared its output on
    // failure would be noticed.
    bool flag = true;
    int number = 42;
    double real = 1.5;
    // Without a preset the answer for an absent entry is false. The forms with an output argument
    // return false and leave the variable alone.
    EXPECT_FALSE(m_centre->GetBool("ABSENT"));
    EXPECT_FALSE(m_centre->GetBool("ABSENT", flag));
    EXPECT_FALSE(m_centre->GetInt("ABSENT", number));
    EXPECT_FALSE(m_centre->GetDouble("ABSENT", real));
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(m_centre->GetString("ABSENT"), "");
    EXPECT_TRUE(m_centre->GetStringList("ABSENT").isEmpty());
    EXPECT_FALSE(m_centre->GetColor("ABSENT").isValid());
    EXPECT_EQ(m_centre->GetBorder("ABSENT"), s_KVSkinBorder());
    EXPECT_FALSE(m_centre->GetFont("ABSENT").IsValid());
    // Look-ups that return an object have no preset to keep, so absence shows as an invalid or
    // default object, or here as null.
    EXPECT_EQ(m_centre->GetOtherObject("ABSENT"), nullptr);
}

TEST_F(CustomCenterTest, ImagesComeFromTheMostSpecificLayerThatHasThem)
{
    WriteLayers();
    m_centre->SetCustomizable(true, Tree());
    ASSERT_TRUE(m_centre->LoadCusto("fr_FR"));
    // The French file, blue, wins over the red one in the base layer, though the entry naming it
    // stands in the base alone.
    EXPECT_EQ(Colour(m_centre->GetPixmapByID("IDRSC_WGT_ImagePushButton")), QColor(Qt::blue).rgb());
    EXPECT_EQ(Colour(m_centre->GetPixmapByID("IDRSC_STP_LOGO")), QColor(Qt::green).rgb());
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    // After the reload there is no layer for en_GB in this tree, so the search ends at the red
    // base image.
    EXPECT_EQ(Colour(m_centre->GetPixmapByID("IDRSC_WGT_ImagePushButton")), QColor(Qt::red).rgb());

    // Neither an identifier without entry nor a file in no layer searches the compiled-in tree.
    for (const char* id : { "IDRSC_WGT_NO_SUCH_ENTRY", "IDRSC_NONE" }) {
        SCOPED_TRACE(id);
        const QPixmap none = m_centre->GetPixmapByID(id);
        // A missing image gives a transparent pixmap of one pixel, not a null one, so the pixel
        // can be read safely by the next check.
        EXPECT_EQ(none.size(), QSize(1, 1));
        EXPECT_EQ(qAlpha(Colour(none)), 0);
    }
}

TEST_F(CustomCenterTest, ABrokenOrMissingFolderGivesWayToTheCompiledInTree)
{
    WriteLayers();
    // JSON cut off in the middle. The other files of the tree are still good, so this shows that
    // one unreadable file is enough to give up the whole folder.
    Write("All/All/widget.ini", "[ {\"name\": ");
    struct Case {
        const char* name;
        QString path;
    } cases[] = { { "broken file", Tree() }, { "missing folder", QString(Tree() + "nothing").replace('/', '\\') } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_centre->SetCustomizable(true, c.path);
        // Checked before loading, because the fall-back replaces the path. The second case has
        // backslashes and no separator at the end, and both must have been put right by then.
        EXPECT_TRUE(m_centre->GetBasePath().endsWith('/'));
        EXPECT_FALSE(m_centre->GetBasePath().contains('\\'));
        // Succeeds although the folder was unusable, since the compiled-in tree was loaded in its
        // place.
        ASSERT_TRUE(m_centre->LoadCusto("fr_FR"));
        EXPECT_FALSE(m_centre->IsCustom());
        EXPECT_EQ(m_centre->GetBasePath(), ":/");
        int width = 0;
        EXPECT_TRUE(m_centre->GetInt("APP_WIDTH", width));
        EXPECT_EQ(width, 760);
        // SIZE exists only in the given-up tree, so none of its layers may still answer.
        EXPECT_EQ(m_centre->GetString("SIZE"), "");
        // The requested locale survives the fall-back: the French text comes from the compiled-in
        // tree.
        EXPECT_EQ(m_centre->GetString("IDTS_Offline"), "Hors ligne");
    }
}

TEST_F(CustomCenterTest, ARefusedEntryIsLoggedAndKeepsTheFolder)
{
    WriteLayers();
    // The JSON itself is well formed, but a colour with two components is refused. Unlike an
    // unreadable file, this makes LoadCusto() return false and keeps the custom folder.
    Write("Mac/All/var.ini", Entries({ Entry("KVCOLOR_BAD", "bad", "{\"rgb\": [1, 2]}") }));
    // Has to exist before the load, so that it is there when the error is reported.
    C_KVReportCapture capture;
    m_centre->SetCustomizable(true, Tree());
    EXPECT_FALSE(m_centre->LoadCusto("fr_FR"));
    EXPECT_TRUE(m_centre->IsCustom());
    EXPECT_TRUE(capture.Contains("   -Error-C_KVGUICustomCenter::LoadCusto() > KVCOLOR_BAD"));
    // What the interpreter accepted before the refused entry still answers.
    EXPECT_EQ(m_centre->GetString("IDRSC_NONE"), "none.png");
}

TEST_F(CustomCenterTest, TheCompiledInTreeInstallsTheStyleAndItsPalette)
{
    // No folder was set, so the compiled-in tree is read. Loading also installs the style and
    // palette in the application, which the next checks read back.
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    EXPECT_NE(dynamic_cast<C_KVStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(224, 223, 228));
    EXPECT_EQ(QApplication::palette().color(QPalette::Button), QColor(250, 253, 255));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor(0, 0, 0));
    I_KVSkinStyle* style = m_centre->CreateStyle();
    ASSERT_TRUE(m_centre->LoadCusto("fr_FR"));
    // The style is made once: a reload for another locale must give the same object, so pointers
    // to it stay good.
    EXPECT_EQ(m_centre->CreateStyle(), style);
    EXPECT_EQ(m_centre->GetString("IDTS_BACKUP"), "Sauvegarde");
    // A locale without a folder of its own reads English.
    ASSERT_TRUE(m_centre->LoadCusto("ja_JA"));
    EXPECT_EQ(m_centre->GetString("IDTS_BACKUP"), "Backup");
}

TEST_F(CustomCenterTest, VariablesOfTheNamesAndTheVersion)
{
    Write("All/All/var.ini",
        Entries({ Entry("ABOUT", "about", "\"$APP_NAME by $COMPANY_NAME, version : $VERSION\""),
            Entry("PLAIN", "plain", "\"no words to fill\"") }));
    m_centre->SetCustomizable(true, Tree());
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    EXPECT_EQ(m_centre->GetString("ABOUT"), "KVBackup by KVCompany, version : 4.5.6");
    // Set after loading and without a reload, yet the next look-up shows it. The variables are
    // therefore filled in at each look-up, and this setting goes before the centre's version.
    m_centre->SetConf("DISPLAY_VERSION", "4.5 beta");
    EXPECT_EQ(m_centre->GetString("ABOUT"), "KVBackup by KVCompany, version : 4.5 beta");
    EXPECT_EQ(m_centre->GetString("PLAIN"), "no words to fill");
}

TEST_F(CustomCenterTest, CustomizeObjectMovesHidesRelabelsAndRestylesRealWidgets)
{
    Write("All/All/var.ini",
        Entries({ Entry("IDTS_Moved", "text", "\"Moved text\""), Entry("IDTS_Empty", "text", "\"\""),
            Entry("IDFONT_KVFONT_RED", "font",
                "{\"font\": {\"font_name\": \"DejaVu Sans\", \"rgb\": [200, 0, 0], \"size\": 14}}") }));
    // These entries refer to the texts and the font of var.ini by name, so a widget's final text
    // takes two look-ups: IDLBL_MOVED names IDTS_Moved, which gives "Moved text".
    Write("All/All/widget.ini",
        Entries({ Entry("IDLBL_MOVED", "label",
                      "{\"widget\": {\"geometry\": [5, 6, 70, 20], \"text\": \"IDTS_Moved\", \"font\": "
                      "\"IDFONT_KVFONT_RED\"}}"),
            Entry("IDBTN_HIDDEN", "button", "{\"widget\": {\"visible\": false, \"enable\": false}}"),
            Entry("IDLBL_EMPTY", "label", "{\"widget\": {\"text\": \"IDTS_Empty\"}}"),
            Entry("IDCOMBO_DAYS", "combo", "{\"combo\": {\"values\": [\"15\", \"30\", \"IDTS_Moved\"]}}"),
            Entry("IDEDIT_NAME", "edit", "{\"widget\": {\"text\": \"IDTS_Moved\"}}") }));
    m_centre->SetCustomizable(true, Tree());
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));

    QWidget panel;
    auto* label = new QLabel("before", &panel);
    // The object name is the sole link between a widget and its entry, so it must be set before
    // CustomizeObject() is called.
    label->setObjectName("IDLBL_MOVED");
    auto* button = new QPushButton("button", &panel);
    button->setObjectName("IDBTN_HIDDEN");
    auto* empty = new QLabel("kept", &panel);
    empty->setObjectName("IDLBL_EMPTY");
    auto* combo = new QComboBox(&panel);
    combo->setObjectName("IDCOMBO_DAYS");
    // An item that must disappear: the entry's values replace the list instead of being added to
    // it, which leaves three items, not four.
    combo->addItem("old");
    auto* edit = new QLineEdit(&panel);
    edit->setObjectName("IDEDIT_NAME");
    auto* stranger = new QLabel("stranger", &panel);
    stranger->setObjectName("IDLBL_NOT_SKINNED");
    // With the panel on the screen, a button that is not visible was hidden by its entry and not
    // by a hidden parent.
    panel.show();

    for (QWidget* widget : std::initializer_list<QWidget*> { label, button, empty, combo, edit })
        EXPECT_TRUE(m_centre->CustomizeObject(widget)) << widget->objectName().toStdString();
    // A name without an entry and a null widget are both answered with false, and the widget keeps
    // its text.
    EXPECT_FALSE(m_centre->CustomizeObject(stranger));
    EXPECT_FALSE(m_centre->CustomizeObject(nullptr));

    // The four numbers are x, y, width and height.
    EXPECT_EQ(label->geometry(), QRect(5, 6, 70, 20));
    EXPECT_EQ(label->text(), "Moved text");
    EXPECT_EQ(label->font().pointSize(), 14);
    // The colour belongs to the font entry and lands in the palette role the label draws its text
    // with.
    EXPECT_EQ(label->palette().color(QPalette::Active, label->foregroundRole()), QColor(200, 0, 0));
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(empty->text(), "kept");
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), "15");
    EXPECT_EQ(combo->itemText(1), "30");
    // A value that names a text entry is translated, while "15" and "30" are taken as they stand.
    EXPECT_EQ(combo->itemText(2), "Moved text");
    EXPECT_EQ(edit->text(), "Moved text");
    EXPECT_EQ(stranger->text(), "stranger");
}
