/*
 * Builds the bar on a canvas of the images' own size and then stretches it to the widget. The
 * setters pass the stored values through CheckValues(), which keeps their sum within the maximum;
 * paintEvent() relies on this to keep the bands between the margins.
 */
#include "gui/widgets/C_KVProgressBar.h"

#include <QPainter>

namespace {
QPixmap TransparentPixel()
{
    QPixmap pixel(1, 1);
    pixel.fill(Qt::transparent);
    return pixel;
}
} // namespace

C_KVProgressBar::C_KVProgressBar(QWidget* parent, int bands)
    : QWidget(parent)
    , m_background(TransparentPixel())
    , m_bandCount(std::max(bands, 0))
{
    m_bandImages.fill(TransparentPixel(), m_bandCount);
    m_bandValues.fill(0, m_bandCount);
}

bool C_KVProgressBar::AcceptsSize(const QPixmap& image)
{
    if (m_imageWidth < 0) {
        m_imageWidth = image.width();
        m_imageHeight = image.height();
        return true;
    }
    return image.width() == m_imageWidth && image.height() == m_imageHeight;
}

bool C_KVProgressBar::SetPixmap(int band, const QPixmap& image)
{
    if (!IsBand(band) || !AcceptsSize(image))
        return false;
    m_bandImages[band] = image;
    update();
    return true;
}

bool C_KVProgressBar::SetBackground(const QPixmap& image, int leftMargin, int rightMargin)
{
    if (!AcceptsSize(image))
        return false;
    // The margins must leave at least one pixel for the bands: an image 100 wide takes 50 and 49
    // but not 50 and 50. On refusal the former background stays, with both margins at 0.
    if (leftMargin < 0 || rightMargin < 0 || leftMargin + rightMargin >= image.width()) {
        m_leftMargin = 0;
        m_rightMargin = 0;
        return false;
    }
    m_leftMargin = leftMargin;
    m_rightMargin = rightMargin;
    m_background = image;
    update();
    return true;
}

void C_KVProgressBar::SetMaximum(quint64 maximum)
{
    // Never 0, as paintEvent() divides by it.
    m_maximum = maximum ? maximum : 1;
    // A lower maximum cuts the stored values for good; raising it again does not bring them back.
    CheckValues();
    update();
}

void C_KVProgressBar::SetValue(int band, quint64 value)
{
    if (IsBand(band))
        m_bandValues[band] = value;
    CheckValues();
    update();
}

quint64 C_KVProgressBar::GetValue(int band) const
{
    return IsBand(band) ? m_bandValues[band] : 0;
}

void C_KVProgressBar::CheckValues()
{
    quint64 total = 0;
    // Earlier bands go first: with a maximum of 100, the values 60, 70 and 10 become 60, 40 and 0.
    for (quint64& value : m_bandValues) {
        // Compared as "value > room" so that no sum of 64-bit values can wrap.
        const quint64 room = m_maximum - total;
        if (value > room)
            value = room;
        total += value;
    }
}

void C_KVProgressBar::paintEvent(QPaintEvent*)
{
    if (m_imageWidth <= 0 || m_imageHeight <= 0)
        return;
    const int w = m_imageWidth, h = m_imageHeight;
    QPixmap canvas(w, h);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setBackgroundMode(Qt::TransparentMode);
        painter.drawPixmap(0, 0, m_background, 0, 0, m_leftMargin, h);
        int x = m_leftMargin;
        const int area = w - m_leftMargin - m_rightMargin;
        for (int i = 0; i < m_bandCount; ++i) {
            // With an area of 180, a value of 25 out of 100 gives 45 pixels. Working in double
            // avoids a 64-bit overflow of value times area.
            const int bandWidth = int(double(m_bandValues[i]) / double(m_maximum) * area);
            if (bandWidth > 0)
                painter.drawPixmap(x, 0, m_bandImages[i], x, 0, bandWidth, h);
            x += bandWidth;
        }
        // The background fills the rest, including the right margin and pixels lost to rounding
        // down.
        if (x < w)
            painter.drawPixmap(x, 0, m_background, x, 0, w - x, h);
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), canvas);
}
