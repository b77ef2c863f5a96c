/*
 * Draws the skin's control images from formulas instead of stored pictures. Each control function
 * describes its image as a sampler, a function from a point to a colour, and Render turns that
 * into pixels by averaging sixteen samples for each. Most samplers start from a Body, which uses
 * the signed distance to a rounded rectangle to tell outside, border and gradient apart, and then
 * paint a glyph on top. A Look supplies the colours of one state, so that one function serves the
 * normal, disabled and highlighted images. KVDrawStyleImages pairs the results with their file
 * names.
 */
#include "resources/styleimages/KVStyleImages.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A colour with straight alpha, channels 0..1.
struct Colour {
    // The default is fully transparent, so an empty Colour means that nothing is painted at this
    // point.
    double r = 0, g = 0, b = 0, a = 0;
};

// Takes channels of 0 to 255 but alpha as 0 to 1: Rgb(255, 0, 0, 0.5) is half-transparent red.
Colour Rgb(int r, int g, int b, double a = 1.0)
{
    return { r / 255.0, g / 255.0, b / 255.0, a };
}

// Linear blend of all four channels, alpha included: t = 0 gives u, t = 1 gives v. t is not
// clamped, so callers keep it within 0 to 1.
Colour Mix(const Colour& u, const Colour& v, double t)
{
    return { u.r + (v.r - u.r) * t, u.g + (v.g - u.g) * t, u.b + (v.b - u.b) * t, u.a + (v.a - u.a) * t };
}

// Paints v over u.
Colour Over(const Colour& u, const Colour& v)
{
    // Half-transparent white over opaque black gives a = 0.5 + 1 * 0.5 = 1 and channels of (1 *
    // 0.5 + 0) / 1 = 0.5, an opaque mid grey.
    const double a = v.a + u.a * (1 - v.a);
    // Two fully transparent colours would otherwise lead to a division by zero in channel.
    if (a <= 0)
        return {};
    const auto channel = [&](double cu, double cv) { return (cv * v.a + cu * u.a * (1 - v.a)) / a; };
    return { channel(u.r, v.r), channel(u.g, v.g), channel(u.b, v.b), a };
}

using Sampler = std::function<Colour(double x, double y)>;

// Four by four samples a pixel, averaged with premultiplied alpha: the same numbers on every run.
QImage Render(int width, int height, const Sampler& sample)
{
    QImage image(width, height, QImage::Format_ARGB32);
    constexpr int n = 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    // The offsets are 0.125, 0.375, 0.625 and 0.875, symmetric about the pixel's
                    // centre, so mirrored shapes give mirrored edges.
                    const Colour c = sample(x + (i + 0.5) / n, y + (j + 0.5) / n);
                    // Weighting by alpha keeps transparent samples, whose channels are zero, from
                    // darkening the rim of a shape.
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
            // Alpha is averaged over all sixteen samples, but the colours are divided by the
            // summed alpha. With eight opaque red samples and eight empty ones, r / a = 8 / 8 = 1
            // and alpha = 8 / 16 = 0.5, stored as 128.
            const double alpha = a / (n * n);
            if (a <= 0) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
                continue;
            }
            image.setPixel(x, y, qRgba(byte(r / a), byte(g / a), byte(b / a), byte(alpha)));
        }
    }
    return image;
}

// Signed distance to a rectangle with one radius per corner (top-left, top-right, bottom-right,
// bottom-left); negative inside.
struct RoundRect {
    double x0, y0, x1, y1;
    double tl, tr, br, bl;

    // Picks the radius of the corner nearest to the point, measures to the box shrunk by that
    // radius and subtracts the radius again. For a 28 by 24 box of radius 4, the corner (0, 0)
    // gives qx = qy = 4 and hypot(4, 4) - 4, about 1.66, so it lies outside; the centre gives -8 -
    // 4 = -12.
    double Distance(double x, double y) const
    {
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const double px = x - cx, py = y - cy;
        const double radius = px < 0 ? (py < 0 ? tl : bl) : (py < 0 ? tr : br);
        const double qx = std::abs(px) - hx + radius, qy = std::abs(py) - hy + radius;
        const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
        return outside + std::min(std::max(qx, qy), 0.0) - radius;
    }
};

RoundRect Box(int width, int height, double radius)
{
    return { 0, 0, double(width), double(height), radius, radius, radius, radius };
}

