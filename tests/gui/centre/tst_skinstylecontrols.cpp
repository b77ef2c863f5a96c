// Which of its 53 images the skin style paints for each control and state, on real widgets: a
// customisation tree gives every image slot a one-colour image of its own, loaded through the centre.
#include "gui/widgets/C_KVButtonOnOff.h"
#include "gui/widgets/C_KVStyle.h"
#include "gui/widgets/C_KVTabButton.h"
#include "gui/widgets/C_KVToolBox.h"
#include "gui/widgets/C_KVVTabButton.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/gui/widgets/KVWidgetShots.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOption>
#include <QTest>

#include <functional>

namespace {

// Larger than every pair of nine-slice borders the style uses, so that all nine parts are drawn.
constexpr int kSide = 12;

// Gives each slot its own colour, as red grows by 4 per slot. The components stay within 0 to 255
// up to slot 60, where green reaches 240 - 240 = 0; a table with more images needs another
// formula. Slot 52, the last of the 53, has red 218 and green 32.
QColor SlotColour(int slot)
{
    return QColor(10 + slot * 4, 240 - slot * 4, (slot * 37) % 256);
}

// initStyleOption() is protected in Qt; this type and the two after it make it public, so the
// tests can ask the style for part rectangles with an option filled by the widget itself.
struct Spin : QSpinBox {
    using QSpinBox::initStyleOption;
};
struct Bar : QScrollBar {
    using QScrollBar::initStyleOption;
};
struct Combo : QComboBox {
    using QComboBox::initStyleOption;
};

class SkinStyleControls : public kvgui::GuiCentreTest
{
protected:
    // Builds the customisation tree before loading it: an image and an entry for each slot, then
    // the list of entries, then LoadCusto(). A failed ASSERT in SetUp() keeps the test body from
    // running, so the tests use m_style without checking it.
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        QByteArray entries = "[\n";
        for (int slot = 0; slot < KVIMG_Count; ++slot) {
            const QString file = QStringLiteral("s%1.png").arg(slot);
            // The entry gives only the file name, while the image itself goes into the tree's
            // Resources/Widget folder.
            kvgui::WriteImage(Tree() + "All/All/Resources/Widget/" + file, SlotColour(slot), kSide);
            entries += QStringLiteral("{\"name\": \"%1\", \"description\": \"slot\", \"value\": \"%2\"}%3\n")
                           .arg(QLatin1String(C_KVStyle::kImageIds[slot]), file,
                               slot + 1 < KVIMG_Count ? QStringLiteral(",") : QString())
                           .toUtf8();
        }
        Write("All/All/resource.ini", entries + "]\n");
        m_centre->SetCustomizable(true, Tree());
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        // The skin style has to be installed on the application by now; with another style in
        // place the cast gives null and the test stops here.
        m_style = dynamic_cast<C_KVStyle*>(QApplication::style());
        ASSERT_NE(m_style, nullptr);
    }

    // The widget painted on its own, as it shows on screen.
    static QImage Shot(QWidget& widget) { return widget.grab().toImage(); }

    // Belongs to the application, so the fixture doesn't delete it.
    C_KVStyle* m_style = nullptr;
};

} // namespace

TEST_F(SkinStyleControls, EverySlotComesFromItsIdentifier)
{
    // Each entry was written under kImageIds[slot] with that slot's colour, so the right colour at
    // a slot shows that the style asked for the same identifier.
    for (int slot = 0; slot < KVIMG_Count; ++slot) {
        SCOPED_TRACE(C_KVStyle::kImageIds[slot]);
        const QPixmap* image = m_style->getPixmap(slot);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->size(), QSize(kSide, kSide));
        EXPECT_EQ(image->toImage().pixelColor(kSide / 2, kSide / 2), SlotColour(slot));
    }
    // KVIMG_Count is one past the last slot; a number outside the table on either side gives null.
    EXPECT_EQ(m_style->getPixmap(KVIMG_Count), nullptr);
    EXPECT_EQ(m_style->getPixmap(-1), nullptr);
}

