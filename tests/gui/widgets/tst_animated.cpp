// The frame animators: the footer's animated label cut from a film strip, and the animated tray icon
// read back through icon(); the ticks are given by the test, one real timer run checks the period.
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVAnimatedLabel.h"
#include "gui/widgets/C_KVAnimatedSystray.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVWaitUntil.h"

#include <QGridLayout>
#include <QIcon>
#include <gtest/gtest.h>

namespace {

// Frame i of a strip is filled with the colour of index i, so a shown frame tells its number.
QColor FrameColour(int index)
{
    return QColor::fromHsv((index * 37) % 360, 200, 40 + index * 6).toRgb();
}

QPixmap Strip(int frames, int frameWidth = 16, int extra = 0)
{
    QImage image(frames * frameWidth + extra, 16, QImage::Format_ARGB32);
    image.fill(Qt::black);
    for (int i = 0; i < frames; ++i)
        for (int x = 0; x < frameWidth; ++x)
            for (int y = 0; y < 16; ++y)
                image.setPixelColor(i * frameWidth + x, y, FrameColour(i));
    return QPixmap::fromImage(image);
}

// The number of the frame a pixmap shows; -1 for none of the strip's.
int FrameOf(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return -1;
    const QColor colour = pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
    for (int i = 0; i < 32; ++i)
        if (FrameColour(i).rgb() == colour.rgb())
            return i;
    return -1;
}

int Shown(const C_KVAnimatedLabel& label)
{
    return FrameOf(label.pixmap(Qt::ReturnByValue));
}

// One tick of the label's frame timer.
void Tick(C_KVAnimatedLabel& label)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&label, "animating", Qt::DirectConnection));
}

int TrayFrame(const C_KVAnimatedSystray& tray)
{
    return FrameOf(tray.icon().pixmap(16, 16));
}

} // namespace

TEST(AnimatedLabel, CutsWholeFramesFromAStrip)
{
    struct Case {
        int stripWidth;
        int frameWidth;
        bool loaded;
        int frames;
    } cases[] = {
        { 64, 16, true, 4 },
        { 70, 16, true, 4 },
        { 16, 16, true, 1 },
        { 15, 16, false, 0 },
        { 64, 0, false, 0 },
        { 64, -16, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stripWidth << " / " << c.frameWidth);
        C_KVAnimatedLabel label;
        const QPixmap strip = Strip(c.stripWidth / 16, 16, c.stripWidth % 16);
        EXPECT_EQ(label.loadBitmap(strip, c.frameWidth), c.loaded);
        ASSERT_EQ(label.FrameCount(), c.frames);
        for (int i = 0; i < c.frames; ++i) {
            EXPECT_EQ(label.Frames().at(i).size(), QSize(16, 16));
            EXPECT_EQ(FrameOf(label.Frames().at(i)), i);
        }
    }

    // A second strip goes before the first; a list goes after.
    C_KVAnimatedLabel label;
    ASSERT_TRUE(label.loadBitmap(Strip(2), 16));
    ASSERT_TRUE(label.loadBitmap(Strip(4).copy(32, 0, 32, 16), 16));
    ASSERT_TRUE(label.loadBitmaps({ Strip(5).copy(64, 0, 16, 16) }));
    EXPECT_FALSE(label.loadBitmaps({}));
    QList<int> order;
    for (const QPixmap& frame : label.Frames())
        order << FrameOf(frame);
    EXPECT_EQ(order, (QList<int> { 2, 3, 0, 1, 4 }));
}

TEST(AnimatedLabel, ShowsAWhiteSquareUntilFramesAreLoaded)
{
    C_KVAnimatedLabel label;
    label.defineState(0, 0, 3, 0.2f);
    label.setState(0);
    const QImage shown = label.pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(shown.size(), QSize(16, 16));
    for (const QPoint point : { QPoint(0, 0), QPoint(8, 8), QPoint(15, 15) })
        EXPECT_EQ(shown.pixelColor(point), QColor(Qt::white));
    EXPECT_FALSE(label.IsAnimating());
}

