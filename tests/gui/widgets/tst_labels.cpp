/*
 * Drives the text widgets, from the font value through the label to the two link kinds, with
 * simulated mouse input, and checks signals, palette, geometry and cursor. A click on a link
 * passes through the label's signals and ends at the installed link opener, which is one object
 * shared by the process. The link tests therefore swap in a recording opener and read the targets
 * it collected. Tests that send mouse input first show the window and wait until it is exposed.
 */
#include "KVWidgetShots.h"
#include "gui/widgets/C_KVFont.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVLinkLabel.h"
#include "gui/widgets/I_KVLinkOpener.h"
#include "tests/support/KVWaitUntil.h"

#include <QFile>

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// SetLinkOpener hands back the opener it replaces, and TearDown puts that one back. This has to
// happen before m_opener is destroyed with the fixture, or the shared pointer would dangle for the
// tests that follow.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = SetLinkOpener(&m_opener); }
    void TearDown() override { SetLinkOpener(m_previous); }

    kvtest::C_KVRecordingOpener m_opener;
    I_KVLinkOpener* m_previous = nullptr;
};

} // namespace

TEST(KVFont, ValidExactlyWhenTheColourIs)
{
    C_KVFont font;
    EXPECT_FALSE(font.isValid());
    font.setTextFont(QFont(QStringLiteral("DejaVu Sans"), 31));
    // A font alone does not make the value valid; the colour set next does, whatever the font is.
    // The last check of this test shows the reverse, with an invalid QColor.
    EXPECT_FALSE(font.isValid());
    font.setTextColor(Qt::red);
    EXPECT_TRUE(font.isValid());

    const C_KVFont made(QStringLiteral("DejaVu Sans"), QColor(1, 2, 3), 14, QFont::Bold, true);
    EXPECT_TRUE(made.isValid());
    EXPECT_EQ(made.textFont().pointSize(), 14);
    EXPECT_EQ(made.textFont().weight(), int(QFont::Bold));
    EXPECT_TRUE(made.textFont().italic());
    C_KVFont copy = made;
    // Changing the copy's stretch must leave the colour it was copied with untouched.
    copy.setStrech(150);
    EXPECT_EQ(copy.stretch(), 150);
    EXPECT_EQ(copy.textColor(), QColor(1, 2, 3));
    EXPECT_FALSE(C_KVFont(QFont(), QColor()).isValid());
}

TEST(KVLabel, FontSetsTheTextColourAndReplacesThePalette)
{
    QWidget window;
    C_KVLabel label(QStringLiteral("Backup"), C_KVFont(QFont(QStringLiteral("DejaVu Sans"), 18), Qt::blue), &window);
    EXPECT_EQ(label.font().pointSize(), 18);
    EXPECT_EQ(label.palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::blue));
    // Yellow is put into the palette only to see it go: setTextColor builds a new palette instead
    // of editing the current one, so other palette changes have to be made after the text colour
    // is set. The text colour itself is checked in the inactive and disabled groups, not just the
    // active one.
    QPalette other = label.palette();
    other.setColor(QPalette::Window, Qt::yellow);
    label.setPalette(other);
    label.setTextColor(Qt::green);
    EXPECT_EQ(label.palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::green));
    EXPECT_NE(label.palette().color(QPalette::Window), QColor(Qt::yellow));
    EXPECT_EQ(label.getTextWidth(), QFontMetrics(label.font()).horizontalAdvance(QStringLiteral("Backup")));
}

TEST(KVLabel, BackgroundMovesShowsAndHidesWithTheLabel)
{
    QWidget window;
    window.resize(300, 200);
    // On the heap because the test deletes the label itself at the end, while the window still
    // exists.
    auto* label = new C_KVLabel(QStringLiteral("Backup"), &window);
    label->setGeometry(1, 2, 50, 10);
    label->SetBackground(kvtest::Solid(8, 8, Qt::darkCyan));
    C_KVLabel* background = label->Background();
    ASSERT_NE(background, nullptr);
    // SetBackground puts a second label between the two: the window owns the background, and the
    // background now owns the label.
    EXPECT_EQ(background->parentWidget(), &window);
    EXPECT_EQ(label->parentWidget(), background);
    EXPECT_EQ(background->geometry(), QRect(1, 2, 50, 10));

    label->SetBackground(kvtest::Solid(8, 8, Qt::red));
    EXPECT_EQ(label->Background(), background) << "a second background replaces nothing";
    EXPECT_EQ(background->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::darkCyan));

    // setGeometry goes to the background in window coordinates, and the label itself just fills it
    // from (0, 0). x() and y() answer for the background too. These QWidget functions are not
    // virtual, so the same call through a QWidget pointer would move the label inside its
    // background instead.
    label->setGeometry(10, 20, 100, 30);
    EXPECT_EQ(background->geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(label->QLabel::geometry(), QRect(0, 0, 100, 30));
    EXPECT_EQ(label->x(), 10);
    EXPECT_EQ(label->y(), 20);

    window.show();
    // Showing the window does not bring up the pair; the label's own setVisible switches both on,
    // and off again below.
    EXPECT_FALSE(background->isVisible());
    EXPECT_FALSE(label->isVisible());
    label->setVisible(true);
    EXPECT_TRUE(background->isVisible());
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(kvtest::SaveShot(window, QStringLiteral("label_background")));
    label->setVisible(false);
    EXPECT_FALSE(background->isVisible());

    delete label;
    // The one label still found is the background, which the window deletes later.
    EXPECT_EQ(window.findChildren<C_KVLabel*>().size(), 1) << "the background stays with the first parent";
}

