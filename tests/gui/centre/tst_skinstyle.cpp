// The skin style's palette, metrics, button fade blend and nine-slice drawing.
#include "gui/widgets/C_KVStyle.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// fill() stores the raw pixel value, which in a premultiplied format equals the wanted colour only
// when that is opaque; the calls here all pass alpha 255.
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
    // The two colours given to the constructor come back as Highlight and Button; the other
    // palette entries checked don't depend on them.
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
    // The alpha is the second image's weight out of 255, and 400 counts as 255. Each product is
    // divided and cut to an integer before the sum: for green at alpha 100 that gives 60 + 19 =
    // 79, where dividing the sum 20500 once would give 80.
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
    // The sizes differ so that only 3 x 4 pixels are common: (2,3) is the last blended pixel and
    // (5,0) lies beside the second image. The result takes the first image's size.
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

namespace {

// A skin image whose nine parts each have a colour of their own: corners red, green, blue and yellow
// (clockwise from the top left), edges grey, centre white; borders (3, 4, 2, 3).
const QColor kTopLeft(255, 0, 0), kTopRight(0, 255, 0), kBottomRight(0, 0, 255), kBottomLeft(255, 255, 0);
const QColor kEdge(128, 128, 128), kCentre(255, 255, 255);

// The borders come in the order left, right, top, bottom, as in the drawing calls. For 10 x 8 with
// 3, 4, 2, 3 the centre is columns 3 to 5 and rows 2 to 4.
QPixmap NinePartImage(int width, int height, int l, int r, int t, int b)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Pixels that lie in just one border match no branch below and keep this grey.
    image.fill(kEdge);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < l, right = x >= width - r, top = y < t, bottom = y >= height - b;
            if (left && top)
                image.setPixelColor(x, y, kTopLeft);
            else if (right && top)
                image.setPixelColor(x, y, kTopRight);
            else if (right && bottom)
                image.setPixelColor(x, y, kBottomRight);
            else if (left && bottom)
                image.setPixelColor(x, y, kBottomLeft);
            else if (!left && !right && !top && !bottom)
                image.setPixelColor(x, y, kCentre);
        }
    }
    return QPixmap::fromImage(image);
}

// Starts transparent, so a pixel on which nothing was drawn can be told by its alpha of 0.
QImage Surface(int width, int height)
{
    QImage surface(width, height, QImage::Format_ARGB32_Premultiplied);
    surface.fill(Qt::transparent);
    return surface;
}

} // namespace

TEST(SkinStyle, NineSliceKeepsTheCornersAndStretchesTheRest)
{
    const QPixmap image = NinePartImage(10, 8, 3, 4, 2, 3);
    QImage surface = Surface(40, 30);
    {
        QPainter painter(&surface);
        C_KVStyle::drawSkinFromPixmap(&painter, QRect(0, 0, 40, 30), image, 3, 4, 2, 3);
    }
    // Most probes sit on either side of a border. The right border of 4 starts at 40 - 4 = 36, so
    // x = 35 is already edge or centre; the bottom border of 3 starts at 30 - 3 = 27.
    struct Probe {
        int x, y;
        QColor colour;
    } probes[] = {
        // Each corner keeps its natural size, whatever the target.
        { 0, 0, kTopLeft },
        { 2, 1, kTopLeft },
        { 3, 0, kEdge },
        { 0, 2, kEdge },
        { 36, 0, kTopRight },
        { 39, 1, kTopRight },
        { 35, 1, kEdge },
        { 39, 2, kEdge },
        { 36, 27, kBottomRight },
        { 39, 29, kBottomRight },
        { 35, 28, kEdge },
        { 39, 26, kEdge },
        { 0, 27, kBottomLeft },
        { 2, 29, kBottomLeft },
        { 3, 29, kEdge },
        // The centre (3 x 3 in the image) covers all between the borders.
        { 3, 2, kCentre },
        { 20, 15, kCentre },
        { 35, 26, kCentre },
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(surface.pixelColor(p.x, p.y), p.colour);
    }
}

