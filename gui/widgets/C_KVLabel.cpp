/*
 * Turns mouse events into signals and, once SetBackground() has run, lets a second label stand in
 * for this one in its parent. The label then becomes a child filling that background, so position,
 * stacking and visibility calls are passed to the background first. Text colour goes through a
 * palette kept in the label, which InitLabel() has to fill before a font is set.
 */
#include "gui/widgets/C_KVLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>

C_KVLabel::C_KVLabel(QWidget* parent)
    : QLabel(parent)
{
    InitLabel();
}

C_KVLabel::C_KVLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    InitLabel();
}

C_KVLabel::C_KVLabel(const C_KVFont& font, QWidget* parent)
    : QLabel(parent)
{
    InitLabel();
    setFont(font);
}

C_KVLabel::C_KVLabel(const QString& text, const C_KVFont& font, QWidget* parent)
    : QLabel(text, parent)
{
    InitLabel();
    setFont(font);
}

void C_KVLabel::InitLabel()
{
    // mouse_moved fires while the pointer merely passes over the label.
    setMouseTracking(true);
    m_textPalette = QApplication::palette();
}

void C_KVLabel::setFont(const C_KVFont& font)
{
    // A C_KVFont always brings its colour along, so this replaces an earlier setTextColor().
    QLabel::setFont(font.textFont());
    setTextColor(font.textColor());
}

void C_KVLabel::setTextColor(const QColor& color)
{
    m_textPalette.setColor(QPalette::All, QPalette::WindowText, color);
    setPalette(m_textPalette);
}

int C_KVLabel::getTextWidth() const
{
    // Measures the text as a single line, without regard to word wrap or margins.
    return QFontMetrics(font()).horizontalAdvance(text());
}

void C_KVLabel::SetBackground(const QPixmap& pixmap)
{
    if (m_background)
        return;
    // Read before the change of parent, while it is still in the old parent's coordinates. A label
    // at (10, 20) sized 100 x 30 hands all four values to the background and itself moves to (0,
    // 0) at 100 x 30; x() then answers 10.
    const QRect geometry = QLabel::geometry();
    // The background belongs to the label's first parent: deleting the label leaves it in place.
    m_background = new C_KVLabel(parentWidget());
    m_background->QLabel::setGeometry(geometry);
    m_background->setScaledContents(true);
    m_background->setPixmap(pixmap);
    m_background->QLabel::setVisible(false);
    // setParent hides the label: neither is shown until setVisible(true).
    setParent(m_background);
    QLabel::setGeometry(0, 0, geometry.width(), geometry.height());
}

// show() and hide() arrive here too. The label needs its own call, as a child hidden explicitly
// stays hidden when its parent is shown.
void C_KVLabel::setVisible(bool visible)
{
    if (m_background)
        m_background->setVisible(visible);
    QLabel::setVisible(visible);
}

void C_KVLabel::raise()
{
    if (m_background)
        m_background->raise();
    QLabel::raise();
}

void C_KVLabel::lower()
{
    if (m_background)
        m_background->lower();
    QLabel::lower();
}

int C_KVLabel::x() const
{
    return m_background ? m_background->x() : QLabel::x();
}

int C_KVLabel::y() const
{
    return m_background ? m_background->y() : QLabel::y();
}

// The base function is not virtual, so a call through a QWidget pointer bypasses this and places
// the label inside its background.
void C_KVLabel::setGeometry(int x, int y, int w, int h)
{
    if (m_background) {
        m_background->setGeometry(x, y, w, h);
        QLabel::setGeometry(0, 0, w, h);
    } else {
        QLabel::setGeometry(x, y, w, h);
    }
}

void C_KVLabel::setGeometry(const QRect& rect)
{
    setGeometry(rect.x(), rect.y(), rect.width(), rect.height());
}

void C_KVLabel::mousePressEvent(QMouseEvent* event)
{
    // Only these four modifiers count, and they must match exactly: Ctrl+Shift passes,
    // Ctrl+Shift+Alt does not. The release that follows still emits right_clicked().
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->button() == Qt::RightButton && held == (Qt::ControlModifier | Qt::ShiftModifier))
        emit cheat_clicked();
    QLabel::mousePressEvent(event);
}

void C_KVLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The release position is not checked: a press released outside the label still counts.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    else if (event->button() == Qt::RightButton)
        emit right_clicked();
    QLabel::mouseReleaseEvent(event);
}

void C_KVLabel::mouseMoveEvent(QMouseEvent* event)
{
    emit mouse_moved();
    QLabel::mouseMoveEvent(event);
}
