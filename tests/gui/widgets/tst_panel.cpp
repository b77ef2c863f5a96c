/*
 * Renders widgets into images with grab() and compares single pixels with known skin colours, so a
 * wrong slice shows up as a wrong colour. The panel tests go from exact slice borders to
 * whole-image stretching, then to the window mask and the enter signal. Another test reads text
 * colours from the palettes of the controls. The last one puts panels and controls together,
 * hovers a button and saves one picture per panel size.
 */
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVCheckBox.h"
#include "gui/widgets/C_KVComboBox.h"
#include "gui/widgets/C_KVPanel.h"
#include "gui/widgets/C_KVRadioButton.h"
#include "tests/support/KVWaitUntil.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A 30 x 30 skin of nine colour blocks of 10: each slice of the panel shows which block it came from,
// with a transparent top-left corner pixel.
QPixmap NineBlocks()
{
    QImage image(30, 30, QImage::Format_ARGB32);
    const QColor blocks[3][3] = { { Qt::red, Qt::green, Qt::blue }, { Qt::cyan, Qt::white, Qt::magenta },
        { Qt::yellow, Qt::gray, Qt::black } };
    // Integer division picks the block: pixel (25, 5) gives blocks[0][2], blue, and (10, 5) gives
    // blocks[0][1], green.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            image.setPixelColor(x, y, blocks[y / 10][x / 10]);
    image.setPixelColor(0, 0, Qt::transparent);
    return QPixmap::fromImage(image);
}

// Renders the whole widget again on each call, so the tests that sample many points keep one image
// instead. The coordinates are image pixels, which match widget coordinates only at a device pixel
// ratio of 1.
QColor At(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

} // namespace

TEST(KVPanel, NineSlicesKeepCornersAndStretchTheRest)
{
    C_KVPanel panel;
    panel.SetSkin(NineBlocks(), C_KVPanelBorder(10, 10, 10, 10));
    struct Case {
        int w, h;
    };
    // The first size is the skin's own, where nothing stretches; the other two must keep 10 px
    // borders while the middle grows.
    for (const Case& c : { Case { 30, 30 }, Case { 100, 60 }, Case { 250, 120 } }) {
        panel.setGeometry(0, 0, c.w, c.h);
        const QImage image = panel.grab().toImage();
        EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red)) << c.w;
        EXPECT_EQ(image.pixelColor(9, 9), QColor(Qt::red)) << "corner at natural size " << c.w;
        // Together with (9, 9) this pins the corner to exactly 10 px. A corner scaled with the
        // panel would be about 33 px wide at a width of 100 and still be red here.
        EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::green)) << c.w;
        // First column of the right border: at a width of 100, x = 90 is blue, and x = 89, checked
        // next at mid-height, still belongs to the centre.
        EXPECT_EQ(image.pixelColor(c.w - 10, 5), QColor(Qt::blue)) << c.w;
        EXPECT_EQ(image.pixelColor(c.w - 11, c.h / 2), QColor(Qt::white)) << c.w;
        EXPECT_EQ(image.pixelColor(c.w - 5, c.h / 2), QColor(Qt::magenta)) << c.w;
        EXPECT_EQ(image.pixelColor(5, c.h - 1), QColor(Qt::yellow)) << c.w;
        EXPECT_EQ(image.pixelColor(c.w / 2, c.h - 3), QColor(Qt::gray)) << c.w;
        EXPECT_EQ(image.pixelColor(c.w - 1, c.h - 1), QColor(Qt::black)) << c.w;
    }
}

TEST(KVPanel, ZeroBordersStretchTheWholeImageAndNarrowPanelsSkipTheCentre)
{
    C_KVPanel stretched;
    // With no borders the 30 px image scales as a whole, by 3 at 90 px. Sample 15 maps back to
    // source pixel 5, 45 to 15 and 75 to 25, all mid-block, so smoothing at the block edges cannot
    // disturb them.
    stretched.SetSkin(NineBlocks(), C_KVPanelBorder());
    stretched.setGeometry(0, 0, 90, 90);
    EXPECT_EQ(At(stretched, 15, 15), QColor(Qt::red)) << "a 10 px block becomes 30 px";
    EXPECT_EQ(At(stretched, 45, 45), QColor(Qt::white));
    EXPECT_EQ(At(stretched, 75, 75), QColor(Qt::black));

    // 15 wide with borders of 10 and 10: no centre and no top or bottom edge.
    C_KVPanel narrow;
    narrow.setAttribute(Qt::WA_TranslucentBackground);
    narrow.SetSkin(NineBlocks(), C_KVPanelBorder(10, 10, 10, 10));
    narrow.setGeometry(0, 0, 15, 40);
    const QImage image = narrow.grab().toImage();
    // The borders need 20 px and have 15, so x = 7 falls within a border. The check rules out the
    // white centre without saying which border is painted there.
    EXPECT_NE(image.pixelColor(7, 20), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(2, 20), QColor(Qt::cyan));

    C_KVPanel bare;
    bare.setGeometry(0, 0, 20, 20);
    bare.DrawBorder(true, Qt::SolidLine, Qt::red);
    // In a one-bit mask image, index 1 is a pixel that belongs to the shape and 0 one that is cut
    // away.
    EXPECT_EQ(bare.GetMask().toImage().pixelIndex(0, 0), 1) << "the outline is in the mask";
    EXPECT_EQ(bare.GetMask().toImage().pixelIndex(10, 10), 0) << "no skin paints nothing";
}

