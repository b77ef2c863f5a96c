// The skin style's palette, metrics and button fade blend.
#include "gui/widgets/C_KVStyle.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

} // namespace

TEST(SkinStyle, PaletteAndMetrics)
{
    s_KVSkinFont fonts[5];
    C_KVStyle style(fonts, QColor(10, 20, 30), QColor(250, 253, 255));
    const QPalette palette = style.standardPalette();
    EXPECT_EQ(palette.color(QPalette::Window), QColor(224, 223, 228));
    EXPECT_EQ(palette.color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(palette.color(QPalette::Light), QColor(230, 230, 230));
    EXPECT_EQ(palette.color(QPalette::HighlightedText), QColor(250, 250, 250));
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor(10, 20, 30));
    EXPECT_EQ(palette.color(QPalette::Button), QColor(250, 253, 255));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SpinBoxFrameWidth), 1);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ProgressBarChunkWidth), 2);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_HeaderMargin), 2);
    const int side = style.pixelMetric(QStyle::PM_SliderLength);
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, nullptr, QSize(3, 90), nullptr), QSize(side, side));
}

TEST(SkinStyle, FadeBlendPerPixelInIntegers)
{
    struct Case {
        int alpha;
        QRgb expected;
    } cases[] = {
        { 0, qRgba(200, 100, 0, 255) },
        { 255, qRgba(0, 50, 250, 255) },
        // 200*155/255 = 121, 100*155/255 + 50*100/255 = 60 + 19, 250*100/255 = 98
        { 100, qRgba(121, 79, 98, 255) },
        { 400, qRgba(0, 50, 250, 255) },
    };
    const QImage from = Filled(6, 4, qRgba(200, 100, 0, 255));
    const QImage to = Filled(3, 5, qRgba(0, 50, 250, 255));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        const QImage blend = C_KVStyle::BlendImages(from, to, c.alpha);
        ASSERT_EQ(blend.size(), from.size());
        EXPECT_EQ(blend.pixel(0, 0), c.expected);
        EXPECT_EQ(blend.pixel(2, 3), c.expected);
        // Outside the common area the first image stays.
        EXPECT_EQ(blend.pixel(5, 0), qRgba(200, 100, 0, 255));
    }
}
