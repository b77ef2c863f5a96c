// The skin by object name of the toolkit's own widgets: a panel, a button, a link and a label on a
// background, each skinned by CustomizeObject from a customisation tree, and the shipped skin's
// restore button.
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVButtonOnOff.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVPanel.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"

#include <QtTest/QTest>

using namespace kvgui;

namespace {

// Writes a small customisation tree of JSON entries and one-colour images, has the centre load it,
// and then checks what CustomizeObject does to widgets whose object names match entries. The
// entries in widget.ini refer by name to texts, fonts and an address in var.ini, so the tests
// cover that lookup as well. The tree must be written before it is loaded, and a widget needs its
// object name before it is customised. The last test leaves this tree and loads the shipped skin
// instead.
QByteArray Entry(const char* name, const char* value)
{
    // The value is pasted in as raw JSON, so a string has to bring its own quotes: "\"Go now\""
    // becomes a JSON string, while {"font": ...} becomes an object. Nothing is escaped here.
    return QByteArray("{\"name\": \"") + name + "\", \"description\": \"\", \"value\": " + value + "}";
}

// Joins the entries into one JSON array. The comma goes between entries and not after the last,
// which strict JSON would reject.
QByteArray Entries(std::initializer_list<QByteArray> entries)
{
    return "[\n" + QByteArrayList(entries).join(",\n") + "\n]\n";
}

// Reads the top-left pixel, which is enough for an image of one colour. The result includes alpha,
// so it is compared with QColor::rgba().
QRgb Colour(const QPixmap& pixmap)
{
    return pixmap.toImage().pixel(0, 0);
}

class ToolkitSkinTest : public GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        Write("All/All/var.ini",
            Entries({ Entry("IDTS_Go", "\"Go now\""), Entry("HOME_URL", "\"https://home.example/\""),
                Entry("IDFONT_KVFONT_BIG",
                    R"({"font": {"font_name": "DejaVu Sans", "rgb": [0, 0, 200], "size": 15, "weight": 75}})"),
                Entry("IDFONT_KVFONT_OVER",
                    R"({"font": {"font_name": "DejaVu Serif", "rgb": [200, 0, 0], "size": 11}})") }));
        // Each entry stands for one case: a full button, one with just a font and a text, one
        // described by a plain "widget" block, a link whose address is the name of another entry,
        // and one whose address is written out.
        Write("All/All/widget.ini",
            Entries({ Entry("IDPNL_BOX",
                          R"({"panel": {"geometry": [4, 6, 80, 60], "border": [2, 2, 2, 2], "background": "Widget/box.png"}})"),
                Entry("IDPNL_GONE", R"({"panel": {"visible": false, "enable": false}})"),
                Entry("IDBTN_GO",
                    R"({"button": {"geometry": [10, 80, 120, 32], "font": "IDFONT_KVFONT_BIG", "font_mouseover": "IDFONT_KVFONT_OVER", "text": "IDTS_Go", "img_normal": "Widget/normal.png", "img_click": "Widget/click.png", "img_disable": "Widget/disable.png"}})"),
                Entry("IDBTN_FONT_ONLY", R"({"button": {"font": "IDFONT_KVFONT_BIG", "text": "IDTS_Go"}})"),
                Entry("IDBTN_AS_WIDGET", R"({"widget": {"geometry": [1, 2, 30, 20]}})"),
                Entry(
                    "IDLNK_HOME", R"({"link": {"geometry": [140, 80, 90, 20], "text": "IDTS_Go", "url": "HOME_URL"}})"),
                Entry("IDLNK_LITERAL", R"({"link": {"url": "mailto:help@example.org"}})"),
                Entry("IDLBL_ON_BACKGROUND", R"({"widget": {"geometry": [100, 8, 60, 24]}})") }));
        // The images have different colours, so a button that mixed up its normal, click and
        // disabled images would fail.
        WriteImage(Tree() + "All/All/Resources/Widget/box.png", QColor(0, 160, 0), 16);
        WriteImage(Tree() + "All/All/Resources/Widget/normal.png", Qt::red);
        WriteImage(Tree() + "All/All/Resources/Widget/click.png", Qt::green);
        WriteImage(Tree() + "All/All/Resources/Widget/disable.png", Qt::gray);
        // The centre is pointed at the finished tree first; the load that follows then picks it
        // up.
        m_centre->SetCustomizable(true, Tree());
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    }
};

} // namespace