TEST(SkinStyle, NineSliceEdgeCases)
{
    // Zero borders stretch the whole image: its top-left corner colour fills a quarter-ish of the target.
    {
        QImage surface = Surface(20, 16);
        QPainter painter(&surface);
        C_KVStyle::drawSkinFromPixmap(&painter, QRect(0, 0, 20, 16), NinePartImage(10, 8, 3, 4, 2, 3), 0, 0, 0, 0);
        painter.end();
        // The target is twice the image in both directions, so each pixel comes from half its
        // coordinates: (5,3) from (2,1), still in the 3 x 2 corner, and (10,8) from (5,4) in the
        // centre.
        EXPECT_EQ(surface.pixelColor(0, 0), kTopLeft);
        EXPECT_EQ(surface.pixelColor(5, 3), kTopLeft);
        EXPECT_EQ(surface.pixelColor(10, 8), kCentre);
        EXPECT_EQ(surface.pixelColor(19, 15), kBottomRight);
    }
    // An image smaller than its borders: corners are drawn, the empty edges and centre are skipped,
    // by the stretched and the tiled drawing alike.
    for (bool tiled : { false, true }) {
        SCOPED_TRACE(tiled);
        QImage surface = Surface(30, 30);
        QPainter painter(&surface);
        // Borders of 4 on both sides of 6 pixels leave 6 - 8 = -2 for the middle, so edges and
        // centre have no source. The probes (15,15) and (15,1) lie between the corners and must
        // stay transparent.
        const QPixmap small = NinePartImage(6, 6, 3, 3, 3, 3);
        if (tiled)
            C_KVStyle::drawUnstrechedSkinFromPixmap(&painter, QRect(0, 0, 30, 30), small, 4, 4, 4, 4, true, false);
        else
            C_KVStyle::drawSkinFromPixmap(&painter, QRect(0, 0, 30, 30), small, 4, 4, 4, 4);
        painter.end();
        EXPECT_NE(surface.pixelColor(1, 1).alpha(), 0);
        EXPECT_EQ(surface.pixelColor(15, 15).alpha(), 0);
        EXPECT_EQ(surface.pixelColor(15, 1).alpha(), 0);
    }
}

TEST(SkinStyle, TheSliderCentreIsTiledAlongItsBar)
{
    // A centre of two columns, black then white: tiled it alternates, stretched it would not.
    QImage image(8, 4, QImage::Format_ARGB32_Premultiplied);
    // Borders of 3, 3, 1, 1 leave columns 3 and 4 and rows 1 and 2 as the centre.
    image.fill(kEdge);
    image.setPixelColor(3, 1, Qt::black);
    image.setPixelColor(3, 2, Qt::black);
    image.setPixelColor(4, 1, Qt::white);
    image.setPixelColor(4, 2, Qt::white);
    QImage surface = Surface(40, 12);
    {
        QPainter painter(&surface);
        C_KVStyle::drawUnstrechedSkinFromPixmap(
            &painter, QRect(0, 0, 40, 12), QPixmap::fromImage(image), 3, 3, 1, 1, true, false);
    }
    // The 40 - 3 - 3 = 34 columns hold 17 copies of the two-column centre, so odd x is black and
    // even x white, from 3 up to 36.
    for (int x = 3; x < 37; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(surface.pixelColor(x, 6), (x - 3) % 2 == 0 ? QColor(Qt::black) : QColor(Qt::white));
    }
    // Across the bar the centre is stretched: no edge colour inside.
    EXPECT_EQ(surface.pixelColor(3, 1), QColor(Qt::black));
    // The centre covers rows 1 to 10, and row 11 is the one-pixel bottom border.
    EXPECT_EQ(surface.pixelColor(3, 10), QColor(Qt::black));
    EXPECT_EQ(surface.pixelColor(3, 11), kEdge);
}

TEST(SkinStyle, TheFadeSkinDrawsTheBlendAtItsAlpha)
{
    const QImage from = Filled(12, 10, qRgba(200, 100, 0, 255));
    const QImage to = Filled(12, 10, qRgba(0, 50, 250, 255));
    QImage surface = Surface(50, 30);
    {
        QPainter painter(&surface);
        // The alpha of 100 is a case of the blend test's table, so 121, 79, 98 is expected again;
        // both images have one colour, so it holds for corners and centre alike.
        C_KVStyle::drawAlphaSkinFromPixmap(
            &painter, QRect(0, 0, 50, 30), QPixmap::fromImage(from), QPixmap::fromImage(to), 100, 5, 5, 4, 4);
    }
    for (const QPoint& at : { QPoint(0, 0), QPoint(25, 15), QPoint(49, 29) })
        EXPECT_EQ(surface.pixel(at), qRgba(121, 79, 98, 255)) << at.x() << "," << at.y();
}
