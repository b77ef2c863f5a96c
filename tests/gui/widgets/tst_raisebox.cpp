// The rising notices: configured as the main window does, each box's steps measured on a clock the
// test drives, its place at the bottom-right corner of the offscreen screen, its slot and its text.
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVPanel.h"
#include "gui/widgets/C_KVRaiseBox.h"
#include "tests/support/KVWaitUntil.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

// What a box was like before each of its steps.
struct s_Seen {
    int state;
    int offset;
    QSizeF size;
};

// The notice skin the client ships.
QPixmap ShippedSkin()
{
    return QPixmap(QStringLiteral(KV_TEST_SOURCE_DIR "/resources/skin/All/All/Resources/Dialogs/syspop.svg"));
}

class RaiseBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        C_KVRaiseBox::SetClockMaker([this] {
            auto clock = std::make_unique<kvtest::C_KVTestClock>();
            clock->step = 100;
            kvtest::C_KVTestClock* raw = clock.get();
            m_clocks << raw;
            return clock;
        });
    }
    void TearDown() override
    {
        C_KVRaiseBox::Shut();
        C_KVRaiseBox::SetClockMaker(nullptr);
    }

    // The main window's configuration, with a short wait.
    static void Configure(int vertical = 100, int horizontal = 0, int count = 5, int wait = 50)
    {
        C_KVRaiseBox::SetSize(147, 99);
        C_KVRaiseBox::SetSkin(ShippedSkin(), C_KVPanelBorder(7, 7, 7, 7));
        C_KVRaiseBox::SetSpeed(vertical, horizontal);
        C_KVRaiseBox::SetWait(wait);
        C_KVRaiseBox::SetMaxRaiseBox(count);
    }

    // Records each step of the box in that slot (the slots' boxes are made by Start, last slot first).
    QList<s_Seen>& Watch(int slot)
    {
        C_KVRaiseBox* box = C_KVRaiseBox::Slot(slot);
        const int made = m_clocks.size() - 1 - slot;
        m_clocks.at(made)->onRestart = [this, box, slot] {
            m_seen[slot] << s_Seen { box->State(), box->SlotOffset(), box->CurrentSize() };
        };
        return m_seen[slot];
    }

    static QRect Corner(int offset, QSize size)
    {
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        return QRect(area.width() - size.width(), area.height() - offset - size.height(), size.width(), size.height());
    }

    QList<kvtest::C_KVTestClock*> m_clocks;
    QMap<int, QList<s_Seen>> m_seen;
};

} // namespace

TEST_F(RaiseBoxTest, NothingShowsBeforeStartAndConfigurationFreezesAtStart)
{
    ASSERT_EQ(ShippedSkin().size(), QSize(147, 99));
    Configure();
    C_KVRaiseBox::AddBox(QStringLiteral("Too early"));
    EXPECT_EQ(C_KVRaiseBox::SlotCount(), 0);
    C_KVRaiseBox::Start();
    ASSERT_EQ(C_KVRaiseBox::SlotCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(C_KVRaiseBox::Slot(i)->State(), C_KVRaiseBox::Hidden);

    C_KVRaiseBox::SetSize(300, 300);
    C_KVRaiseBox::SetMaxRaiseBox(2);
    C_KVRaiseBox::SetSpeed(0, 0);
    C_KVRaiseBox::AddBox(QStringLiteral("Backup finished"));
    C_KVRaiseBox* box = C_KVRaiseBox::Slot(0);
    EXPECT_EQ(box->State(), C_KVRaiseBox::Rising);
    EXPECT_EQ(box->CurrentSize(), QSizeF(147, 17));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return box->State() == C_KVRaiseBox::Waiting; }));
    EXPECT_EQ(box->geometry(), Corner(0, QSize(147, 99)));
}