TEST(KVLabel, ClicksAndTheCheatPress)
{
    QWidget window;
    window.resize(200, 100);
    C_KVLabel label(QStringLiteral("Press me"), &window);
    label.setGeometry(10, 10, 120, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(&label, &C_KVLabel::clicked);
    QSignalSpy right(&label, &C_KVLabel::right_clicked);
    QSignalSpy cheat(&label, &C_KVLabel::cheat_clicked);
    QSignalSpy moved(&label, &C_KVLabel::mouse_moved);

    struct Case {
        Qt::KeyboardModifiers modifiers;
        int cheats;
    };
    // The cheat needs exactly Control and Shift: a further Alt spoils it. The cheat spy is cleared
    // for each case, while the right-click spy runs on, so five presses must give five right
    // clicks, the cheat press included.
    const Case cases[] = {
        { Qt::ControlModifier | Qt::ShiftModifier, 1 },
        { Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 0 },
        { Qt::ControlModifier, 0 },
        { Qt::ShiftModifier, 0 },
        { Qt::NoModifier, 0 },
    };
    for (const Case& c : cases) {
        cheat.clear();
        QTest::mousePress(&label, Qt::RightButton, c.modifiers, QPoint(5, 5));
        QTest::mouseRelease(&label, Qt::RightButton, c.modifiers, QPoint(5, 5));
        EXPECT_EQ(cheat.count(), c.cheats) << int(c.modifiers);
    }
    EXPECT_EQ(right.count(), 5);
    EXPECT_EQ(clicked.count(), 0);
    // A left press released outside the label still counts.
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseMove(&label, QPoint(20, 8));
    EXPECT_TRUE(kvtest::WaitUntil([&] { return moved.count() > 0; }));
}

TEST_F(LinkTest, LeftClickOpensTheTargetAsOneArgument)
{
    QWidget window;
    window.resize(400, 60);
    // Spaces, quotes and a semicolon would split or end a command line; the opener must receive
    // the string whole and unchanged.
    const QString target = QStringLiteral("https://example.invalid/a b?q=\"x\";rm -rf");
    C_KVLink link(QStringLiteral("Help"), target, &window);
    link.setGeometry(5, 5, 200, 20);
    EXPECT_TRUE(link.font().underline());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(&link, &C_KVLabel::clicked);
    QSignalSpy activated(&link, &QLabel::linkActivated);
    QSignalSpy right(&link, &C_KVLabel::right_clicked);

    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(m_opener.opened, QStringList { target });
    EXPECT_EQ(clicked.count(), 1);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), target);

    QTest::mouseClick(&link, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(m_opener.opened.size(), 1);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_TRUE(kvtest::SaveShot(window, QStringLiteral("link")));
}

TEST_F(LinkTest, OnlyWebAndMailTargetsReachTheOpenerAndNothingRuns)
{
    struct Case {
        const char* target;
        bool opened;
    };
    // A matching scheme is not enough: the last target has one but names no host, and is refused
    // like the empty one.
    const Case cases[] = {
        { "", false },
        { "http://example.invalid/page", true },
        { "https://example.invalid/", true },
        { "mailto:support@example.invalid", true },
        { "/bin/sh", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "touch /tmp/kv_link_ran", false },
        { "ftp://example.invalid/", false },
        { "https://", false },
    };
    QWidget window;
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case& c : cases) {
        m_opener.opened.clear();
        C_KVLink link(QStringLiteral("Link"), QString::fromUtf8(c.target), &window);
        // Kept in the interface, but a target never runs as a command.
        link.SetLinkToProcess();
        link.setGeometry(0, 0, 100, 20);
        // A child created after its window was shown stays hidden until it is shown itself.
        link.show();
        QSignalSpy activated(&link, &QLabel::linkActivated);
        QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(m_opener.opened.size(), c.opened ? 1 : 0) << c.target;
        // linkActivated is emitted for refused targets as well, so a receiver cannot take it as
        // proof that something was opened.
        ASSERT_EQ(activated.count(), 1) << c.target;
        EXPECT_EQ(activated.at(0).at(0).toString(), QString::fromUtf8(c.target));
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/kv_link_ran")));
}

TEST(KVLinkLabel, PointingHandWhileThePointerIsOver)
{
    QWidget window;
    window.resize(300, 100);
    C_KVLinkLabel label(QStringLiteral("More space"), &window);
    label.setGeometry(10, 10, 100, 20);
    C_KVLink link(QStringLiteral("Help"), QString(), &window);
    link.setGeometry(10, 50, 100, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The casts give both pointers one type, which the braced list needs. The link has an empty
    // target and must still show the hand.
    for (QWidget* widget : { static_cast<QWidget*>(&label), static_cast<QWidget*>(&link) }) {
        // Starting from an empty spot of the window makes the next move a real entry into the
        // widget. The cursor changes only once the events are handled, hence the waiting.
        QTest::mouseMove(&window, QPoint(250, 90));
        QTest::mouseMove(widget, QPoint(5, 5));
        EXPECT_TRUE(kvtest::WaitUntil([&] { return widget->cursor().shape() == Qt::PointingHandCursor; }));
        QTest::mouseMove(&window, QPoint(250, 90));
        EXPECT_TRUE(kvtest::WaitUntil([&] { return widget->cursor().shape() == Qt::ArrowCursor; }));
    }
}
