/*
 * Checks how the skinned buttons fade under the mouse, what they hand to the style for painting,
 * and how the on/off button changes its text. Time comes from a test clock whose step the test
 * chooses, so the alpha values of a fade can be foretold exactly. The fixture's hook on that clock
 * collects the alpha values, while a recording style keeps the options of each paint. Mouse moves
 * and paints arrive through the event loop, so the tests wait for a condition before they read a
 * result.
 */
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVButtonOnOff.h"
#include "tests/support/KVWaitUntil.h"

#include <QCommonStyle>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records every option the button hands to the style, to see what the skin style will be given.
class C_RecordingStyle : public QCommonStyle
{
public:
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // Other controls and plain button options come through here too. The element and the
        // version are checked first because the static_cast is valid only for the button's own
        // option type.
        if (element == CE_PushButton && option->version == C_KVStyleOptionButton::Version) {
            const auto* button = static_cast<const C_KVStyleOptionButton*>(option);
            states << button->state;
            alphas << button->alpha;
            texts << button->text;
        }
        QCommonStyle::drawControl(element, option, painter, widget);
    }
    // drawControl is const in QStyle, so the records must be mutable to be filled from it.
    mutable QList<QStyle::State> states;
    mutable QList<int> alphas;
    mutable QStringList texts;
};

// A window with one button and a clock whose steps the test chooses; every fade step first records the
// alpha the previous step reached.
class ButtonFade : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(200, 100);
        m_button = new C_KVButton(QStringLiteral("Backup now"), &m_window);
        m_button->setGeometry(20, 20, 100, 25);
        auto clock = std::make_unique<kvtest::C_KVTestClock>();
        // The raw pointer is taken before the move: the button owns the clock afterwards, and the
        // tests still need to change its step.
        m_clock = clock.get();
        // The hook runs before the button receives the elapsed time, so Alpha() is still the level
        // of the previous step. Restarts outside a fade are left out.
        m_clock->onRestart = [this] {
            if (m_button->IsFading())
                m_seen << m_button->Alpha();
        };
        m_button->SetFadeClock(std::move(clock));
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    void Enter()
    {
        // The pointer first goes to a far corner, so that the next move crosses into the button
        // even if it was there already.
        QTest::mouseMove(&m_window, QPoint(190, 90));
        QTest::mouseMove(m_button, QPoint(10, 10));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_button->hasMouseOver(); }));
    }
    void Leave()
    {
        QTest::mouseMove(&m_window, QPoint(190, 90));
        ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_button->hasMouseOver(); }));
    }
    QList<int> Fade()
    {
        m_seen.clear();
        EXPECT_TRUE(kvtest::WaitUntil([&] { return !m_button->IsFading(); }));
        // No restart follows the last step, so the final level is added by hand. A fade-in
        // collects 0, 20 and so on to 240 from the hook and 255 here; the leading 0 is the
        // starting level.
        m_seen << m_button->Alpha();
        // The enter or leave itself restarted the clock first.
        m_seen.removeFirst();
        return m_seen;
    }

    QWidget m_window;
    C_KVButton* m_button = nullptr;
    kvtest::C_KVTestClock* m_clock = nullptr;
    QList<int> m_seen;
};

} // namespace

TEST_F(ButtonFade, FadesInAndOutInStepsOfTwentyPerThirtyMs)
{
    QSignalSpy entered(m_button, &C_KVButton::EnterButton);
    QSignalSpy left(m_button, &C_KVButton::LeaveButton);
    Enter();
    EXPECT_EQ(entered.count(), 1);
    // Twelve steps of 20 reach 240; the thirteenth stops at 255 instead of 260.
    EXPECT_EQ(Fade(), (QList<int> { 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 255 }));
    EXPECT_EQ(m_button->Alpha(), 255);
    EXPECT_FALSE(m_button->isFadingOut());

    Leave();
    EXPECT_EQ(left.count(), 1);
    EXPECT_TRUE(m_button->isFadingOut());
    QList<int> out { 235 };
    // Counts 235, 215 and so on down to 15; the step after that would be -5 and ends at 0.
    while (out.last() > 15)
        out << out.last() - 20;
    out << 0;
    EXPECT_EQ(Fade(), out);
    EXPECT_FALSE(m_button->isFadingOut());
}

TEST_F(ButtonFade, StepsFollowTheElapsedTimeAndInterruptedFadesRestartRight)
{
    struct Case {
        qint64 elapsed;
        int first;
    };
    // Under 30 ms nothing moves (the time is lost); 59 still one step; 95 three.
    for (const Case c : { Case { 29, 0 }, Case { 59, 20 }, Case { 95, 60 } }) {
        // Only whole periods of 30 ms count: 95 / 30 = 3 steps of 20 give 60, and 59 / 30 = 1
        // gives 20.
        m_clock->step = c.elapsed;
        Enter();
        m_seen.clear();
        ASSERT_TRUE(kvtest::WaitUntil([&] { return m_seen.size() >= 2; }));
        // Entry 0 is the level before the first step, entry 1 the level that step reached.
        EXPECT_EQ(m_seen.at(1), c.first) << c.elapsed;
        // With steps of 29 ms the alpha would never move and Fade would wait in vain, so the
        // normal step is back before leaving.
        m_clock->step = 30;
        Leave();
        Fade();
    }

    // Leaving during a fade-in starts the fade-out at the level reached; entering again starts at 0.
    m_clock->step = 30;
    Enter();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return m_button->Alpha() >= 100; }));
    // A clock that stands still freezes the alpha, so the level can be read without a timer tick
    // changing it in between.
    m_clock->step = 0;
    Leave();
    const int reached = m_button->Alpha();
    // More steps may run before the wait notices 100, hence a lower bound and not an exact value.
    EXPECT_GE(reached, 100);
    EXPECT_TRUE(m_button->isFadingOut());
    Enter();
    EXPECT_EQ(m_button->Alpha(), 0);
    EXPECT_FALSE(m_button->isFadingOut());
}