TEST(KVPanel, MaskDropsTransparentCornersAndEnterIsSignalled)
{
    QWidget window;
    window.resize(400, 300);
    // Declared after the window it is later parented to, so it is destroyed first and detaches
    // itself; the window's destructor then never deletes an object on the stack.
    C_KVPanel panel;
    panel.SetSkin(kvtest::RoundedSkin(40, 40, 10, Qt::darkBlue, Qt::lightGray), C_KVPanelBorder(10, 10, 10, 10));
    panel.setGeometry(100, 100, 120, 80);
    const QImage mask = panel.GetMask().toImage();
    ASSERT_EQ(mask.size(), QSize(120, 80));
    // The last valid pixel of a 120 x 80 mask is (119, 79).
    for (const QPoint corner : { QPoint(0, 0), QPoint(119, 0), QPoint(119, 79), QPoint(0, 79) })
        EXPECT_EQ(mask.pixelIndex(corner), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(mask.pixelIndex(60, 40), 1);
    // The middle of the very first row is solid, so the rounding cuts only the corners and not the
    // whole edge.
    EXPECT_EQ(mask.pixelIndex(60, 0), 1);

    panel.setParent(&window);
    // Changing the parent hides a widget, so it needs its own show() to appear with the window.
    panel.show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy entered(&panel, &C_KVPanel::MouseEntered);
    QTest::mouseMove(&window, QPoint(5, 5));
    QTest::mouseMove(&panel, QPoint(60, 40));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return entered.count() == 1; }));
    // The && stops at the first call that returns false, so the later ones run only if the earlier
    // ones succeed.
    EXPECT_TRUE(panel.Init() && panel.Connect() && panel.Customize() && panel.Shut());
}

TEST(KVControls, TextColoursByRole)
{
    C_KVFont font(QFont(QStringLiteral("DejaVu Sans"), 11), QColor(200, 10, 10));
    C_KVCheckBox check(QStringLiteral("Check"), font);
    C_KVRadioButton radio(QStringLiteral("Radio"), font);
    C_KVComboBox combo(font);
    const QColor base = QApplication::palette().color(QPalette::Text);
    // The casts give the list one element type; the two pointer types differ and would not deduce.
    for (QWidget* widget : { static_cast<QWidget*>(&check), static_cast<QWidget*>(&radio) }) {
        // Reads the Disabled group because a colour set for the active group alone would not reach
        // it; the combo box is checked through Inactive for the same reason.
        EXPECT_EQ(widget->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(200, 10, 10));
        EXPECT_EQ(widget->palette().color(QPalette::Text), base) << "only WindowText";
        EXPECT_EQ(widget->font().pointSize(), 11);
    }
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        EXPECT_EQ(combo.palette().color(QPalette::Inactive, role), QColor(200, 10, 10)) << role;
    // Measured with the widget's own font, so the expected width holds whichever font the system
    // substitutes.
    EXPECT_EQ(check.getTextWidth(), QFontMetrics(check.font()).horizontalAdvance(QStringLiteral("Check")));
}

TEST(KVPanel, ScreenshotsOfPanelsWithButtonsAtEachFadeLevelAndControls)
{
    const QPixmap skin = kvtest::RoundedSkin(40, 40, 10, QColor(40, 70, 120), QColor(235, 240, 248));
    const QSize sizes[] = { QSize(200, 120), QSize(420, 160), QSize(640, 220) };
    int index = 0;
    for (const QSize size : sizes) {
        C_KVPanel panel(nullptr, Qt::FramelessWindowHint);
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.SetSkin(skin, C_KVPanelBorder(10, 10, 10, 10));
        panel.setGeometry(0, 0, size.width(), size.height());
        QWidget& window = panel;
        // Until the skin style is installed the buttons draw as plain push buttons: normal, under the
        // mouse (fading in) and disabled.
        const char* names[] = { "Normal", "Hover", "Disabled" };
        C_KVButton* buttons[3];
        for (int i = 0; i < 3; ++i) {
            // The panel owns its children and deletes them when it leaves scope at the end of each
            // round.
            buttons[i] = new C_KVButton(QString::fromLatin1(names[i]), &panel);
            buttons[i]->setGeometry(15 + i * 80, 15, 75, 25);
        }
        buttons[2]->setEnabled(false);
        auto* check = new C_KVCheckBox(QStringLiteral("Documents"), &panel);
        check->setGeometry(15, 50, 120, 20);
        check->setChecked(true);
        auto* radio = new C_KVRadioButton(QStringLiteral("Original place"), &panel);
        radio->setGeometry(15, 75, 140, 20);
        radio->setChecked(true);
        auto* combo = new C_KVComboBox(&panel);
        combo->addItems({ QStringLiteral("English"), QStringLiteral("Français") });
        combo->setGeometry(size.width() - 130, 50, 110, 25);
        combo->setTextColor(QColor(20, 60, 140));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Puts the pointer in the bottom-right corner, clear of the buttons, so that the next move
        // really enters the middle one.
        QTest::mouseMove(&window, QPoint(size.width() - 5, size.height() - 5));
        QTest::mouseMove(buttons[1], QPoint(5, 5));
        EXPECT_TRUE(kvtest::WaitUntil([&] { return buttons[1]->hasMouseOver(); }));
        const QImage shot = panel.grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0) << "transparent corner at natural size";
        // Row 2 lies above the controls, which start at y = 15, so the colour seen is the skin's
        // top edge.
        EXPECT_EQ(shot.pixelColor(size.width() / 2, 2), QColor(40, 70, 120));
        EXPECT_TRUE(kvtest::SaveShot(window, QStringLiteral("panel_%1").arg(index++)));
    }
}
