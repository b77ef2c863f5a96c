/*
 * Applies a C_KVFont to the combo box; the colour goes into a private palette, started from the
 * application's, which is then set whole.
 */
#include "gui/widgets/C_KVComboBox.h"

#include <QApplication>

C_KVComboBox::C_KVComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_palette(QApplication::palette())
{
}

C_KVComboBox::C_KVComboBox(C_KVFont& font, QWidget* parent)
    : QComboBox(parent)
    , m_palette(QApplication::palette())
{
    setFont(font);
}

void C_KVComboBox::setTextColor(const QColor& color)
{
    // All colour groups change, so the disabled state gets the same text colour.
    for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
        m_palette.setColor(QPalette::All, role, color);
    setPalette(m_palette);
}

void C_KVComboBox::setFont(const C_KVFont& font)
{
    QComboBox::setFont(font.textFont());
    setTextColor(font.textColor());
}
