/*
 * Paints the tab through the skin style from two flags of its own: mouse events drive the hover
 * flag, SetTabActivated the open one, and each handler schedules a repaint that reads both.
 */
#include "gui/shell/C_KVBackupTabBarButton.h"

#include "gui/widgets/C_KVStyle.h"

#include <QStyleOptionButton>
#include <QStylePainter>

C_KVBackupTabBarButton::C_KVBackupTabBarButton(QWidget* parent)
    : C_KVTabButton(parent)
{
    // A click asks the controller; only SetTabActivated changes the look.
    setCheckable(false);
}

C_KVBackupTabBarButton::C_KVBackupTabBarButton(const QString& text, QWidget* parent)
    : C_KVTabButton(text, parent)
{
    setCheckable(false);
}

void C_KVBackupTabBarButton::SetTabActivated(bool on)
{
    m_activated = on;
    update();
}

void C_KVBackupTabBarButton::enterEvent(QEvent*)
{
    // leaveEvent has no such test, so a tab disabled while hovered still drops its highlight.
    if (!isEnabled())
        return;
    m_hover = true;
    update();
}

void C_KVBackupTabBarButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void C_KVBackupTabBarButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    // A hovered or open tab gets both Sunken and On; one held down by keyboard without hover gets
    // Sunken alone.
    if (isDown() || m_hover || m_activated)
        option.state |= QStyle::State_Sunken;
    if (m_activated || m_hover)
        option.state |= QStyle::State_On;
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    painter.drawControl(C_KVStyle::CE_KVTabButton, option);
}
