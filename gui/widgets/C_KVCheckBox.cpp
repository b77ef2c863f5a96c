/*
 * Applies a C_KVFont to the check box through a private palette, copied from the application's at
 * construction, which setTextColor changes and then sets whole.
 */
#include "gui/widgets/C_KVCheckBox.h"

#include <QApplication>
#include <QFontMetrics>

C_KVCheckBox::C_KVCheckBox(QWidget* parent)
    : QCheckBox(parent)
    , m_palette(QApplication::palette())
{
}

C_KVCheckBox::C_KVCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(text, parent)
    , m_palette(QApplication::palette())
{
}

C_KVCheckBox::C_KVCheckBox(C_KVFont& font, QWidget* parent)
    : QCheckBox(parent)
    , m_palette(QApplication::palette())
{
    setFont(font);
}

C_KVCheckBox::C_KVCheckBox(const QString& text, C_KVFont& font, QWidget* parent)
    : QCheckBox(text, parent)
    , m_palette(QApplication::palette())
{
    setFont(font);
}

void C_KVCheckBox::setTextColor(const QColor& color)
{
    m_palette.setColor(QPalette::All, QPalette::WindowText, color);
    setPalette(m_palette);
}

void C_KVCheckBox::setFont(const C_KVFont& font)
{
    // Named with its class because this setFont hides the base one, which sets no colour.
    QCheckBox::setFont(font.textFont());
    setTextColor(font.textColor());
}

int C_KVCheckBox::getTextWidth() const
{
    // The label alone, without the check indicator.
    return QFontMetrics(font()).horizontalAdvance(text());
}