TEST_F(RaiseBoxTest, RisesStaysAndSinksInTimedSteps)
{
    Configure();
    C_KVRaiseBox::Start();
    QList<s_Seen>& seen = Watch(0);
    C_KVRaiseBox::AddBox(QStringLiteral("Backup finished"));
    C_KVRaiseBox* box = C_KVRaiseBox::Slot(0);
    EXPECT_TRUE(box->isVisible());
    ASSERT_TRUE(kvtest::WaitUntil([&] { return box->State() == C_KVRaiseBox::Waiting; }));
    // 100 px/s for 100 ms: 10 px a step from 17, the last step capped at the full height. AddBox
    // starts the clock, then each step reads it.
    QList<double> heights;
    for (const s_Seen& step : seen)
        if (step.state == C_KVRaiseBox::Rising)
            heights << step.size.height();
    EXPECT_EQ(heights, (QList<double> { 17, 17, 27, 37, 47, 57, 67, 77, 87, 97 }));
    EXPECT_EQ(box->CurrentSize(), QSizeF(147, 99));
    EXPECT_EQ(box->geometry(), Corner(0, QSize(147, 99)));

    // Sinking, the bottom edge stays on the corner while the height falls.
    ASSERT_TRUE(kvtest::WaitUntil([&] { return box->State() == C_KVRaiseBox::Hidden; }));
    EXPECT_FALSE(box->isVisible());
    QList<double> sinking;
    for (const s_Seen& step : seen)
        if (step.state == C_KVRaiseBox::Sinking)
            sinking << step.size.height();
    // The wait timer's restart comes first, then each step.
    ASSERT_FALSE(sinking.isEmpty());
    EXPECT_EQ(sinking.first(), 99);
    EXPECT_EQ(sinking.last(), 9);
    EXPECT_EQ(box->SlotOffset(), 5000);
}

TEST_F(RaiseBoxTest, NoticesStackInSlotsAndAreDroppedWhenAllAreBusy)
{
    // Long enough a wait to find all three up.
    Configure(100, 0, 3, 1500);
    C_KVRaiseBox::Start();
    for (const char* text : { "Backup finished", "Restore finished", "Upload paused" })
        C_KVRaiseBox::AddBox(QLatin1String(text));
    C_KVRaiseBox::AddBox(QStringLiteral("Dropped"));
    for (int slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        C_KVRaiseBox* box = C_KVRaiseBox::Slot(slot);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return box->State() != C_KVRaiseBox::Rising; }));
        EXPECT_EQ(box->SlotOffset(), slot * 99);
        EXPECT_FALSE(box->TextLabel()->text().contains("Dropped"));
    }

    // The three boxes where they are up, as one picture of the screen's corner.
    const QRect corner = Corner(0, QSize(147, 3 * 99));
    QImage screen(corner.size(), QImage::Format_ARGB32);
    screen.fill(QColor("#d8dde3"));
    QPainter painter(&screen);
    for (int slot = 0; slot < 3; ++slot) {
        C_KVRaiseBox* box = C_KVRaiseBox::Slot(slot);
        if (box->State() == C_KVRaiseBox::Waiting) {
            EXPECT_EQ(box->geometry(), Corner(slot * 99, QSize(147, 99)));
            painter.drawPixmap(box->pos() - corner.topLeft(), box->grab());
        }
    }
    painter.end();
    EXPECT_TRUE(screen.save(kvtest::ScreenshotPath(QStringLiteral("raisebox_three_slots"))));

    C_KVRaiseBox::WaitForEndBox();
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(C_KVRaiseBox::Slot(slot)->State(), C_KVRaiseBox::Hidden);
    // Free again: the next notice takes the lowest slot.
    C_KVRaiseBox::AddBox(QStringLiteral("Again"));
    EXPECT_EQ(C_KVRaiseBox::Slot(0)->State(), C_KVRaiseBox::Rising);
    EXPECT_EQ(C_KVRaiseBox::Slot(1)->State(), C_KVRaiseBox::Hidden);
}