TEST_F(ToolkitSkinTest, APanelTakesItsPlaceSkinAndMaskAndAHiddenOneStaysHidden)
{
    QWidget window;
    window.resize(240, 140);
    auto* box = new C_KVPanel(&window);
    box->setObjectName("IDPNL_BOX");
    auto* gone = new C_KVPanel(&window);
    gone->setObjectName("IDPNL_GONE");
    auto* stranger = new C_KVPanel(&window);
    stranger->setObjectName("IDPNL_NOT_SKINNED");
    stranger->setGeometry(0, 0, 10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(m_centre->CustomizeObject(box));
    EXPECT_TRUE(m_centre->CustomizeObject(gone));
    // With no entry for its name the call returns false, and the panel keeps the geometry it was
    // given above.
    EXPECT_FALSE(m_centre->CustomizeObject(stranger));
    EXPECT_EQ(box->geometry(), QRect(4, 6, 80, 60));
    // The nine slices stretch the image over the whole panel; an opaque skin masks nothing away.
    const QImage drawn = box->grab().toImage();
    // With borders of 2 pixels, (40, 30) lies in the stretched middle of the 80 x 60 panel, while
    // (1, 1) below lies in a corner slice.
    EXPECT_EQ(drawn.pixelColor(40, 30), QColor(0, 160, 0));
    EXPECT_EQ(drawn.pixelColor(1, 1), QColor(0, 160, 0));
    EXPECT_EQ(box->GetMask().size(), QSize(80, 60));
    // A region made from a bitmap covers its set bits, so an empty one would mean that the mask
    // hides the whole panel.
    EXPECT_FALSE(QRegion(box->GetMask()).isEmpty());
    // The panel was shown along with its window, so it is the entry that has to hide it.
    EXPECT_FALSE(gone->isVisible());
    EXPECT_FALSE(gone->isEnabled());
    EXPECT_EQ(stranger->geometry(), QRect(0, 0, 10, 10));
}

TEST_F(ToolkitSkinTest, AButtonTakesItsFontsTextImagesAndPlace)
{
    QWidget window;
    window.resize(240, 140);
    auto* go = new C_KVButton("before", &window);
    go->setObjectName("IDBTN_GO");
    auto* fontOnly = new C_KVButton("before", &window);
    fontOnly->setObjectName("IDBTN_FONT_ONLY");
    fontOnly->setGeometry(10, 40, 100, 30);
    auto* toggle = new C_KVButtonOnOff(&window);
    // The same object name as the plain button above, on purpose: entries are found by name, so
    // one entry can skin several widgets.
    toggle->setObjectName("IDBTN_FONT_ONLY");
    toggle->Init();
    toggle->setGeometry(120, 40, 100, 30);
    auto* asWidget = new C_KVButton("plain", &window);
    asWidget->setObjectName("IDBTN_AS_WIDGET");
    window.show();

    // The toggle is cast because the elements of a braced list in a range-for must share one type.
    for (C_KVButton* button : { go, fontOnly, static_cast<C_KVButton*>(toggle), asWidget })
        EXPECT_TRUE(m_centre->CustomizeObject(button)) << button->objectName().toStdString();

    EXPECT_EQ(go->geometry(), QRect(10, 80, 120, 32));
    EXPECT_EQ(go->text(), QString("Go now"));
    ASSERT_TRUE(go->m_font.isValid());
    EXPECT_EQ(go->m_font.textFont().family(), QString("DejaVu Sans"));
    EXPECT_EQ(go->m_font.textFont().pointSize(), 15);
    EXPECT_EQ(go->m_font.textFont().weight(), 75);
    EXPECT_EQ(go->m_font.textColor(), QColor(0, 0, 200));
    ASSERT_TRUE(go->m_fontMouseOver.isValid());
    // The mouse-over font differs from the normal one in family and colour, so a mix-up of the two
    // would show.
    EXPECT_EQ(go->m_fontMouseOver.textFont().family(), QString("DejaVu Serif"));
    EXPECT_EQ(go->m_fontMouseOver.textColor(), QColor(200, 0, 0));
    EXPECT_EQ(Colour(go->m_pixNormal), QColor(Qt::red).rgba());
    EXPECT_EQ(Colour(go->m_pixClick), QColor(Qt::green).rgba());
    EXPECT_EQ(Colour(go->m_pixDisable), QColor(Qt::gray).rgba());

    // Without a mouse-over font in the entry the button keeps its own, which the style fills in.
    EXPECT_EQ(fontOnly->m_font.textFont().pointSize(), 15);
    EXPECT_FALSE(fontOnly->m_fontMouseOver.isValid());
    EXPECT_EQ(fontOnly->text(), QString("Go now"));
    // A toggle shows the text whichever way it stands.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(toggle->text(), QString("Go now"));
    // A button whose entry is a plain widget entry still gets it from the widget step.
    EXPECT_EQ(asWidget->geometry(), QRect(1, 2, 30, 20));
    // A "widget" entry here gives just a geometry, so the text from the constructor stays.
    EXPECT_EQ(asWidget->text(), QString("plain"));
    EXPECT_TRUE(kvtest::SaveShot(window, "toolkit_skin_button"));
}

TEST_F(ToolkitSkinTest, ALinkTakesItsTargetFromAnEntryOrAsWrittenAndALabelMovesWithItsBackground)
{
    QWidget window;
    window.resize(240, 140);
    auto* home = new C_KVLink("before", "https://old.example/", &window);
    home->setObjectName("IDLNK_HOME");
    auto* literal = new C_KVLink("mail", "https://old.example/", &window);
    literal->setObjectName("IDLNK_LITERAL");
    auto* label = new C_KVLabel("on a background", &window);
    label->setGeometry(0, 0, 40, 20);
    // The background is set before the label is customised, because from then on the place in the
    // entry belongs to the background and not to the label.
    label->SetBackground(QPixmap(4, 4));
    label->setObjectName("IDLBL_ON_BACKGROUND");
    window.show();

    for (QWidget* widget : std::initializer_list<QWidget*> { home, literal, label })
        EXPECT_TRUE(m_centre->CustomizeObject(widget)) << widget->objectName().toStdString();
    // "HOME_URL" names an entry in var.ini, so the link gets that entry's value. The "mailto:"
    // address below matches no entry name and is taken as it stands.
    EXPECT_EQ(home->Target(), QString("https://home.example/"));
    EXPECT_EQ(home->text(), QString("Go now"));
    EXPECT_EQ(home->geometry(), QRect(140, 80, 90, 20));
    EXPECT_EQ(literal->Target(), QString("mailto:help@example.org"));
    // The entry has no text, so the link keeps the one it was built with.
    EXPECT_EQ(literal->text(), QString("mail"));
    ASSERT_NE(label->Background(), nullptr);
    EXPECT_EQ(label->Background()->geometry(), QRect(100, 8, 60, 24));
    // The background takes the place [100, 8, 60, 24] from the entry. The label sits inside it, so
    // its own rectangle starts at (0, 0) and has the same 60 x 24 size.
    EXPECT_EQ(label->QLabel::geometry(), QRect(0, 0, 60, 24)) << "the label fills its background";
}

TEST_F(ToolkitSkinTest, TheShippedRestoreButtonGetsItsPlaceAndBigButtonFont)
{
    // SetUp has already loaded the test tree, so customisation is switched off and the skin loaded
    // again before a widget is touched.
    m_centre->SetCustomizable(false, QString());
    ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
    QWidget footer;
    footer.resize(480, 144);
    auto* restore = new C_KVButton(&footer);
    restore->setObjectName("IDBTN_RESTORE");
    restore->setText("START RESTORATION");
    footer.show();
    ASSERT_TRUE(m_centre->CustomizeObject(restore));
    // The place and the text are fixed here and must follow any change to the shipped skin. The
    // button fits the 480 x 144 footer: it ends at 128 + 225 = 353 across and 100 + 30 = 130 down.
    EXPECT_EQ(restore->geometry(), QRect(128, 100, 225, 30));
    EXPECT_EQ(restore->text(), QString("Restore now"));
    // The font is looked up in the centre and not spelled out, so the skin can change it without
    // breaking this test.
    const s_KVSkinFont big = m_centre->GetFont("IDFONT_KVFONT_BIGBUTTON");
    ASSERT_TRUE(big.IsValid());
    ASSERT_TRUE(restore->m_font.isValid());
    EXPECT_EQ(restore->m_font.textFont(), big.font);
    EXPECT_EQ(restore->m_font.textColor(), big.color);
    EXPECT_TRUE(kvtest::SaveShot(footer, "toolkit_skin_restore_button"));
}
