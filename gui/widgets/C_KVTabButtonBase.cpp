/*
 * Keeps the hover flag of a tab button and hands it to the style with the button's own states. The
 * enter and leave handlers only change the flag and ask for a repaint. The paint event then builds
 * a fresh option and leaves the drawing to the style.
 */
#include "gui/widgets/C_KVTabButtonBase.h"

#include <QPainter>

C_KVTabButtonBase::C_KVTabButtonBase(QStyle::ControlElement element, QWidget* parent)
    : C_KVButton(parent)
    , m_element(element)
{
    setCheckable(true);
}

C_KVTabButtonBase::C_KVTabButtonBase(QStyle::ControlElement element, const QString& text, QWidget* parent)
    : C_KVButton(text, parent)
    , m_element(element)
{
    setCheckable(true);
}

C_KVTabButtonBase::C_KVTabButtonBase(
    QStyle::ControlElement element, const QPixmap& image, const QString& text, QWidget* parent)
    : C_KVButton(image, text, parent)
    , m_element(element)
{
    setCheckable(true);
}

void C_KVTabButtonBase::enterEvent(QEvent* event)
{
    // The open tab and a disabled one do not light up.
    if (!isChecked() && isEnabled()) {
        m_hover = true;
        update();
    }
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): a tab lights up at once, without the button's fade
    QPushButton::enterEvent(event);
}

void C_KVTabButtonBase::leaveEvent(QEvent* event)
{
    // Cleared without a test, since the tab may have been checked or disabled after the mouse came
    // in.
    m_hover = false;
    update();
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): nor fades out
    QPushButton::leaveEvent(event);
}

void C_KVTabButtonBase::paintEvent(QPaintEvent*)
{
    QStyleOptionButton option;
    option.initFrom(this);
    // Hover alone gives a non-flat tab sunken and raised together; a press gives it sunken only.
    if (isDown() || m_hover)
        option.state |= QStyle::State_Sunken;
    if (isChecked())
        option.state |= QStyle::State_On;
    if (!isFlat() && !isDown())
        option.state |= QStyle::State_Raised;
    option.text = text();
    option.icon = icon();
    option.iconSize = iconSize();
    QPainter painter(this);
    style()->drawControl(m_element, &option, &painter, this);
}
