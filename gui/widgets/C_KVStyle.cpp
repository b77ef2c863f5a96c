#include "gui/widgets/C_KVStyle.h"

#include <QCommonStyle>
#include <QStyleFactory>

namespace {
QStyle* ClassicStyle()
{
    QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"));
    return classic ? classic : new QCommonStyle;
}
} // namespace

C_KVStyle::C_KVStyle(s_KVSkinFont* fonts, const QColor& select, const QColor& object)
    : QProxyStyle(ClassicStyle())
    , m_fonts(fonts)
    , m_select(select)
    , m_object(object)
{
}

void C_KVStyle::initializePixmaps() { }

QPalette C_KVStyle::standardPalette() const
{
    QPalette palette = QProxyStyle::standardPalette();
    palette.setColor(QPalette::Window, QColor(224, 223, 228));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Light, QColor(230, 230, 230));
    palette.setColor(QPalette::HighlightedText, QColor(250, 250, 250));
    if (m_select.isValid())
        palette.setColor(QPalette::Highlight, m_select);
    if (m_object.isValid())
        palette.setColor(QPalette::Button, m_object);
    return palette;
}