TEST_F(SkinStyleControls, ButtonsPickTheImageOfTheirState)
{
    // No slot has this colour, since their green is at least 32, so it can only come from the
    // button's own image.
    const QColor own(255, 0, 255);
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        int slot; // -1: the button's own image
    };
    const Case cases[] = {
        { "plain", [] { return new QPushButton("Plain"); }, KVIMG_PushButton },
        { "plain disabled",
            [] {
                auto* b = new QPushButton("Plain");
                b->setEnabled(false);
                return b;
            },
            KVIMG_PushButton_Disabled },
        { "plain checked",
            [] {
                auto* b = new QPushButton("Checked");
                b->setCheckable(true);
                b->setChecked(true);
                return b;
            },
            KVIMG_PushButtonON_Clicked },
        { "skinned button", [] { return new C_KVButton("Skinned"); }, KVIMG_PushButton },
        { "skinned button, own image",
            [own] {
                auto* b = new C_KVButton("Own");
                b->m_pixNormal = kvtest::Solid(kSide, kSide, own);
                return b;
            },
            -1 },
        { "skinned button, own image, disabled",
            [own] {
                auto* b = new C_KVButton("Own");
                // Once disabled, the button gives up its own image for the skin's disabled one.
                b->m_pixNormal = kvtest::Solid(kSide, kSide, own);
                b->setEnabled(false);
                return b;
            },
            KVIMG_PushButton_Disabled },
        { "two-state on", [] { return new C_KVButtonOnOff; }, KVIMG_PushButtonON },
        { "two-state off",
            [] {
                // A new two-state button is on, as the row above relies on, so only off has to be
                // set.
                auto* b = new C_KVButtonOnOff;
                b->SetOn(false);
                return b;
            },
            KVIMG_PushButtonOFF },
        { "two-state on, disabled",
            [] {
                auto* b = new C_KVButtonOnOff;
                b->setEnabled(false);
                return b;
            },
            KVIMG_PushButtonON_Disabled },
        { "two-state never takes its own images",
            [own] {
                // The button's own image is set but must be ignored: the on and enabled states
                // alone pick the picture here.
                auto* b = new C_KVButtonOnOff;
                b->m_pixNormal = kvtest::Solid(kSide, kSide, own);
                return b;
            },
            KVIMG_PushButtonON },
        { "tab idle", [] { return new C_KVTabButton("Tab"); }, KVIMG_TabBarButton },
        { "tab checked",
            [] {
                auto* b = new C_KVTabButton("Tab");
                b->setChecked(true);
                return b;
            },
            KVIMG_TabBarButton_Clicked },
        { "tab disabled",
            [] {
                // For these tabs the disabled state changes nothing: idle and checked ones keep
                // the image they have when enabled.
                auto* b = new C_KVTabButton("Tab");
                b->setEnabled(false);
                return b;
            },
            KVIMG_TabBarButton },
        { "tab checked, disabled",
            [] {
                auto* b = new C_KVTabButton("Tab");
                b->setChecked(true);
                b->setEnabled(false);
                return b;
            },
            KVIMG_TabBarButton_Clicked },
        { "tab pressed",
            [] {
                // setDown() gives the pressed look without a mouse and without checking the tab.
                auto* b = new C_KVTabButton("Tab");
                b->setDown(true);
                return b;
            },
            KVIMG_TabBarButton_Clicked },
        { "tab checked, own click image",
            [own] {
                // A checked tab takes its own m_pixClick before the skin's clicked image.
                auto* b = new C_KVTabButton("Tab");
                b->m_pixClick = kvtest::Solid(kSide, kSide, own);
                b->setChecked(true);
                return b;
            },
            -1 },
        { "vertical tab idle", [] { return new C_KVVTabButton("Tab"); }, KVIMG_VerticalTabBarButton },
        { "vertical tab checked",
            [] {
                auto* b = new C_KVVTabButton("Tab");
                b->setChecked(true);
                return b;
            },
            KVIMG_VerticalTabBarButton_Clicked },
        { "line edit", [] { return new QLineEdit; }, KVIMG_LineEdit },
        { "progress bar",
            [] {
                // A new progress bar has no progress to draw, so the groove alone is seen; the
                // text is switched off to keep it out of the picture.
                auto* bar = new QProgressBar;
                bar->setTextVisible(false);
                return bar;
            },
            KVIMG_ProgressBarGroove },
        { "progress bar, disabled",
            [] {
                auto* bar = new QProgressBar;
                bar->setTextVisible(false);
                bar->setEnabled(false);
                return bar;
            },
            KVIMG_ProgressBarGroove_Disabled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> widget(c.make());
        widget->resize(90, 30);
        // Away from the centre, where the label goes.
        EXPECT_EQ(Shot(*widget).pixelColor(2, 2), c.slot < 0 ? own : SlotColour(c.slot));
    }
}

