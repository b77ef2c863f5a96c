/*
 * Keeps its own palette, copied from the application's at construction; each change of text colour
 * goes into that copy, which is then applied to the button as a whole.
 */
#include "gui/widgets/C_KVRadioButton.h"

#include <QApplication>
#include <QFontMetrics>

C_KVRadioButton::C_KVRadioButton(QWidget* parent)
    : QRadioButton(parent)
    , m_palette(QApplication::palette())
{
}

C_KVRadioButton::C_KVRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent)
    , m_palette(QApplication::palette())
{
}

C_KVRadioButton::C_KVRadioButton(C_KVFont& font, QWidget* parent)
    : QRadioButton(parent)
    , m_palette(QApplication::palette())
{
    setFont(font);
}

C_KVRadioButton::C_KVRadioButton(const QString& text, C_KVFont& font, QWidget* parent)
    : QRadioButton(text, parent)
    , m_palette(QApplication::palette())
{
    setFont(font);
}

void C_KVRadioButton::setTextColor(const QColor& color)
{
    // Set for all colour groups, so a disabled button shows this colour too.
    m_palette.setColor(QPalette::All, QPalette::WindowText, color);
    setPalette(m_palette);
}

// Hides the non-virtual base method: a call through a QRadioButton pointer changes the font
// without the colour.
void C_KVRadioButton::setFont(const C_KVFont& font)
{
    QRadioButton::setFont(font.textFont());
    setTextColor(font.textColor());
}

int C_KVRadioButton::getTextWidth() const
{
    return QFontMetrics(font()).horizontalAdvance(text());
}
