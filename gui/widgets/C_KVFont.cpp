/*
 * Builds the font value from parts or from a finished font; either way the colour alone decides
 * isValid().
 */
#include "gui/widgets/C_KVFont.h"

C_KVFont::C_KVFont(const QString& family, const QColor& color, int pointSize, int weight, bool italic)
    : m_textColor(color)
    , m_textFont(family, pointSize, weight, italic)
{
}

C_KVFont::C_KVFont(const QFont& font, const QColor& color)
    : m_textColor(color)
    , m_textFont(font)
{
}