TEST_F(SkinStyleControls, IndicatorsPickTheImageOfTheirState)
{
    struct Case {
        bool radio;
        bool enabled;
        Qt::CheckState state;
        int slot;
    };
    const Case cases[] = {
        { false, true, Qt::Unchecked, KVIMG_CheckBox },
        { false, true, Qt::Checked, KVIMG_CheckBox_Checked },
        { false, true, Qt::PartiallyChecked, KVIMG_CheckBox_Tristate },
        { false, false, Qt::Unchecked, KVIMG_CheckBox_Disabled },
        { false, false, Qt::Checked, KVIMG_CheckBox_Checked_Disabled },
        { false, false, Qt::PartiallyChecked, KVIMG_CheckBox_Tristate_Disabled },
        { true, true, Qt::Unchecked, KVIMG_RadioButton },
        { true, true, Qt::Checked, KVIMG_RadioButton_Checked },
        { true, false, Qt::Unchecked, KVIMG_RadioButton_Disabled },
        { true, false, Qt::Checked, KVIMG_RadioButton_Checked_Disabled },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.radio ? "radio " : "check ") << c.enabled << " " << c.state);
        std::unique_ptr<QAbstractButton> button;
        if (c.radio) {
            button = std::make_unique<QRadioButton>("Choice");
            button->setChecked(c.state == Qt::Checked);
        } else {
            auto* box = new QCheckBox("Choice");
            box->setTristate(true);
            box->setCheckState(c.state);
            button.reset(box);
        }
        button->setEnabled(c.enabled);
        button->resize(100, 24);
        QStyleOptionButton option;
        // initFrom() copies the button's size and state, so it comes after setEnabled() and
        // resize(); the indicator's place is worked out from that copy.
        option.initFrom(button.get());
        const QRect indicator = m_style->subElementRect(
            c.radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button.get());
        // Drawn at its natural size from the indicator's top-left corner.
        const QImage shot = Shot(*button);
        // The image is 12 x 12, so offsets 1 and 11 are inside it and 12 is the first pixel
        // outside on both axes; an image drawn larger would fail the last check.
        EXPECT_EQ(shot.pixelColor(indicator.topLeft() + QPoint(1, 1)), SlotColour(c.slot));
        EXPECT_EQ(shot.pixelColor(indicator.topLeft() + QPoint(kSide - 1, kSide - 1)), SlotColour(c.slot));
        EXPECT_NE(shot.pixelColor(indicator.topLeft() + QPoint(kSide, kSide)), SlotColour(c.slot));
    }
}

TEST_F(SkinStyleControls, ComplexControlsPickTheImagesOfTheirParts)
{
    for (bool enabled : { true, false }) {
        SCOPED_TRACE(enabled);
        Spin spin;
        spin.setEnabled(enabled);
        spin.resize(80, 26);
        QStyleOptionSpinBox spinOption;
        spin.initStyleOption(&spinOption);
        const QImage spinShot = Shot(spin);
        const QRect up = m_style->subControlRect(QStyle::CC_SpinBox, &spinOption, QStyle::SC_SpinBoxUp, &spin);
        const QRect down = m_style->subControlRect(QStyle::CC_SpinBox, &spinOption, QStyle::SC_SpinBoxDown, &spin);
        EXPECT_EQ(spinShot.pixelColor(up.center()), SlotColour(enabled ? KVIMG_ArrowUp : KVIMG_ArrowUp_Disabled));
        // A new spin box stands at its minimum of 0 and can't step down, yet the enabled arrow is
        // expected: the image follows the widget's state, not the steps left.
        EXPECT_EQ(spinShot.pixelColor(down.center()), SlotColour(enabled ? KVIMG_ArrowDown : KVIMG_ArrowDown_Disabled));

        Combo combo;
        combo.addItem("Daily");
        combo.setEnabled(enabled);
        combo.resize(120, 24);
        QStyleOptionComboBox comboOption;
        combo.initStyleOption(&comboOption);
        const QImage comboShot = Shot(combo);
        const QRect arrow
            = m_style->subControlRect(QStyle::CC_ComboBox, &comboOption, QStyle::SC_ComboBoxArrow, &combo);
        const QRect field
            = m_style->subControlRect(QStyle::CC_ComboBox, &comboOption, QStyle::SC_ComboBoxEditField, &combo);
        // The combo's button and field have the same image whether enabled or not. The field is
        // probed near its left edge in row 1 to keep clear of the item's text.
        EXPECT_EQ(comboShot.pixelColor(arrow.center()), SlotColour(KVIMG_ComboButton));
        EXPECT_EQ(comboShot.pixelColor(field.left() + 2, 1), SlotColour(KVIMG_ComboEdit));

        for (Qt::Orientation orientation : { Qt::Horizontal, Qt::Vertical }) {
            const bool horizontal = orientation == Qt::Horizontal;
            SCOPED_TRACE(horizontal);
            Bar bar;
            bar.setOrientation(orientation);
            bar.setRange(0, 100);
            // With a range of 100 and a page of 30 the slider is shorter than its track, so it can
            // be probed apart from the arrow button.
            bar.setPageStep(30);
            bar.setEnabled(enabled);
            bar.resize(horizontal ? QSize(160, 16) : QSize(16, 160));
            QStyleOptionSlider barOption;
            bar.initStyleOption(&barOption);
            const QImage barShot = Shot(bar);
            const QRect slider
                = m_style->subControlRect(QStyle::CC_ScrollBar, &barOption, QStyle::SC_ScrollBarSlider, &bar);
            const QRect add
                = m_style->subControlRect(QStyle::CC_ScrollBar, &barOption, QStyle::SC_ScrollBarAddLine, &bar);
            // The slider has an image for each orientation, while the end arrow uses the shared
            // arrow images: right when horizontal, and when vertical the same down arrow as the
            // spin box.
            const int sliderSlot = horizontal
                ? (enabled ? KVIMG_ScrollBarHorizontalSlider : KVIMG_ScrollBarHorizontalSlider_Disabled)
                : (enabled ? KVIMG_ScrollBarVerticalSlider : KVIMG_ScrollBarVerticalSlider_Disabled);
            const int arrowSlot = horizontal ? (enabled ? KVIMG_ArrowRight : KVIMG_ArrowRight_Disabled)
                                             : (enabled ? KVIMG_ArrowDown : KVIMG_ArrowDown_Disabled);
            EXPECT_EQ(barShot.pixelColor(slider.center()), SlotColour(sliderSlot));
            EXPECT_EQ(barShot.pixelColor(add.center()), SlotColour(arrowSlot));
        }
    }
}