// A framed body: a one-pixel border over a vertical gradient, transparent outside the shape.
struct Body {
    RoundRect shape;
    Colour border;
    Colour top;
    Colour bottom;
    double line = 1.0;

    // Three zones by distance: above 0 is transparent, from 0 down to -line is border, and deeper
    // is the gradient.
    Colour At(double x, double y) const
    {
        const double d = shape.Distance(x, y);
        if (d > 0)
            return {};
        if (d > -line)
            return border;
        // The gradient spans the full height, border rows included. The lower bound of 1 avoids
        // dividing by zero for a shape without height.
        const double t = (y - shape.y0) / std::max(1.0, shape.y1 - shape.y0);
        return Mix(top, bottom, t);
    }
};

// The look of one state of a control.
struct Look {
    // glyph colours the mark on the control, such as a tick, dot or arrow; plain buttons do not
    // use it.
    Colour border, top, bottom, glyph;
};

const Look kNormal { Rgb(122, 132, 152), Rgb(253, 253, 254), Rgb(221, 226, 235), Rgb(52, 64, 90) };
const Look kHighlight { Rgb(64, 112, 190), Rgb(238, 245, 255), Rgb(186, 210, 245), Rgb(28, 60, 130) };
// The only look whose gradient runs from darker at the top to lighter at the bottom, which makes
// the control appear pushed in.
const Look kPressed { Rgb(52, 92, 160), Rgb(190, 210, 240), Rgb(222, 234, 252), Rgb(28, 60, 130) };
const Look kDisabled { Rgb(192, 194, 200), Rgb(242, 242, 243), Rgb(232, 233, 236), Rgb(176, 178, 184) };
const Look kOn { Rgb(58, 138, 82), Rgb(232, 247, 235), Rgb(170, 216, 182), Rgb(20, 80, 40) };
const Look kOnHighlight { Rgb(40, 120, 64), Rgb(240, 252, 242), Rgb(140, 206, 158), Rgb(20, 80, 40) };
const Look kOff { Rgb(150, 114, 114), Rgb(248, 240, 240), Rgb(218, 198, 198), Rgb(90, 50, 50) };
const Look kOffHighlight { Rgb(170, 100, 100), Rgb(252, 244, 244), Rgb(232, 186, 186), Rgb(90, 50, 50) };

Body Framed(const RoundRect& shape, const Look& look)
{
    return { shape, look.border, look.top, look.bottom };
}