TEST(AnimatedLabel, AStateCyclesItsFramesAtItsPeriod)
{
    C_KVAnimatedLabel label;
    ASSERT_TRUE(label.loadBitmap(Strip(16), 16));
    // Periods long enough that only the test's ticks count.
    label.defineState(0, 0, 3, 10.0f);
    label.defineState(1, 4, 7, 20.5f);
    label.defineState(2, 2, 2, 10.0f);
    label.defineState(3, 14, 19, 10.0f);

    label.setState(1);
    EXPECT_EQ(label.getState(), 1);
    EXPECT_TRUE(label.IsAnimating());
    EXPECT_EQ(label.Interval(), 20500);
    // The first frame comes with the first tick.
    EXPECT_EQ(Shown(label), -1);
    QList<int> seen;
    for (int i = 0; i < 6; ++i) {
        Tick(label);
        seen << Shown(label);
    }
    EXPECT_EQ(seen, (QList<int> { 4, 5, 6, 7, 4, 5 }));

    // Pausing twice resumes where the animation stopped.
    label.pauseAnimation();
    EXPECT_FALSE(label.IsAnimating());
    label.pauseAnimation();
    EXPECT_TRUE(label.IsAnimating());
    Tick(label);
    EXPECT_EQ(Shown(label), 6);

    // A one-frame state is still; a range past the frames keeps the ones there are.
    label.setState(2);
    EXPECT_EQ(Shown(label), 2);
    EXPECT_FALSE(label.IsAnimating());
    label.setState(3);
    seen.clear();
    for (int i = 0; i < 3; ++i) {
        Tick(label);
        seen << Shown(label);
    }
    EXPECT_EQ(seen, (QList<int> { 14, 15, 14 }));

    // A state past the definitions stops and keeps the image; a negative one changes nothing.
    label.setState(9);
    EXPECT_EQ(label.getState(), 9);
    EXPECT_FALSE(label.IsAnimating());
    EXPECT_EQ(Shown(label), 14);
    label.setState(-1);
    EXPECT_EQ(label.getState(), 9);

    // Started again, it begins at the state's first frame.
    label.setState(0);
    label.stopAnimation();
    label.startAnimation();
    Tick(label);
    EXPECT_EQ(Shown(label), 0);
}

TEST(AnimatedLabel, DefineStateInsertsBeforeTheStateThere)
{
    C_KVAnimatedLabel label;
    ASSERT_TRUE(label.loadBitmap(Strip(4), 16));
    label.defineState(0, 1, 1, 1.0f);
    label.defineState(0, 2, 2, 1.0f);
    label.setState(1);
    EXPECT_EQ(Shown(label), 1);
    label.setState(0);
    EXPECT_EQ(Shown(label), 2);
}

TEST(AnimatedLabel, TheTimerShowsTheFramesByItself)
{
    C_KVAnimatedLabel label;
    ASSERT_TRUE(label.loadBitmap(Strip(4), 16));
    label.defineState(0, 0, 3, 0.02f);
    label.setState(0);
    EXPECT_EQ(label.Interval(), 20);
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Shown(label) == 0; }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Shown(label) == 3; }));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return Shown(label) == 0; }));
}

TEST(AnimatedSystray, ShowsTheFirstImageOfAStateAndCyclesOnTicks)
{
    const QPixmap strip = Strip(6);
    C_KVAnimatedSystray tray;
    tray.AppendAnimations(
        QList<QPixmap> { strip.copy(0, 0, 16, 16), strip.copy(16, 0, 16, 16), strip.copy(32, 0, 16, 16) });
    tray.AppendAnimations(QList<QPixmap> { strip.copy(48, 0, 16, 16) });
    tray.AppendAnimations(QList<QPixmap> {});
    ASSERT_EQ(tray.AnimationCount(), 3);

    tray.SetAnimationState(0);
    EXPECT_EQ(TrayFrame(tray), 0);
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
        tray.Animate();
        seen << TrayFrame(tray);
    }
    EXPECT_EQ(seen, (QList<int> { 1, 2, 0, 1 }));

    // One image: shown at once, the ticks leave it.
    tray.SetAnimationState(1);
    EXPECT_EQ(TrayFrame(tray), 3);
    tray.Animate();
    EXPECT_EQ(TrayFrame(tray), 3);
    // No image, no state there, or a negative state: the icon stays.
    for (int state : { 2, 7, -1 }) {
        tray.SetAnimationState(state);
        tray.Animate();
        EXPECT_EQ(TrayFrame(tray), 3) << state;
    }
    EXPECT_EQ(tray.State(), 7);

    // The owner's timer drives the ticks.
    tray.SetAnimationState(0);
    tray.SetTimeInterval(10);
    tray.StartAnimation();
    EXPECT_TRUE(tray.IsAnimating());
    EXPECT_TRUE(kvtest::WaitUntil([&] { return TrayFrame(tray) == 2; }));
    tray.StopAnimation();
    EXPECT_FALSE(tray.IsAnimating());
}

// Tray images named by the customisation.
class AnimatedSystrayCusto : public kvgui::GuiCentreTest
{
};