TEST_F(RaiseBoxTest, AHigherBoxFirstSlidesDownThenShrinks)
{
    Configure();
    C_KVRaiseBox::Start();
    QList<s_Seen>& seen = Watch(2);
    for (int i = 0; i < 3; ++i)
        C_KVRaiseBox::AddBox(QStringLiteral("Notice %1").arg(i));
    C_KVRaiseBox* box = C_KVRaiseBox::Slot(2);
    EXPECT_EQ(box->SlotOffset(), 198);
    ASSERT_TRUE(kvtest::WaitUntil([&] { return box->State() == C_KVRaiseBox::Hidden; }));

    QList<s_Seen> sinking;
    for (const s_Seen& step : seen)
        if (step.state == C_KVRaiseBox::Sinking)
            sinking << step;
    ASSERT_GT(sinking.size(), 20);
    int previous = sinking.first().offset;
    EXPECT_EQ(previous, 198);
    bool shrinking = false;
    for (const s_Seen& step : sinking) {
        if (step.offset > 0) {
            // Still sliding: full height, 10 px lower each step.
            EXPECT_FALSE(shrinking);
            EXPECT_EQ(step.size.height(), 99);
            EXPECT_LE(step.offset, previous);
        } else {
            shrinking = true;
        }
        previous = step.offset;
    }
    EXPECT_TRUE(shrinking);
    EXPECT_LT(sinking.last().size.height(), 99);
}

TEST_F(RaiseBoxTest, ASpeedOfNoneGivesTheFullExtent)
{
    struct Case {
        const char* name;
        int vertical;
        int horizontal;
        QSizeF first;
    } cases[] = {
        { "upward only", 100, 0, QSizeF(147, 17) },
        { "sideways only", 0, 300, QSizeF(34, 99) },
        { "neither", 0, 0, QSizeF(147, 99) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_seen.clear();
        m_clocks.clear();
        Configure(c.vertical, c.horizontal, 1);
        C_KVRaiseBox::Start();
        QList<s_Seen>& seen = Watch(0);
        C_KVRaiseBox::AddBox(QStringLiteral("Paused"));
        C_KVRaiseBox* box = C_KVRaiseBox::Slot(0);
        EXPECT_EQ(box->CurrentSize(), c.first);
        ASSERT_TRUE(kvtest::WaitUntil([&] { return box->State() == C_KVRaiseBox::Hidden; }));
        for (const s_Seen& step : seen) {
            if (c.horizontal == 0) {
                EXPECT_EQ(step.size.width(), 147);
            }
            if (c.vertical == 0) {
                EXPECT_EQ(step.size.height(), 99);
            }
        }
        // Without a vertical speed the sinking box is gone at its first step.
        if (c.vertical == 0 && c.horizontal == 0) {
            int sinkingSteps = 0;
            for (const s_Seen& step : seen)
                sinkingSteps += step.state == C_KVRaiseBox::Sinking ? 1 : 0;
            // The wait timer's restart and the one step.
            EXPECT_EQ(sinkingSteps, 2);
        }
        C_KVRaiseBox::Shut();
    }
}

TEST_F(RaiseBoxTest, TheNoticeIsBoldSmallColouredAndShownAsPlainText)
{
    Configure();
    C_KVRaiseBox::Start();
    C_KVRaiseBox::AddBox(QStringLiteral("Restored <b>R&D</b> files"));
    QLabel* label = C_KVRaiseBox::Slot(0)->TextLabel();
    EXPECT_EQ(label->text(), "<font color=\"#ffffff\" size=2><b>Restored &lt;b&gt;R&amp;D&lt;/b&gt; files</b></font>");
    EXPECT_EQ(label->size(), QSize(147 - 30, 99 - 25 - 15));
    EXPECT_EQ(label->pos(), QPoint(15, 25));
    EXPECT_EQ(C_KVRaiseBox::Slot(0)->findChild<C_KVPanel*>()->size(), QSize(147, 99));
    // The colour start-up sets is the next notice's.
    const QColor white = C_KVRaiseBox::FontColor;
    C_KVRaiseBox::FontColor = QColor(10, 20, 200);
    C_KVRaiseBox::AddBox(QStringLiteral("Paused"));
    EXPECT_EQ(C_KVRaiseBox::Slot(1)->TextLabel()->text(), "<font color=\"#0a14c8\" size=2><b>Paused</b></font>");
    C_KVRaiseBox::FontColor = white;

    QWidget parent;
    C_KVRaiseBox* box = C_KVRaiseBox::Slot(2);
    box->setParent(&parent);
    EXPECT_EQ(box->windowType(), Qt::Tool);
    EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
    box->setParent(nullptr);
}