// Distance from a point to a segment.
double Segment(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    // t is the place of the nearest point along the segment; clamping it to 0..1 gives the stroke
    // round ends. The two ends must differ, or the division is by zero.
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// A filled triangle pointing up, down, left or right, centred on (cx, cy).
bool InArrow(double x, double y, double cx, double cy, double half, char direction)
{
    // For 'l' the swap makes x the arrow's own axis, so its apex lies at the smallest x; 'r'
    // mirrors that. Any other letter, such as 'u', leaves the point unturned.
    double u = x - cx, v = y - cy;
    // Turn the point so that the arrow points up.
    switch (direction) {
    case 'd':
        v = -v;
        break;
    case 'l':
        std::swap(u, v);
        break;
    case 'r':
        std::swap(u, v);
        v = -v;
        break;
    default:
        break;
    }
    const double h = half * 0.6;
    // Apex at (0, -h), base at v = h, half width 'half'.
    if (v < -h || v > h)
        return false;
    // The width grows linearly from the apex. With half = 4, h is 2.4: at v = -2.4 the width is
    // nothing, at v = 0 it is 2 to each side, at v = 2.4 the full 4.
    return std::abs(u) <= half * (v + h) / (2 * h);
}

QImage Button(int width, int height, double radius, const Look& look)
{
    const Body body = Framed(Box(width, height, radius), look);
    return Render(width, height, [&](double x, double y) { return body.At(x, y); });
}

QImage CheckBox(bool checked, const Look& look)
{
    const int side = 13;
    // Fades from white to a tint of the look, so that the box reads as a field to fill in rather
    // than as a button.
    const Body body { Box(side, side, 2), look.border, Rgb(255, 255, 255), Mix(look.top, look.bottom, 0.6) };
    return Render(side, side, [&](double x, double y) {
        Colour c = body.At(x, y);
        if (checked) {
            // The tick is two strokes that share the point (5.5, 9.2). Taking the smaller distance
            // joins them into one shape, 2.2 pixels thick, without a seam.
            const double d = std::min(Segment(x, y, 3.2, 6.6, 5.5, 9.2), Segment(x, y, 5.5, 9.2, 10.0, 3.4));
            if (d < 1.1)
                c = Over(c, look.glyph);
        }
        return c;
    });
}

QImage Radio(bool checked, const Look& look)
{
    const int side = 12;
    // A radius of half the side turns the square into a circle.
    const Body body { Box(side, side, side / 2.0), look.border, Rgb(255, 255, 255), Mix(look.top, look.bottom, 0.6) };
    return Render(side, side, [&](double x, double y) {
        Colour c = body.At(x, y);
        if (checked && std::hypot(x - 6, y - 6) < 2.6)
            c = Over(c, look.glyph);
        return c;
    });
}

// A field: a framed white panel with a light inner shadow along its top.
QImage Field(int width, int height, const Look& look)
{
    const Body body { Box(width, height, 2), look.border, Rgb(255, 255, 255), Rgb(255, 255, 255) };
    const Colour shadow = Mix(look.bottom, Rgb(255, 255, 255), 0.3);
    return Render(width, height, [&](double x, double y) {
        const double d = body.shape.Distance(x, y);
        // Only points at least one pixel inside the shape take the shadow, so the top border row
        // stays and the shadow fills the row below it.
        if (d <= -1 && y < 2)
            return shadow;
        return body.At(x, y);
    });
}

// A small square button with an arrow.
QImage Arrow(char direction, const Look& look)
{
    const int side = 16;
    const Body body = Framed(Box(side, side, 2), look);
    return Render(side, side, [&](double x, double y) {
        Colour c = body.At(x, y);
        if (InArrow(x, y, 8, 8, 4, direction))
            c = Over(c, look.glyph);
        return c;
    });
}

// The arrow button of a combo box: flat at its left, where it meets the field.
QImage ComboButton(const Look& look)
{
    const int width = 18, height = 20;
    // The radii go top-left, top-right, bottom-right, bottom-left, so only the two right corners
    // are rounded.
    const Body body = Framed({ 0, 0, double(width), double(height), 0, 3, 3, 0 }, look);
    return Render(width, height, [&](double x, double y) {
        Colour c = body.At(x, y);
        if (InArrow(x, y, 8.5, 10.5, 4, 'd'))
            c = Over(c, look.glyph);
        return c;
    });
}

// A scroll-bar slider: a border line on each side and a gradient across the bar, the same all along
// it, so that its centre can repeat.
QImage Slider(bool horizontal, const Look& look)
{
    const int side = 16;
    return Render(side, side, [&](double x, double y) {
        const double along = horizontal ? x : y;
        const double across = horizontal ? y : x;
        if (across < 1 || across > side - 1 || along < 1 || along > side - 1)
            return look.border;
        // Across the bar the gradient runs between the two border lines: 1 gives t = 0 and 15
        // gives (15 - 1) / 14 = 1.
        return Mix(look.top, look.bottom, (across - 1) / (side - 2));
    });
}

QImage Progress(const Look& look)
{
    // The look's light and dark ends are swapped, darker above and lighter below, so that the
    // groove looks sunken.
    const Body body { Box(16, 16, 3), look.border, Mix(look.bottom, Rgb(255, 255, 255), 0.5), look.top };
    return Render(16, 16, [&](double x, double y) { return body.At(x, y); });
}

// The colour depends on y alone and there is no border, so copies laid side by side join without a
// visible edge.
QImage ProgressChunk()
{
    return Render(2, 14, [](double, double y) { return Mix(Rgb(132, 206, 120), Rgb(56, 150, 72), y / 14); });
}

// A tab header, rounded toward the side it opens from.
QImage Tab(bool vertical, bool active)
{
    const int width = vertical ? 28 : 40, height = vertical ? 40 : 28;
    // A vertical tab is rounded at its two left corners, a horizontal one at its two top corners.
    const RoundRect shape = vertical ? RoundRect { 0, 0, double(width), double(height), 4, 0, 0, 4 }
                                     : RoundRect { 0, 0, double(width), double(height), 4, 4, 0, 0 };
    const Body body = active ? Body { shape, Rgb(96, 128, 182), Rgb(255, 255, 255), Rgb(236, 242, 252) }
                             : Body { shape, Rgb(160, 166, 182), Rgb(238, 239, 244), Rgb(212, 216, 226) };
    return Render(width, height, [&](double x, double y) {
        Colour c = body.At(x, y);
        // The active tab carries a coloured line along its free edge.
        if (active && c.a > 0 && (vertical ? x < 3 : y < 3) && body.shape.Distance(x, y) < -1)
            c = Mix(c, Rgb(80, 140, 220), 0.8);
        return c;
    });
}

QImage ExploreButton(const Look& look)
{
    const int width = 22, height = 20;
    const Body body = Framed(Box(width, height, 2), look);
    return Render(width, height, [&](double x, double y) {
        Colour c = body.At(x, y);
        // Three dots four pixels apart; with a radius of 1.3 they never touch.
        for (double cx : { 7.0, 11.0, 15.0 })
            if (std::hypot(x - cx, y - 13) < 1.3)
                c = Over(c, look.glyph);
        return c;
    });
}

} // namespace