TEST_F(AnimatedSystrayCusto, CustomizeAppendsEveryNamedListEvenAnEmptyOne)
{
    kvgui::WriteImage(Tree() + "All/All/Resources/tray/idle.png", FrameColour(1), 16);
    kvgui::WriteImage(Tree() + "All/All/Resources/tray/busy1.png", FrameColour(2), 16);
    kvgui::WriteImage(Tree() + "All/All/Resources/tray/busy2.png", FrameColour(3), 16);
    Write("All/All/var.ini",
        "[ {\"name\": \"SYSTRAY_IMAGES\", \"description\": \"tray\", \"value\": {\"strlist\": [\"TRAY_IDLE\", "
        "\"TRAY_BUSY\"]}},"
        "  {\"name\": \"SYSTRAY_GAPS\", \"description\": \"tray\", \"value\": {\"strlist\": [\"TRAY_IDLE\", "
        "\"TRAY_NONE\", \"TRAY_BUSY\"]}},"
        "  {\"name\": \"TRAY_IDLE\", \"description\": \"tray\", \"value\": {\"strlist\": [\"tray/idle.png\"]}},"
        "  {\"name\": \"TRAY_NONE\", \"description\": \"tray\", \"value\": {\"strlist\": []}},"
        "  {\"name\": \"TRAY_BUSY\", \"description\": \"tray\", \"value\": {\"strlist\": [\"tray/busy1.png\", "
        "\"tray/missing.png\", "
        "\"tray/busy2.png\"]}} ]");
    m_centre->SetCustomizable(true, Tree());
    ASSERT_TRUE(m_centre->LoadCusto(QStringLiteral("en_GB")));

    C_KVAnimatedSystray complete;
    EXPECT_TRUE(complete.Customize(QStringLiteral("SYSTRAY_IMAGES")));
    ASSERT_EQ(complete.AnimationCount(), 2);
    EXPECT_EQ(FrameOf(complete.Animation(0).first()), 1);
    ASSERT_EQ(complete.Animation(1).size(), 3);
    // A missing file is a transparent pixel in its place.
    EXPECT_EQ(complete.Animation(1).at(1).size(), QSize(1, 1));
    EXPECT_EQ(complete.Animation(1).at(1).toImage().pixelColor(0, 0).alpha(), 0);
    complete.SetAnimationState(1);
    EXPECT_EQ(TrayFrame(complete), 2);

    C_KVAnimatedSystray gaps;
    EXPECT_FALSE(gaps.Customize(QStringLiteral("SYSTRAY_GAPS")));
    ASSERT_EQ(gaps.AnimationCount(), 3);
    EXPECT_TRUE(gaps.Animation(1).isEmpty());
    gaps.SetAnimationState(2);
    EXPECT_EQ(TrayFrame(gaps), 2);

    C_KVAnimatedSystray none;
    EXPECT_FALSE(none.Customize(QStringLiteral("SYSTRAY_MISSING")));
    EXPECT_EQ(none.AnimationCount(), 0);
}

// The shipped footer strip, cut as the footer cuts it: four states of four frames.
class FooterAnimation : public kvgui::GuiCentreTest
{
};

TEST_F(FooterAnimation, TheShippedStripGivesFourStatesOfFourFrames)
{
    ASSERT_TRUE(m_centre->LoadCusto(QStringLiteral("en_GB")));
    const QPixmap strip = m_centre->GetPixmapByID(QStringLiteral("IDRSC_anim_footer"));
    ASSERT_EQ(strip.size(), QSize(256, 16));

    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor("#eef1f4"));
    sheet.setPalette(palette);
    auto* grid = new QGridLayout(&sheet);
    C_KVAnimatedLabel footer;
    ASSERT_TRUE(footer.loadBitmap(strip, 16));
    ASSERT_EQ(footer.FrameCount(), 16);
    for (int state = 0; state < 4; ++state) {
        EXPECT_TRUE(footer.defineState(state, state * 4, state * 4 + 3, 0.2f));
        for (int frame = 0; frame < 4; ++frame) {
            const QPixmap shown = footer.Frames().at(state * 4 + frame);
            // Every frame draws something, and the frames of a state differ.
            const QImage image = shown.toImage();
            int drawn = 0;
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 16; ++y)
                    drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
            EXPECT_GT(drawn, 10);
            if (frame > 0) {
                EXPECT_NE(image, footer.Frames().at(state * 4).toImage());
            }
            auto* cell = new QLabel(&sheet);
            cell->setPixmap(shown.scaled(48, 48, Qt::KeepAspectRatio, Qt::FastTransformation));
            grid->addWidget(cell, state, frame);
        }
    }
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(kvtest::SaveShot(sheet, QStringLiteral("animated_footer_frames")));
}