TEST_F(SkinStyleControls, ToolBoxHeadersShowTheirArrowAndTheHiddenOneNothing)
{
    C_KVToolBox box;
    box.addItem(new QLabel("one"), "One");
    box.addItem(new QLabel("two"), "Two", kvtest::Solid(6, 6, QColor(255, 0, 255)));
    box.resize(240, 200);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The headers are child buttons the box makes itself, so they are found by their text. The
    // third one, "#KV#invisible", was not added by the test.
    QAbstractButton* two = nullptr;
    QAbstractButton* one = nullptr;
    QAbstractButton* hidden = nullptr;
    for (QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        if (button->text() == "Two")
            two = button;
        else if (button->text() == "One")
            one = button;
        else if (button->text() == "#KV#invisible")
            hidden = button;
    }
    ASSERT_TRUE(one && two && hidden);
    ASSERT_EQ(box.currentIndex(), 0);

    // Page One is current, so open is the header whose page is not shown, with the up arrow, and
    // closed is the current page's header, with the down arrow.
    const QImage open = Shot(*two);
    const QImage closed = Shot(*one);
    const int middle = open.height() / 2;
    EXPECT_EQ(open.pixelColor(1, 1), SlotColour(KVIMG_ToolBoxTab));
    // The item image at the left (from x = 5), the arrow at the right (ending 5 pixels from the edge).
    EXPECT_EQ(open.pixelColor(7, middle), QColor(255, 0, 255));
    // The arrow is 12 wide and ends 5 from the edge, so it covers width - 17 to width - 6, and
    // width - 8 lies inside.
    EXPECT_EQ(open.pixelColor(open.width() - 8, middle), SlotColour(KVIMG_ToolBoxArrowUp));
    EXPECT_EQ(closed.pixelColor(closed.width() - 8, middle), SlotColour(KVIMG_ToolBoxArrowDown));

    const QImage nothing = Shot(*hidden);
    // The header's own corner serves as reference, so the test needs no fixed background colour.
    // The last check is needed because a header filled with the tab image alone would match its
    // own corner everywhere.
    const QColor background = nothing.pixelColor(0, 0);
    for (const QPoint& at : { QPoint(1, 1), QPoint(nothing.width() - 8, nothing.height() / 2) })
        EXPECT_EQ(nothing.pixelColor(at), background);
    EXPECT_NE(background, SlotColour(KVIMG_ToolBoxTab));
}

