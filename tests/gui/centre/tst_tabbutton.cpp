// The tab buttons under a real mouse: hover only over an unchecked, enabled tab, no fade, clicks that
// check them, and the active panel image while hovered; painted by the shipped skin's style.
#include "gui/widgets/C_KVStyle.h"
#include "gui/widgets/C_KVTabButton.h"
#include "gui/widgets/C_KVVTabButton.h"
#include "tests/gui/centre/KVGuiCentreKit.h"
#include "tests/support/KVWaitUntil.h"

#include <QApplication>
#include <QButtonGroup>
#include <QSignalSpy>
#include <QTest>

namespace {

class TabButtonTest : public kvgui::GuiCentreTest
{
protected:
    void SetUp() override
    {
        GuiCentreTest::SetUp();
        ASSERT_TRUE(m_centre->LoadCusto("en_GB"));
        ASSERT_NE(dynamic_cast<C_KVStyle*>(QApplication::style()), nullptr);
        m_window.resize(420, 200);
        m_idle = new C_KVTabButton("Backup", &m_window);
        m_idle->setGeometry(10, 10, 100, 30);
        m_checked = new C_KVTabButton("Restore", &m_window);
        m_checked->setGeometry(110, 10, 100, 30);
        m_checked->setChecked(true);
        m_disabled = new C_KVTabButton("Settings", &m_window);
        m_disabled->setGeometry(210, 10, 100, 30);
        m_disabled->setEnabled(false);
        m_vertical = new C_KVVTabButton("Help", &m_window);
        m_vertical->setGeometry(10, 60, 130, 34);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    void MoveAway() { QTest::mouseMove(&m_window, QPoint(400, 190)); }
    // Moves onto the button and waits until the widget knows the mouse is over it.
    void MoveOnto(QWidget* button)
    {
        MoveAway();
        QTest::mouseMove(button, button->rect().center());
        ASSERT_TRUE(kvtest::WaitUntil([&] { return button->underMouse(); }));
    }

    QWidget m_window;
    C_KVTabButton* m_idle = nullptr;
    C_KVTabButton* m_checked = nullptr;
    C_KVTabButton* m_disabled = nullptr;
    C_KVVTabButton* m_vertical = nullptr;
};

} // namespace

TEST_F(TabButtonTest, HoverOnlyOverAnUncheckedEnabledTabAndWithoutFade)
{
    EXPECT_TRUE(m_idle->isCheckable());
    EXPECT_TRUE(m_vertical->isCheckable());
    QSignalSpy entered(m_idle, &C_KVButton::EnterButton);
    QSignalSpy left(m_idle, &C_KVButton::LeaveButton);

    MoveOnto(m_idle);
    EXPECT_TRUE(m_idle->hasHover());
    EXPECT_FALSE(m_idle->IsFading());
    EXPECT_FALSE(m_idle->hasMouseOver());
    MoveAway();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_idle->underMouse(); }));
    EXPECT_FALSE(m_idle->hasHover());
    EXPECT_EQ(entered.count(), 0);
    EXPECT_EQ(left.count(), 0);

    MoveOnto(m_checked);
    EXPECT_FALSE(m_checked->hasHover());
    MoveOnto(m_vertical);
    EXPECT_TRUE(m_vertical->hasHover());
    MoveAway();
    ASSERT_TRUE(kvtest::WaitUntil([&] { return !m_vertical->hasHover(); }));
}

TEST_F(TabButtonTest, ADisabledTabDoesNotLightUp)
{
    // A disabled widget gets no enter event from the mouse: the event is sent as the toolkit would.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(m_disabled, &enter);
    EXPECT_FALSE(m_disabled->hasHover());
    m_disabled->setEnabled(true);
    QApplication::sendEvent(m_disabled, &enter);
    EXPECT_TRUE(m_disabled->hasHover());
}

TEST_F(TabButtonTest, ClicksCheckTheTabsOfAGroup)
{
    QButtonGroup group;
    group.setExclusive(true);
    group.addButton(m_idle);
    group.addButton(m_checked);
    QTest::mouseClick(m_idle, Qt::LeftButton);
    EXPECT_TRUE(m_idle->isChecked());
    EXPECT_FALSE(m_checked->isChecked());
    // The open tab stays open when clicked again.
    QTest::mouseClick(m_idle, Qt::LeftButton);
    EXPECT_TRUE(m_idle->isChecked());
    QTest::mouseClick(m_disabled, Qt::LeftButton);
    EXPECT_FALSE(m_disabled->isChecked());
}

TEST_F(TabButtonTest, AHoveredTabShowsTheActiveImage)
{
    C_KVStyle* style = dynamic_cast<C_KVStyle*>(QApplication::style());
    // The border line of the left edge, away from the label: one colour all along it.
    const QPoint edge(0, 15);
    const QColor idle = style->getPixmap(KVIMG_TabBarButton)->toImage().pixelColor(edge);
    const QColor active = style->getPixmap(KVIMG_TabBarButton_Clicked)->toImage().pixelColor(edge);
    ASSERT_NE(idle, active);
    EXPECT_EQ(m_idle->grab().toImage().pixelColor(edge), idle);
    EXPECT_EQ(m_checked->grab().toImage().pixelColor(edge), active);
    MoveOnto(m_idle);
    EXPECT_EQ(m_idle->grab().toImage().pixelColor(edge), active);
    kvgui::SaveScreenshot(m_window, "tabbuttons_hover");
}

TEST_F(TabButtonTest, OnlyTheHorizontalTabShowsItsIconInTheIconBox)
{
    QPixmap icon(24, 24);
    icon.fill(QColor(255, 0, 255));
    C_KVTabButton horizontal(icon, "Backup");
    C_KVVTabButton vertical(icon, "Backup");
    for (C_KVButton* button : { static_cast<C_KVButton*>(&horizontal), static_cast<C_KVButton*>(&vertical) })
        button->resize(120, 30);
    // The 24 x 24 box sits at the top-left corner; its icon is centred in it vertically.
    ASSERT_EQ(C_KVStyle::m_tabIconsOffset, QPoint(0, 0));
    EXPECT_EQ(horizontal.grab().toImage().pixelColor(12, 12), QColor(255, 0, 255));
    EXPECT_EQ(horizontal.grab().toImage().pixelColor(23, 23), QColor(255, 0, 255));
    EXPECT_NE(vertical.grab().toImage().pixelColor(12, 12), QColor(255, 0, 255));
}