QList<QPair<QString, QImage>> KVDrawStyleImages()
{
    QList<QPair<QString, QImage>> images;
    const auto add = [&](const char* name, const QImage& image) { images.append({ QLatin1String(name), image }); };
    // In the names, "_ch" is the checked state and "_d" the disabled one. "_c" varies: highlighted
    // for the buttons, pressed for the combo button and active for the tabs.
    add("img_check.png", CheckBox(false, kNormal));
    add("img_check_ch.png", CheckBox(true, kNormal));
    add("img_check_d.png", CheckBox(false, kDisabled));
    add("img_check_ch_d.png", CheckBox(true, kDisabled));
    add("img_radio.png", Radio(false, kNormal));
    add("img_radio_ch.png", Radio(true, kNormal));
    add("img_radio_d.png", Radio(false, kDisabled));
    add("img_radio_ch_d.png", Radio(true, kDisabled));
    add("img_btn.png", Button(28, 24, 4, kNormal));
    add("img_btn_d.png", Button(28, 24, 4, kDisabled));
    add("img_btn_c.png", Button(28, 24, 4, kHighlight));
    add("img_combofield.png", Field(16, 20, kNormal));
    add("img_combobtn.png", ComboButton(kNormal));
    add("img_combobtn_c.png", ComboButton(kPressed));
    add("img_lineedit.png", Field(12, 12, kNormal));
    add("img_progress.png", Progress(kNormal));
    add("img_progress_f.png", ProgressChunk());
    add("img_progress_d.png", Progress(kDisabled));
    add("img_barHslide.png", Slider(true, kNormal));
    add("img_barHslide_d.png", Slider(true, kDisabled));
    add("img_barVslide.png", Slider(false, kNormal));
    add("img_barVslide_d.png", Slider(false, kDisabled));
    add("img_barVup.png", Arrow('u', kNormal));
    add("img_barVdown.png", Arrow('d', kNormal));
    add("img_barHleft.png", Arrow('l', kNormal));
    add("img_barHright.png", Arrow('r', kNormal));
    add("img_barVup_d.png", Arrow('u', kDisabled));
    add("img_barVdown_d.png", Arrow('d', kDisabled));
    add("img_barHleft_d.png", Arrow('l', kDisabled));
    add("img_barHright_d.png", Arrow('r', kDisabled));
    add("img_tabbtn.png", Tab(false, false));
    add("img_tabbtn_c.png", Tab(false, true));
    add("img_Vtabbtn.png", Tab(true, false));
    add("img_Vtabbtn_c.png", Tab(true, true));
    add("img_explorebtn.png", ExploreButton(kNormal));
    add("img_explorebtn_c.png", ExploreButton(kHighlight));
    add("img_btn_on.png", Button(28, 24, 4, kOn));
    add("img_btn_off.png", Button(28, 24, 4, kOff));
    add("img_btn_on_c.png", Button(28, 24, 4, kOnHighlight));
    add("img_btn_off_c.png", Button(28, 24, 4, kOffHighlight));
    add("img_btn_on_d.png", Button(28, 24, 4, kDisabled));
    // A reddish grey of its own keeps a disabled "off" apart from the disabled "on", which is the
    // same picture as img_btn_d.png. The glyph colour stays empty because Button draws none.
    add("img_btn_off_d.png",
        Button(28, 24, 4, Look { Rgb(200, 190, 190), Rgb(244, 240, 240), Rgb(234, 230, 230), {} }));
    return images;
}
