#include "gui/widgets/C_KVStyle.h"

#include <QCommonStyle>
#include <QStyleFactory>
#include <QStyleOptionToolBox>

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

int C_KVStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_SpinBoxFrameWidth:
        return 1;
    case PM_ProgressBarChunkWidth:
    case PM_HeaderMargin:
        return 2;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QSize C_KVStyle::sizeFromContents(
    ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const
{
    if (type == CT_Slider) {
        const int side = pixelMetric(PM_SliderLength, option, widget);
        return QSize(side, side);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QImage C_KVStyle::BlendImages(const QImage& from, const QImage& to, int alpha)
{
    const int a = qBound(0, alpha, 255);
    QImage result = from.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = to.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = qMin(result.width(), second.width());
    const int height = qMin(result.height(), second.height());
    for (int y = 0; y < height; ++y) {
        auto* first = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = first[x];
            const QRgb q = other[x];
            const auto mix = [a](int u, int v) { return u * (255 - a) / 255 + v * a / 255; };
            first[x] = qRgba(
                mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)), mix(qAlpha(p), qAlpha(q)));
        }
    }
    return result;
}

void C_KVStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == CE_ToolBoxTab || element == CE_ToolBoxTabShape || element == CE_ToolBoxTabLabel) {
        const auto* tab = qstyleoption_cast<const QStyleOptionToolBox*>(option);
        if (tab && tab->text == QLatin1String("#KV#invisible"))
            return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
