// The tool box on real header clicks: new items on top, the open page closed by its own header.
#include "gui/widgets/C_KVStyle.h"
#include "gui/widgets/C_KVToolBox.h"
#include "tests/gui/centre/KVGuiCentreKit.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace {

// Drives the tool box through the header buttons it creates, which Header finds by their text. A
// new box already holds one page, "#KV#invisible", and each added item goes in at index 0, so
// earlier items move down while that page stays last. Closing the open page means making this last
// page current, and the style has to leave its header unpainted.
QAbstractButton* Header(C_KVToolBox& box, const QString& text)
{
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

TEST(ToolBox, NewItemsGoOnTopAndTheHiddenPageStaysLast)
{
    C_KVToolBox box;
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "#KV#invisible");
    QPixmap image(2, 2);
    image.fill(Qt::red);
    EXPECT_EQ(box.addItem(new QLabel("one"), "One", image), 0);
    // Index 0 again: "One" moves to 1 and the hidden page to 2.
    EXPECT_EQ(box.addItem(new QLabel("two"), "Two"), 0);
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(0), "Two");
    EXPECT_EQ(box.itemText(1), "One");
    EXPECT_EQ(box.itemText(2), "#KV#invisible");
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_EQ(box.getItemPixmap("One").toImage().pixel(0, 0), QColor(Qt::red).rgb());
    EXPECT_TRUE(box.getItemPixmap("Two").isNull());
}

TEST(ToolBox, TheOpenHeaderClosesItsPageAndOpensItAgain)
{
    C_KVToolBox box;
    box.addItem(new QLabel("one"), "One");
    box.addItem(new QLabel("two"), "Two");
    box.resize(240, 200);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QAbstractButton* one = Header(box, "One");
    QAbstractButton* two = Header(box, "Two");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);

    // The order is now Two 0, One 1, hidden 2. Clicking One opens 1, clicking it again moves to 2,
    // a third click returns to 1, and clicking Two opens 0.
    QTest::mouseClick(one, Qt::LeftButton);
    EXPECT_EQ(box.currentIndex(), 1);
    QTest::mouseClick(one, Qt::LeftButton);
    EXPECT_EQ(box.currentIndex(), 2);
    QTest::mouseClick(one, Qt::LeftButton);
    EXPECT_EQ(box.currentIndex(), 1);
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST(ToolBox, TheStyleDoesNotDrawTheHiddenHeader)
{
    s_KVSkinFont fonts[5];
    // Declared before the box so that it outlives it: setStyle does not take ownership.
    C_KVStyle style(fonts, QColor(0, 0, 0), QColor(250, 253, 255));
    C_KVToolBox box;
    box.addItem(new QLabel("one"), "One");
    // QWidget::setStyle does not reach child widgets, so each one is given the style itself. This
    // has to follow addItem, which creates more of them.
    for (QWidget* widget : box.findChildren<QWidget*>())
        widget->setStyle(&style);
    box.setStyle(&style);
    box.resize(240, 120);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QAbstractButton* hidden = Header(box, "#KV#invisible");
    ASSERT_NE(hidden, nullptr);
    const QImage header = hidden->grab().toImage();
    // Nothing but the background under the hidden header.
    const QRgb background = header.pixel(1, 1);
    // Each pixel that differs from the one at (1, 1) adds one, so even a single painted dot fails
    // the test.
    int painted = 0;
    for (int y = 0; y < header.height(); ++y)
        for (int x = 0; x < header.width(); ++x)
            painted += header.pixel(x, y) != background;
    EXPECT_EQ(painted, 0);
    kvgui::SaveScreenshot(box, "toolbox");
}
