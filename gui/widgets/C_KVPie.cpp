/*
 * Draws the pie into a pixmap and hands it to the label, which does the painting from then on. The
 * colour setters only store their values, which show at the next drawing. SetPercent() draws at
 * the widget's current size, so it belongs after setGeometry(), which makes a pixmap for the new
 * size.
 */
#include "gui/widgets/C_KVPie.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>
#include <algorithm>

namespace {
// QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 =
// 1440 and 360 * 16 = 5760.
constexpr int kTwelveOClock = 1440;
constexpr int kFullCircle = 5760;

float Clamp(float percent)
{
    return std::clamp(percent, 0.0f, 100.0f);
}

// The gradients are centred on the chart of the header: centre and focal point (25, 25), radius 25.
QRadialGradient Gradient(const QColor* colors)
{
    QRadialGradient gradient(QPointF(25, 25), 25, QPointF(25, 25));
    gradient.setColorAt(0, colors[0]);
    gradient.setColorAt(1, colors[1]);
    return gradient;
}
} // namespace

C_KVPie::C_KVPie(QWidget* parent, int fillPercent, int otherPercent)
    : C_KVLabel(parent)
    , m_fill(Clamp(float(fillPercent)))
    , m_other(Clamp(float(otherPercent)))
{
}

void C_KVPie::SetFillColors(const QColor& begin, const QColor& end)
{
    m_fillColors[0] = begin;
    m_fillColors[1] = end;
}

void C_KVPie::SetOtherFillColors(const QColor& begin, const QColor& end)
{
    m_otherColors[0] = begin;
    m_otherColors[1] = end;
}

void C_KVPie::SetRemainColors(int level, int threshold, const QColor& begin, const QColor& end)
{
    if (level < 0 || level > 3)
        return;
    // Level 0 has no threshold, so level 2 keeps its lowest value at index 1.
    if (level > 0)
        m_thresholds[level - 1] = threshold;
    m_remainColors[level][0] = begin;
    m_remainColors[level][1] = end;
}

int C_KVPie::Level(float value) const
{
    // Each threshold belongs to the level above it: with 25, 50 and 75, a value of 24.9 gives
    // level 0 and 25 gives level 1. The tests run upwards, so the thresholds must ascend.
    if (value < static_cast<float>(m_thresholds[0]))
        return 0;
    if (value < static_cast<float>(m_thresholds[1]))
        return 1;
    if (value < static_cast<float>(m_thresholds[2]))
        return 2;
    return 3;
}

int C_KVPie::Span(float percent)
{
    // 25 percent gives 25 * 5760 / 100 = 1440, a quarter circle; fractions are cut off.
    return int(percent * kFullCircle / 100);
}

void C_KVPie::SetPercent(float fill, float other)
{
    QPixmap image(size());
    image.fill(Qt::transparent);
    m_fill = Clamp(fill);
    m_other = Clamp(other);
    const int fillSpan = Span(m_fill);
    const int otherSpan = Span(m_other);
    const QColor* remain = m_remainColors[Level(m_fill + m_other)];
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(10, 10, 10), 1, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        const QRect pie(1, 1, width() - 2, height() - 2);
        if (m_fill > 0) {
            painter.setBrush(Gradient(m_fillColors));
            // A negative span runs clockwise.
            painter.drawPie(pie, kTwelveOClock, -fillSpan);
        }
        if (m_other > 0) {
            painter.setBrush(Gradient(m_otherColors));
            painter.drawPie(pie, kTwelveOClock - fillSpan, -otherSpan);
        }
        if (m_fill + m_other < 100) {
            painter.setBrush(Gradient(remain));
            // The rest is what the two cut spans leave of the full circle, so rounding opens no
            // gap. With 25 and 25 it starts at -1440, six o'clock, and spans 2880 - 5760 = -2880,
            // the left half.
            painter.drawPie(pie, kTwelveOClock - fillSpan - otherSpan, fillSpan + otherSpan - kFullCircle);
        }
    }
    // Done after the painter's block has ended, since a pixmap's mask must not be set while it is
    // being painted on.
    image.setMask(image.createHeuristicMask());
    setPixmap(image);
}

void C_KVPie::setGeometry(int x, int y, int w, int h)
{
    // At least one pixel each way, because a painter cannot work on a null pixmap.
    QPixmap image(std::max(w, 1), std::max(h, 1));
    image.fill(Qt::transparent);
    const int fillSpan = Span(m_fill);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Gradient(m_fillColors));
        painter.setPen(QPen(Qt::black, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
        const QRect pie(1, 1, w - 2, h - 2);
        painter.drawPie(pie, kTwelveOClock, -fillSpan);
        painter.setBrush(Gradient(m_remainColors[Level(m_fill)]));
        painter.drawPie(pie, kTwelveOClock - fillSpan, fillSpan - kFullCircle);
    }
    C_KVLabel::setGeometry(x, y, w, h);
    setPixmap(image);
}