TEST_F(SkinStyleControls, AHoveredButtonShowsTheBlendOfItsFade)
{
    QWidget window;
    window.resize(200, 80);
    auto* button = new C_KVButton("Fade", &window);
    button->setGeometry(20, 20, 100, 30);
    auto* plain = new QPushButton("Plain", &window);
    plain->setGeometry(20, 50, 100, 25);
    auto clock = std::make_unique<kvtest::C_KVTestClock>();
    // The button takes over the clock below; this plain pointer lets the test go on steering it,
    // and is valid only while the button keeps the clock.
    kvtest::C_KVTestClock* steps = clock.get();
    // The fade stops half-way: from then on each step adds nothing.
    steps->onRestart = [&] {
        if (button->Alpha() >= 100)
            steps->step = 0;
    };
    button->SetFadeClock(std::move(clock));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Parks the pointer outside both buttons first, so that the next move enters the button
    // wherever the pointer was before.
    QTest::mouseMove(&window, QPoint(190, 10));
    QTest::mouseMove(button, QPoint(50, 15));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return button->Alpha() >= 100; }));

    const int alpha = button->Alpha();
    // At 255 the blend would be the highlight image itself and the test would prove nothing about
    // the fade.
    ASSERT_LT(alpha, 255);
    const QImage from = m_style->getPixmap(KVIMG_PushButton)->toImage();
    const QImage to = m_style->getPixmap(KVIMG_PushButton_Clicked)->toImage();
    const QColor expected = C_KVStyle::BlendImages(from, to, alpha).pixelColor(0, 0);
    EXPECT_EQ(Shot(*button).pixelColor(2, 2), expected);
    EXPECT_NE(expected, SlotColour(KVIMG_PushButton));

    // A plain button under the mouse takes the highlight image whole.
    QTest::mouseMove(plain, QPoint(50, 12));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return plain->underMouse(); }));
    EXPECT_EQ(Shot(*plain).pixelColor(2, 2), SlotColour(KVIMG_PushButton_Clicked));
}

TEST_F(SkinStyleControls, DisabledTextIsFaintGrey)
{
    QPushButton button("Backup now");
    button.setEnabled(false);
    button.resize(120, 30);
    const QImage shot = Shot(button);
    // The disabled image has one colour, so a pixel that differs from it was touched by the text.
    const QColor panel = SlotColour(KVIMG_PushButton_Disabled);
    // Text of 200,200,200 at alpha 100 moves a pixel at most 100/255 of the way from the panel's colour.
    int changed = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel == panel)
                continue;
            ++changed;
            // For a panel with red 50 the limit is 150 * 100 / 255 + 1 = 59, the 1 leaving room
            // for rounding. Red may only rise, which supposes a panel red below 200, that is a
            // slot no higher than 47.
            ASSERT_LE(std::abs(pixel.red() - panel.red()), (200 - panel.red()) * 100 / 255 + 1) << x << "," << y;
            ASSERT_GE(pixel.red(), panel.red()) << x << "," << y;
        }
    }
    // Without this a button that drew no text at all would pass the loop.
    EXPECT_GT(changed, 10);
}

TEST_F(SkinStyleControls, TheButtonIconGoesWhereTheButtonSays)
{
    const QColor magenta(255, 0, 255);
    QPixmap icon(10, 10);
    icon.fill(magenta);
    // An iconPos of QPoint(), that is (0,0), leaves the place to the style; the last row's value
    // is taken as it stands, without regard to the label.
    struct Case {
        const char* name;
        QString text;
        QPoint iconPos;
        QPoint expected; // the icon's top-left corner
    };
    // The label rectangle of a 100 x 40 button under the classic metrics, its top moved down 3 pixels.
    C_KVButton probe;
    probe.resize(100, 40);
    QStyleOptionButton option;
    option.initFrom(&probe);
    QRect label = m_style->subElementRect(QStyle::SE_PushButtonContents, &option, &probe);
    // setTop() moves only the upper edge, so the rectangle loses 3 pixels of height and its centre
    // goes down by about half of that.
    label.setTop(label.top() + 3);
    // The icon is 10 x 10, so half of it, (5,5), is taken off the centre to get its top-left
    // corner.
    const Case cases[] = {
        { "no text: centred", QString(), QPoint(), label.center() - QPoint(5, 5) },
        { "with text: at the label's corner", "Go", QPoint(), label.topLeft() },
        { "its own place", "Go", QPoint(80, 24), QPoint(80, 24) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C_KVButton button(icon, c.text);
        button.resize(100, 40);
        button.SetIconPos(c.iconPos);
        const QImage shot = Shot(button);
        EXPECT_EQ(shot.pixelColor(c.expected), magenta);
        EXPECT_EQ(shot.pixelColor(c.expected + QPoint(9, 9)), magenta);
        EXPECT_NE(shot.pixelColor(c.expected - QPoint(1, 1)), magenta);
    }
}