TEST(KVButton, HandsItsStateToTheStyleAsAVersionTwoOption)
{
    // setStyle does not take ownership. Declared first, the style is destroyed last and outlives
    // the button that uses it.
    C_RecordingStyle style;
    QWidget window;
    window.resize(300, 100);
    C_KVButton button(QStringLiteral("Restore"), &window);
    button.setStyle(&style);
    button.setGeometry(10, 10, 100, 25);
    button.setDefault(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !style.states.isEmpty(); }));
    EXPECT_TRUE(style.states.last() & QStyle::State_Raised);
    EXPECT_TRUE(style.states.last() & QStyle::State_Enabled);
    EXPECT_EQ(style.texts.last(), QStringLiteral("Restore"));
    EXPECT_EQ(style.alphas.last(), 0);

    // Emptied before each action, so that the next wait ends with a paint that came after it.
    style.states.clear();
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !style.states.isEmpty(); }));
    EXPECT_TRUE(style.states.last() & QStyle::State_Sunken);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));

    // Faded in fully, then a clock that stands still holds the fade-out at its start.
    auto clock = std::make_unique<kvtest::C_KVTestClock>();
    kvtest::C_KVTestClock* steps = clock.get();
    button.SetFadeClock(std::move(clock));
    QTest::mouseMove(&window, QPoint(250, 80));
    QTest::mouseMove(&button, QPoint(10, 10));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return button.Alpha() == 255 && !button.IsFading(); }));
    EXPECT_TRUE(style.states.last() & QStyle::State_MouseOver);
    EXPECT_EQ(style.alphas.last(), 255);
    // Set before the pointer leaves: the fade-out then begins but cannot advance, and its mark is
    // still there when the paint comes.
    steps->step = 0;
    style.states.clear();
    QTest::mouseMove(&window, QPoint(250, 80));
    ASSERT_TRUE(kvtest::WaitUntil([&] { return button.isFadingOut() && !style.states.isEmpty(); }));
    EXPECT_TRUE(style.states.last() & QStyle::State_ReadOnly) << "fading-out mark";

    button.setEnabled(false);
    style.states.clear();
    // repaint() paints at once, so the record is checked without waiting.
    button.repaint();
    ASSERT_FALSE(style.states.isEmpty());
    EXPECT_FALSE(style.states.last() & QStyle::State_Enabled);
    EXPECT_TRUE(kvtest::SaveShot(window, QStringLiteral("button_disabled")));
}

TEST(KVButton, IconPositionAndTextRectangleIgnoreTheirDefaults)
{
    C_KVButton button(kvtest::Solid(12, 10, Qt::red), QStringLiteral("Icon"));
    EXPECT_EQ(button.iconSize(), QSize(12, 10));
    button.SetIconPos(QPoint(3, 4));
    // A point at (0, 0), like the empty rectangle below, counts as not given and keeps the earlier
    // value.
    button.SetIconPos(QPoint(0, 0));
    EXPECT_EQ(button.m_iconPos, QPoint(3, 4));
    button.SetTextRect(QRect(1, 2, 30, 10));
    button.SetTextRect(QRect());
    EXPECT_EQ(button.m_textRect, QRect(1, 2, 30, 10));
    EXPECT_FALSE(button.m_font.isValid());
    EXPECT_TRUE(button.m_pixNormal.isNull());
    EXPECT_EQ(button.getTextWidth(), QFontMetrics(button.font()).horizontalAdvance(QStringLiteral("Icon")));
}

TEST(KVButtonOnOff, ClicksToggleTheTextSetOnWaitsForTheNextClick)
{
    C_RecordingStyle style;
    QWidget window;
    window.resize(200, 80);
    C_KVButtonOnOff button(&window);
    button.setStyle(&style);
    button.setGeometry(10, 10, 120, 25);
    // The first text belongs to the on state, the second to off.
    button.SetTexts(QStringLiteral("Pause"), QStringLiteral("Resume"));
    EXPECT_TRUE(button.IsOn());
    EXPECT_EQ(button.text(), QStringLiteral("Pause"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button.IsOn());
    EXPECT_EQ(button.text(), QStringLiteral("Resume"));
    style.states.clear();
    button.repaint();
    ASSERT_FALSE(style.states.isEmpty());
    EXPECT_TRUE(style.states.last() & QStyle::State_Off);
    // Off is passed as a mark of its own; the button is not drawn as held down.
    EXPECT_FALSE(style.states.last() & QStyle::State_Sunken);

    // SetOn changes the state but not the text. The next click therefore turns the button off and
    // sets Resume again, and only the click after it brings Pause.
    button.SetOn(true);
    EXPECT_EQ(button.text(), QStringLiteral("Resume")) << "the text follows the next click";
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(button.IsOn());
    EXPECT_EQ(button.text(), QStringLiteral("Resume"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(button.IsOn());
    EXPECT_EQ(button.text(), QStringLiteral("Pause"));
}
