/*
 * Paints widgets from skin pictures and hands what it has no picture for to Qt's "Windows" style
 * underneath. Qt enters through drawPrimitive, drawControl and drawComplexControl, which pick a
 * picture from the element and its state, call a helper for the larger cases, or pass the request
 * on to QProxyStyle. Stretchable pictures are cut by calculateSkin into nine parts, so that
 * corners keep their size while edges and centre fill the rest. Label fonts and colours come from
 * a C_KVButton's own settings first and from the skin's font array otherwise. The pictures and the
 * two tool box captions are shared state that initializePixmaps fills, so it has to run before the
 * first paint.
 */
#include "gui/widgets/C_KVStyle.h"

#include "gui/custo/C_KVGUICustomCenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVToolBox.h"

#include <QAbstractButton>
#include <QCommonStyle>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

// The base style is created by name and may come back null, in which case a plain QCommonStyle
// stands in, so that the proxy is not left to choose a base by itself. The QProxyStyle constructor
// takes ownership of the result.
QStyle* ClassicStyle()
{
    QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"));
    return classic ? classic : new QCommonStyle;
}

// A tool box page with this text as its title gets no tab painted; see drawToolBoxTab.
const QString kInvisibleTab = QStringLiteral("#KV#invisible");

// The button's own font when the customisation gave it one, else the style's.
QFont FaceOf(const C_KVFont* own, const s_KVSkinFont& fallback, QColor* colour)
{
    // Font and colour are taken as a pair: once the button's own font is valid, its text colour is
    // used too, even if that colour is invalid, and the skin's colour is not mixed in.
    if (own && own->isValid()) {
        *colour = own->textColor();
        return own->textFont();
    }
    *colour = fallback.color;
    return fallback.font;
}

// An invalid colour means "not set" and leaves the palette's text colour as it was.
void SetText(QPalette& palette, const QColor& colour)
{
    if (colour.isValid())
        palette.setColor(QPalette::All, QPalette::Text, colour);
}

} // namespace

// The position in this table is the picture's number: initializePixmaps stores entry i in
// m_images[i], so the order must match e_KVStyleImage. An identifier added to one has to be added
// at the same place in the other. The four arrows must also stay together in the order up, down,
// left, right, in both the enabled and the disabled group, because drawPrimitive adds an offset of
// 0 to 3 to the first of them.
const char* const C_KVStyle::kImageIds[KVIMG_Count] = {
    "IDRSC_WGT_ImageCheckBox",
    "IDRSC_WGT_ImageCheckBox_Checked",
    "IDRSC_WGT_ImageCheckBox_Tristate",
    "IDRSC_WGT_ImageCheckBox_Disabled",
    "IDRSC_WGT_ImageCheckBox_Checked_Disabled",
    "IDRSC_WGT_ImageCheckBox_Tristate_Disabled",
    "IDRSC_WGT_ImageRadioButton",
    "IDRSC_WGT_ImageRadioButton_Checked",
    "IDRSC_WGT_ImageRadioButton_Disabled",
    "IDRSC_WGT_ImageRadioButton_Checked_Disabled",
    "IDRSC_WGT_ImagePushButton",
    "IDRSC_WGT_ImagePushButton_Disabled",
    "IDRSC_WGT_ImagePushButton_Clicked",
    "IDRSC_WGT_ImageComboField",
    "IDRSC_WGT_ImageComboButton",
    "IDRSC_WGT_ImageComboButtonClicked",
    "IDRSC_WGT_ImageComboEdit",
    "IDRSC_WGT_ImageComboEditDisabled",
    "IDRSC_WGT_ImageLineEdit",
    "IDRSC_WGT_ImageProgressBarGroove",
    "IDRSC_WGT_ImageProgressBarChunk",
    "IDRSC_WGT_ImageProgressBarGroove_Disabled",
    "IDRSC_WGT_ImageScrollBarHorizontalGroove",
    "IDRSC_WGT_ImageScrollBarHorizontalSlider",
    "IDRSC_WGT_ImageScrollBarHorizontalGroove_Disabled",
    "IDRSC_WGT_ImageScrollBarHorizontalSlider_Disabled",
    "IDRSC_WGT_ImageScrollBarVerticalGroove",
    "IDRSC_WGT_ImageScrollBarVerticalSlider",
    "IDRSC_WGT_ImageScrollBarVerticalGroove_Disabled",
    "IDRSC_WGT_ImageScrollBarVerticalSlider_Disabled",
    "IDRSC_WGT_ImageArrowUp",
    "IDRSC_WGT_ImageArrowDown",
    "IDRSC_WGT_ImageArrowLeft",
    "IDRSC_WGT_ImageArrowRight",
    "IDRSC_WGT_ImageArrowUp_Disabled",
    "IDRSC_WGT_ImageArrowDown_Disabled",
    "IDRSC_WGT_ImageArrowLeft_Disabled",
    "IDRSC_WGT_ImageArrowRight_Disabled",
    "IDRSC_WGT_ImageTabBarButton",
    "IDRSC_WGT_ImageTabBarButton_Clicked",
    "IDRSC_WGT_ImageVerticalTabBarButton",
    "IDRSC_WGT_ImageVerticalTabBarButton_Clicked",
    "IDRSC_WGT_ImageOpenFileDialogButton",
    "IDRSC_WGT_ImageOpenFileDialogButtonOnMouseOver",
    "IDRSC_WGT_ImagePushButtonON",
    "IDRSC_WGT_ImagePushButtonOFF",
    "IDRSC_WGT_ImagePushButtonON_Clicked",
    "IDRSC_WGT_ImagePushButtonOFF_Clicked",
    "IDRSC_WGT_ImagePushButtonON_Disabled",
    "IDRSC_WGT_ImagePushButtonOFF_Disabled",
    "IDRSC_WGT_ImageToolBoxTab",
    "IDRSC_WGT_ImageToolBoxArrowUp",
    "IDRSC_WGT_ImageToolBoxArrowDown",
};

// Where drawTabLabel puts the icon of a horizontal tab. It is class-wide, so a change moves the
// icons of tabs in general.
QPoint C_KVStyle::m_tabIconsOffset(0, 0);

// The font array is kept as a pointer, not copied: it must outlive the style and hold at least
// five entries, as the label code reads indices 0 to 4. A null pointer is allowed and gives
// default fonts. The pictures are still null after construction.
C_KVStyle::C_KVStyle(s_KVSkinFont* fonts, const QColor& select, const QColor& object)
    : QProxyStyle(ClassicStyle())
    , m_select(select)
    , m_object(object)
    , m_fonts(fonts)
{
}

// Copies the pictures and captions out of the customisation centre, so painting does not go back
// to it. Calling it again replaces the whole set; a changed skin therefore needs another call
// before it shows.
void C_KVStyle::initializePixmaps(const C_KVGUICustomCenter& centre)
{
    for (int i = 0; i < KVIMG_Count; ++i)
        m_images[i] = centre.GetPixmapByID(QLatin1String(kImageIds[i]));
    m_toolBoxClose = centre.GetString(QStringLiteral("IDTS_TOOLBOX_CLOSE"));
    m_toolBoxOpen = centre.GetString(QStringLiteral("IDTS_TOOLBOX_OPEN"));
}

// The pointer leads into the style's own array: it stays valid as long as the style does, and
// writing through it changes what is painted. A number outside the table gives null, so callers
// have to check.
QPixmap* C_KVStyle::getPixmap(e_KVStyleImage image)
{
    return image >= 0 && image < KVIMG_Count ? &m_images[image] : nullptr;
}

QPixmap* C_KVStyle::getPixmap(int image)
{
    // The cast itself checks nothing; the range test is in the other overload.
    return getPixmap(e_KVStyleImage(image));
}

s_KVSkinFont C_KVStyle::Font(int index) const
{
    // The index is not checked against the array. In use are 0 for a button, 1 for a button under
    // the mouse, 2 for a selected tab, 3 for an idle tab and 4 for a pressed or disabled tab.
    return m_fonts ? m_fonts[index] : s_KVSkinFont();
}

QPalette C_KVStyle::standardPalette() const
{
    // This constructor derives a full palette from one button colour; the lines below override
    // single roles. Roles not named there, and Highlight or Button when the configured colour is
    // invalid, keep the derived value.
    QPalette palette(QColor(250, 250, 250));
    const QColor window(224, 223, 228);
    palette.setColor(QPalette::All, QPalette::Window, window);
    palette.setColor(QPalette::All, QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::All, QPalette::AlternateBase, window);
    palette.setColor(QPalette::All, QPalette::HighlightedText, QColor(250, 250, 250));
    if (m_select.isValid())
        palette.setColor(QPalette::All, QPalette::Highlight, m_select);
    palette.setColor(QPalette::All, QPalette::Midlight, QColor(255, 255, 255));
    palette.setColor(QPalette::All, QPalette::Mid, QColor(255, 255, 255));
    palette.setColor(QPalette::All, QPalette::Light, QColor(230, 230, 230));
    palette.setColor(QPalette::All, QPalette::Shadow, window);
    if (m_object.isValid())
        palette.setColor(QPalette::All, QPalette::Button, m_object);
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
        // The side is the style's slider length, and the size passed in is ignored, so the
        // slider's contents cannot make it larger.
        const int side = pixelMetric(PM_SliderLength, option, widget);
        return QSize(side, side);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// Cuts a picture into nine parts and gives each its place in the target; l, r, t and b are the
// widths of the borders that keep their size. Example: a 20x20 picture with borders 5, 5, 4, 4 on
// a 100x30 target at the origin. The top edge goes from 10x4 at (5,0) to 90x4 at (5,0), and the
// centre from 10x12 at (5,4) to 90x22 at (5,4).
S_SkinSet C_KVStyle::calculateSkin(const QRect& target, const QSize& image, int l, int r, int t, int b)
{
    const int x1 = target.left(), y1 = target.top(), x2 = target.right(), y2 = target.bottom();
    const int w = image.width(), h = image.height();
    // Corners of inclusive coordinates, as the table of parts gives them.
    const auto span
        = [](int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); };
    // A border of 0 gives parts of width or height 0, since span(0, 0, -1, -1) is empty, and
    // borders wider than the picture give negative sizes. The drawing methods have to skip such
    // parts. With four zero borders the centre is the whole picture.
    S_SkinSet set;
    set.source[S_SkinSet::TopLeft] = span(0, 0, l - 1, t - 1);
    set.target[S_SkinSet::TopLeft] = span(x1, y1, x1 + l - 1, y1 + t - 1);
    set.source[S_SkinSet::TopRight] = span(w - r, 0, w - 1, t - 1);
    set.target[S_SkinSet::TopRight] = span(x2 - r + 1, y1, x2, y1 + t - 1);
    set.source[S_SkinSet::BottomLeft] = span(0, h - b, l - 1, h - 1);
    set.target[S_SkinSet::BottomLeft] = span(x1, y2 - b + 1, x1 + l - 1, y2);
    set.source[S_SkinSet::BottomRight] = span(w - r, h - b, w - 1, h - 1);
    set.target[S_SkinSet::BottomRight] = span(x2 - r + 1, y2 - b + 1, x2, y2);
    set.source[S_SkinSet::Top] = span(l, 0, w - r - 1, t - 1);
    set.target[S_SkinSet::Top] = span(x1 + l, y1, x2 - r, y1 + t - 1);
    set.source[S_SkinSet::Bottom] = span(l, h - b, w - r - 1, h - 1);
    set.target[S_SkinSet::Bottom] = span(x1 + l, y2 - b + 1, x2 - r, y2);
    set.source[S_SkinSet::Left] = span(0, t, l - 1, h - b - 1);
    set.target[S_SkinSet::Left] = span(x1, y1 + t, x1 + l - 1, y2 - b);
    set.source[S_SkinSet::Right] = span(w - r, t, w - 1, h - b - 1);
    set.target[S_SkinSet::Right] = span(x2 - r + 1, y1 + t, x2, y2 - b);
    set.source[S_SkinSet::Centre] = span(l, t, w - r - 1, h - b - 1);
    set.target[S_SkinSet::Centre] = span(x1 + l, y1 + t, x2 - r, y2 - b);
    return set;
}

void C_KVStyle::drawSkinFromPixmap(
    QPainter* painter, const QRect& target, const QPixmap& image, int l, int r, int t, int b)
{
    // A picture the skin does not supply leaves the target unpainted.
    if (image.isNull())
        return;
    // Corners land in targets of their own size, while edges and centre are stretched, because
    // drawPixmap scales a source to its target rectangle.
    const S_SkinSet set = calculateSkin(target, image.size(), l, r, t, b);
    for (int part = 0; part < S_SkinSet::PartCount; ++part) {
        const QRect& source = set.source[part];
        if (source.width() > 0 && source.height() > 0)
            painter->drawPixmap(set.target[part], image, source);
    }
}

void C_KVStyle::drawUnstrechedSkinFromPixmap(QPainter* painter, const QRect& target, const QPixmap& image, int l, int r,
    int t, int b, bool tileHorizontally, bool tileVertically)
{
    // With nothing to tile, the centre is stretched like the other parts, which is what the plain
    // method does. Past this point at least one direction is tiled.
    if (!tileHorizontally && !tileVertically) {
        drawSkinFromPixmap(painter, target, image, l, r, t, b);
        return;
    }
    if (image.isNull())
        return;
    const S_SkinSet set = calculateSkin(target, image.size(), l, r, t, b);
    // An empty source would make the painter take the rest of the image: such a part is left out.
    for (int part = 0; part < S_SkinSet::Centre; ++part) {
        // The loop ends before Centre, which is painted separately below, so Centre must stay the
        // last part in S_SkinSet. The edges are still stretched; the tiling concerns the centre
        // alone.
        const QRect& source = set.source[part];
        if (source.width() > 0 && source.height() > 0 && !set.target[part].isEmpty())
            painter->drawPixmap(set.target[part], image, source);
    }
    const QRect& source = set.source[S_SkinSet::Centre];
    const QRect& centre = set.target[S_SkinSet::Centre];
    if (source.width() <= 0 || source.height() <= 0 || centre.isEmpty())
        return;
    // The centre is repeated in the tiled direction and scaled in the other. Example: a 16x13
    // slider picture with borders 3, 3, 1, 1 on a 60x15 target has a 10x11 centre. Tiled
    // horizontally, it is scaled to 10x13 and repeated over 54 pixels: five full copies and 4
    // pixels of a sixth.
    QPixmap tile = image.copy(source);
    // At most one of the two scalings runs, as the case with both flags false has already
    // returned. That is why the direction not being scaled can use the size of the source.
    if (!tileHorizontally)
        tile = tile.scaled(centre.width(), source.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!tileVertically)
        tile = tile.scaled(source.width(), centre.height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    painter->drawTiledPixmap(centre, tile, QPoint(0, 0));
}

void C_KVStyle::drawAlphaSkinFromPixmap(QPainter* painter, const QRect& target, const QPixmap& from, const QPixmap& to,
    int alpha, int l, int r, int t, int b)
{
    if (from.isNull())
        return;
    // The two pictures are mixed first and the result is cut up afterwards, so the borders are
    // measured on the size of the first picture. If the second is null there is nothing to mix and
    // the first is painted unchanged. The mixing is repeated on each call, as the result is not
    // kept.
    const QImage blend = BlendImages(from.toImage(), to.toImage(), alpha);
    const S_SkinSet set = calculateSkin(target, blend.size(), l, r, t, b);
    const Qt::ImageConversionFlags flags = Qt::ColorOnly | Qt::OrderedDither | Qt::OrderedAlphaDither;
    for (int part = 0; part < S_SkinSet::PartCount; ++part) {
        const QRect& source = set.source[part];
        if (source.width() > 0 && source.height() > 0)
            painter->drawImage(set.target[part], blend, source, flags);
    }
}

QPixmap C_KVStyle::cutPixmap(const QPixmap& image, const QRect& rect)
{
    // QPixmap::copy takes an empty rectangle to mean the whole picture, so an empty cut does not
    // give an empty result.
    return image.copy(rect);
}

// Mixes two pictures pixel by pixel: alpha 0 gives the first, 255 the second, and values outside
// that range are clamped. The result has the size of the first; where the second is smaller, the
// uncovered part keeps the first's pixels.
QImage C_KVStyle::BlendImages(const QImage& from, const QImage& to, int alpha)
{
    const int a = qBound(0, alpha, 255);
    // In the premultiplied format the channels can be mixed independently and transparent pixels
    // add no colour of their own. It also fixes 32 bits per pixel, on which the QRgb casts below
    // depend.
    QImage result = from.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = to.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = qMin(result.width(), second.width());
    const int height = qMin(result.height(), second.height());
    for (int y = 0; y < height; ++y) {
        // The non-const scanLine detaches the image, so the caller's picture is not altered even
        // when the conversion had nothing to do and shares its data.
        auto* first = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* other = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = first[x];
            const QRgb q = other[x];
            // Each product is rounded down by itself. Example: with a = 128, values 200 and 100
            // give 99 + 50 = 149. The weights add up to 255, so the sum cannot overflow a channel,
            // but two equal values may come out one lower: 101 and 101 give 50 + 50 = 100.
            const auto mix = [a](int u, int v) { return u * (255 - a) / 255 + v * a / 255; };
            first[x] = qRgba(
                mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)), mix(qAlpha(p), qAlpha(q)));
        }
    }
    return result;
}

void C_KVStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const State state = option->state;
    const bool enabled = state & State_Enabled;
    // On the number: the toolkit's own elements lie outside Qt's enumeration.
    switch (int(element)) {
    // Returning without painting suppresses the default button's frame and the focus rectangle;
    // passing them on would bring back the base style's.
    case PE_FrameDefaultButton:
    case PE_FrameFocusRect:
        return;
    case PE_PanelButtonCommand:
        drawPushButtonPanel(option, painter, widget);
        return;
    case PE_PanelLineEdit:
        // A field that takes no typing must not look like one that does: flat, in the window's colour.
        if (option->state & State_ReadOnly) {
            painter->save();
            painter->fillRect(option->rect, option->palette.window());
            painter->setPen(option->palette.color(QPalette::Mid));
            // The outline of drawRect reaches one pixel beyond the rectangle's width and height,
            // hence the reduction by one to stay inside the field.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        drawSkinFromPixmap(painter, option->rect, Image(KVIMG_LineEdit), 3, 3, 3, 3);
        return;
    case PE_IndicatorArrowUp:
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowLeft:
    case PE_IndicatorArrowRight: {
        // The offset follows the arrow order in kImageIds: up 0, down 1, left 2, right 3.
        const int offset = element == PE_IndicatorArrowUp ? 0
            : element == PE_IndicatorArrowDown            ? 1
            : element == PE_IndicatorArrowLeft            ? 2
                                                          : 3;
        const int image = (enabled ? KVIMG_ArrowUp : KVIMG_ArrowUp_Disabled) + offset;
        // The picture is scaled to the indicator's rectangle grown by 4 pixels on each side, so an
        // 8x8 indicator is painted as 16x16 and reaches outside the rectangle it was given.
        painter->drawPixmap(option->rect.adjusted(-4, -4, 4, 4), Image(image));
        return;
    }
    case PE_IndicatorCheckBox: {
        int image;
        // When enabled, "on" is tested before "no change", and neither of them means unchecked.
        // When disabled, "off" is tested first, and a state with none of the three flags also
        // counts as unchecked.
        if (enabled)
            image = state & State_On     ? KVIMG_CheckBox_Checked
                : state & State_NoChange ? KVIMG_CheckBox_Tristate
                                         : KVIMG_CheckBox;
        else
            image = state & State_Off    ? KVIMG_CheckBox_Disabled
                : state & State_On       ? KVIMG_CheckBox_Checked_Disabled
                : state & State_NoChange ? KVIMG_CheckBox_Tristate_Disabled
                                         : KVIMG_CheckBox_Disabled;
        // Painted at its natural size from the top left corner: the indicator's rectangle gives
        // the position but does not scale the picture.
        painter->drawPixmap(option->rect.topLeft(), Image(image));
        return;
    }
    case PE_IndicatorRadioButton: {
        const bool on = state & State_On;
        const int image = enabled ? (on ? KVIMG_RadioButton_Checked : KVIMG_RadioButton)
                                  : (on ? KVIMG_RadioButton_Checked_Disabled : KVIMG_RadioButton_Disabled);
        painter->drawPixmap(option->rect.topLeft(), Image(image));
        return;
    }
    case PE_IndicatorProgressChunk:
        painter->drawPixmap(option->rect, Image(KVIMG_ProgressBarChunk));
        return;
    case PE_KVTabPanel:
    case PE_KVVTabPanel:
        drawTabPanel(element == PE_KVVTabPanel, option, painter, widget);
        return;
    case PE_KVFileDialogPanel: {
        // The mouse-over picture needs the enabled state as well, so a disabled button does not
        // react to the mouse.
        const bool over = enabled && (state & State_MouseOver);
        drawSkinFromPixmap(painter, option->rect,
            Image(over ? KVIMG_OpenFileDialogButtonOnMouseOver : KVIMG_OpenFileDialogButton), 2, 2, 2, 2);
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

// Works in two steps: first it settles which three pictures apply (normal, highlight, disabled),
// then the state picks one of them or a mix. Later assignments override earlier ones, so the
// skin's plain set is just the starting point.
void C_KVStyle::drawPushButtonPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const State state = option->state;
    const QPixmap* normal = &Image(KVIMG_PushButton);
    const QPixmap* highlight = &Image(KVIMG_PushButton_Clicked);
    const QPixmap* disabled = &Image(KVIMG_PushButton_Disabled);
    // An option that carries "on" or "off" belongs to a two-state button, which has its own sets
    // of skin pictures and does not use those of the C_KVButton.
    const bool twoState = state & (State_On | State_Off);
    if (state & State_On) {
        normal = &Image(KVIMG_PushButtonON);
        highlight = &Image(KVIMG_PushButtonON_Clicked);
        disabled = &Image(KVIMG_PushButtonON_Disabled);
    } else if (state & State_Off) {
        normal = &Image(KVIMG_PushButtonOFF);
        highlight = &Image(KVIMG_PushButtonOFF_Clicked);
        disabled = &Image(KVIMG_PushButtonOFF_Disabled);
    }
    // The extended option is recognised by its version number, and the static_cast relies on that
    // alone. A different button option must not use the same number, or the alpha read further
    // down would lie outside the object.
    const auto* extended = option->version == C_KVStyleOptionButton::Version
        ? static_cast<const C_KVStyleOptionButton*>(qstyleoption_cast<const QStyleOptionButton*>(option))
        : nullptr;
    const auto* button = qobject_cast<const C_KVButton*>(widget);
    if (extended && button && !twoState) {
        // Pictures are replaced one at a time: a button that brings just a normal picture still
        // gets the skin's highlight and disabled ones.
        if (!button->m_pixNormal.isNull())
            normal = &button->m_pixNormal;
        if (!button->m_pixClick.isNull())
            highlight = &button->m_pixClick;
        if (!button->m_pixDisable.isNull())
            disabled = &button->m_pixDisable;
    }

    const auto* abstract = qobject_cast<const QAbstractButton*>(widget);
    const bool enabled = state & State_Enabled;
    const QPixmap* chosen;
    // The order of the tests is the priority: checked wins over pressed, pressed over mouse-over,
    // and the disabled picture is reached when none of the others applies. A checked button
    // therefore shows the highlight even while disabled.
    if (abstract && abstract->isChecked()) {
        chosen = highlight;
    } else if (state & State_Sunken) { // NOLINT(bugprone-branch-clone): pressed shows no highlight
        chosen = normal;
    } else if (enabled && (state & (State_MouseOver | State_ReadOnly))) {
        // The extended option says how far the button has faded towards its highlight: alpha 0
        // paints the normal picture, 128 about half of each, 255 the highlight. A plain option has
        // no such value and switches at once. The read-only flag leads here just like the mouse
        // does.
        if (extended) {
            drawAlphaSkinFromPixmap(painter, option->rect, *normal, *highlight, qMin(extended->alpha, 255), 5, 5, 4, 4);
            return;
        }
        chosen = highlight;
    } else if (enabled) {
        chosen = normal;
    } else {
        chosen = disabled;
    }
    drawSkinFromPixmap(painter, option->rect, *chosen, 5, 5, 4, 4);
}

void C_KVStyle::drawTabPanel(bool vertical, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const QPixmap* idle = &Image(vertical ? KVIMG_VerticalTabBarButton : KVIMG_TabBarButton);
    const QPixmap* active = &Image(vertical ? KVIMG_VerticalTabBarButton_Clicked : KVIMG_TabBarButton_Clicked);
    // Unlike the push button's panel, this asks for no extended option: a C_KVButton's own
    // pictures replace the skin's whenever they are set.
    if (const auto* button = qobject_cast<const C_KVButton*>(widget)) {
        if (!button->m_pixNormal.isNull())
            idle = &button->m_pixNormal;
        if (!button->m_pixClick.isNull())
            active = &button->m_pixClick;
    }
    const State state = option->state;
    // An enabled tab looks active when selected, pressed or under the mouse; a disabled one when
    // selected, so it does not respond to the mouse.
    const bool activeLook
        = (state & State_Enabled) ? bool(state & (State_Sunken | State_On | State_MouseOver)) : bool(state & State_On);
    if (activeLook)
        drawSkinFromPixmap(painter, option->rect, *active, 4, 4, 4, 3);
    else
        drawSkinFromPixmap(painter, option->rect, *idle, 3, 3, 3, 3);
}

void C_KVStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    switch (control) {
    case CC_SpinBox:
        drawSpinBox(option, painter, widget);
        return;
    case CC_ComboBox:
        drawComboBox(option, painter, widget);
        return;
    case CC_ScrollBar:
        drawScrollBar(option, painter, widget);
        return;
    default:
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}

void C_KVStyle::drawSpinBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if (!spin) {
        QProxyStyle::drawComplexControl(CC_SpinBox, option, painter, widget);
        return;
    }
    // The option is const, so a copy is changed. Without the frame the base style reserves no
    // frame width, and the three subControlRect calls must use this same copy for the field and
    // the arrows to fit together.
    QStyleOptionSpinBox own(*spin);
    own.frame = false;
    if (own.subControls & SC_SpinBoxEditField)
        drawSkinFromPixmap(
            painter, subControlRect(CC_SpinBox, &own, SC_SpinBoxEditField, widget), Image(KVIMG_LineEdit), 3, 3, 3, 3);
    // Without a widget the option's own state says whether the box is enabled.
    const bool enabled = widget ? widget->isEnabled() : bool(own.state & State_Enabled);
    if (own.subControls & SC_SpinBoxUp)
        drawSkinFromPixmap(painter, subControlRect(CC_SpinBox, &own, SC_SpinBoxUp, widget),
            Image(enabled ? KVIMG_ArrowUp : KVIMG_ArrowUp_Disabled), 1, 1, 1, 1);
    if (own.subControls & SC_SpinBoxDown)
        drawSkinFromPixmap(painter, subControlRect(CC_SpinBox, &own, SC_SpinBoxDown, widget),
            Image(enabled ? KVIMG_ArrowDown : KVIMG_ArrowDown_Disabled), 1, 1, 1, 1);
}

void C_KVStyle::drawComboBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    const QRect frame = subControlRect(CC_ComboBox, option, SC_ComboBoxFrame, widget);
    const QRect arrow = subControlRect(CC_ComboBox, option, SC_ComboBoxArrow, widget);
    // The button takes the arrow's width moved one pixel left and the full height of the frame.
    // Example: an arrow at x 82 to 97 gives a button at 81 to 96.
    const QRect arrowArea(QPoint(arrow.left() - 1, frame.top()), QPoint(arrow.right() - 1, frame.bottom()));
    if (option->state & State_Enabled) {
        if (option->subControls & SC_ComboBoxArrow)
            drawSkinFromPixmap(painter, arrowArea, Image(KVIMG_ComboButton), 2, 3, 3, 4);
        // Painted over the normal button from the lines above, not instead of it, so a picture
        // with transparent parts lets that one show through.
        if (option->activeSubControls & SC_ComboBoxArrow)
            drawSkinFromPixmap(painter, arrowArea, Image(KVIMG_ComboButtonClicked), 2, 3, 3, 4);
    } else {
        // Zero borders make the whole picture the centre part, so it is stretched as one piece.
        // This branch does not look at the requested sub-controls.
        drawSkinFromPixmap(painter, arrowArea, Image(KVIMG_ComboButton), 0, 0, 0, 0);
    }
    if (option->subControls & SC_ComboBoxEditField) {
        const QRect field = subControlRect(CC_ComboBox, option, SC_ComboBoxEditField, widget);
        // Left and right come from the edit field, top and bottom from the frame, so the field's
        // background is as tall as the button beside it.
        drawSkinFromPixmap(painter, QRect(QPoint(field.left(), frame.top()), QPoint(field.right(), frame.bottom())),
            Image(KVIMG_ComboEdit), 3, 3, 3, 3);
    }
}

void C_KVStyle::drawScrollBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    // The base style has to paint first: the groove and slider below cover its versions, while the
    // parts with no picture here, such as the line buttons, remain as it painted them.
    QProxyStyle::drawComplexControl(CC_ScrollBar, option, painter, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (!bar)
        return;
    const bool enabled = option->state & State_Enabled;
    const bool horizontal = bar->orientation == Qt::Horizontal;
    // The groove comes before the slider because the slider lies inside it and would otherwise be
    // covered.
    if (option->subControls & SC_ScrollBarGroove) {
        const QRect groove = subControlRect(CC_ScrollBar, option, SC_ScrollBarGroove, widget);
        if (horizontal)
            drawSkinFromPixmap(painter, groove,
                Image(enabled ? KVIMG_ScrollBarHorizontalGroove : KVIMG_ScrollBarHorizontalGroove_Disabled), 2, 2, 1,
                1);
        else
            drawSkinFromPixmap(painter, groove,
                Image(enabled ? KVIMG_ScrollBarVerticalGroove : KVIMG_ScrollBarVerticalGroove_Disabled), 1, 1, 2, 2);
    }
    if (option->subControls & SC_ScrollBarSlider) {
        const QRect slider = subControlRect(CC_ScrollBar, option, SC_ScrollBarSlider, widget);
        // The slider's centre is tiled along the bar and stretched across it, so a pattern on it
        // keeps its scale however long the slider becomes.
        if (horizontal)
            drawUnstrechedSkinFromPixmap(painter, slider,
                Image(enabled ? KVIMG_ScrollBarHorizontalSlider : KVIMG_ScrollBarHorizontalSlider_Disabled), 3, 3, 1, 1,
                true, false);
        else
            drawUnstrechedSkinFromPixmap(painter, slider,
                Image(enabled ? KVIMG_ScrollBarVerticalSlider : KVIMG_ScrollBarVerticalSlider_Disabled), 1, 1, 3, 3,
                false, true);
    }
}

void C_KVStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // On the number: the toolkit's own elements lie outside Qt's enumeration.
    switch (uint(element)) {
    case CE_PushButton:
        if (option->version >= 1 && qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The calls go through proxy(), so a style wrapped around this one can still replace
            // the panel or the label. The panel is painted first, as the label lies on top of it.
            proxy()->drawPrimitive(PE_PanelButtonCommand, option, painter, widget);
            proxy()->drawControl(CE_PushButtonLabel, option, painter, widget);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (qstyleoption_cast<const QStyleOptionButton*>(option)) {
            drawPushButtonLabel(option, painter, widget);
            return;
        }
        break;
    case CE_ProgressBarGroove:
        drawSkinFromPixmap(painter, option->rect,
            Image(option->state & State_Enabled ? KVIMG_ProgressBarGroove : KVIMG_ProgressBarGroove_Disabled), 4, 4, 4,
            4);
        return;
    case CE_MenuItem: {
        QStyleOptionMenuItem item;
        if (const auto* menu = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
            // A copy is needed to change the palette of a const option. The item itself is still
            // painted by the base style, just with this light button colour.
            item = *menu;
            item.palette.setColor(QPalette::All, QPalette::Button, QColor(250, 250, 250));
            QProxyStyle::drawControl(element, &item, painter, widget);
            return;
        }
        break;
    }
    case CE_HeaderSection: {
        const QBrush fill = option->palette.brush(QPalette::Button);
        // The header is a one-pixel shaded panel filled with the palette's button brush; a pressed
        // section gets the sunken shading.
        qDrawShadePanel(painter, option->rect, option->palette, option->state & State_Sunken, 1, &fill);
        return;
    }
    case CE_ToolBoxTab:
        // False means the widget is not a C_KVToolBox or the option is of another type; the base
        // style then paints the tab.
        if (drawToolBoxTab(option, painter, widget))
            return;
        break;
    case CE_ComboBoxLabel:
        drawComboLabel(option, painter, widget);
        return;
    case CE_KVTabButton:
    case CE_KVVTabButton: {
        const bool vertical = element == CE_KVVTabButton;
        proxy()->drawPrimitive(vertical ? PE_KVVTabPanel : PE_KVTabPanel, option, painter, widget);
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            // The label gets a copy of the option whose rectangle is narrowed to the push button's
            // contents, while the panel above used the full one. Another type of option gets a
            // panel without a label.
            QStyleOptionButton label(*button);
            label.rect = subElementRect(SE_PushButtonContents, option, widget);
            proxy()->drawControl(vertical ? CE_KVVTabLabel : CE_KVTabLabel, &label, painter, widget);
        }
        return;
    }
    case CE_KVTabLabel:
    case CE_KVVTabLabel:
        drawTabLabel(element == CE_KVVTabLabel, option, painter, widget);
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Returns the font drawPushButtonLabel uses for an enabled button, without its colour. The same
// choice is written out there, so a change to one has to be made in both.
QFont C_KVStyle::PushButtonFace(const QWidget* widget, bool over) const
{
    const auto* button = qobject_cast<const C_KVButton*>(widget);
    QColor colour;
    return over ? FaceOf(button ? &button->m_fontMouseOver : nullptr, Font(1), &colour)
                : FaceOf(button ? &button->m_font : nullptr, Font(0), &colour);
}

void C_KVStyle::drawPushButtonLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // The cast is dereferenced unchecked: the caller must have made sure that the option is a
    // QStyleOptionButton, as drawControl does.
    QStyleOptionButton own(*qstyleoption_cast<const QStyleOptionButton*>(option));
    const auto* button = qobject_cast<const C_KVButton*>(widget);
    // Text is coloured from the style's own palette, so a palette set on the widget has no effect
    // on the caption.
    QPalette palette = standardPalette();
    QRect label = subElementRect(SE_PushButtonContents, option, widget);
    // Lowering just the top edge by 3 pixels moves centred content down by about half of that.
    label.setTop(label.top() + 3);
    own.rect = label;

    QColor colour;
    QPixmap icon;
    if (own.state & State_Enabled) {
        icon = own.icon.pixmap(own.iconSize, QIcon::Active, QIcon::On);
        const bool over = own.state & State_MouseOver;
        const QFont face = over ? FaceOf(button ? &button->m_fontMouseOver : nullptr, Font(1), &colour)
                                : FaceOf(button ? &button->m_font : nullptr, Font(0), &colour);
        painter->setFont(face);
        SetText(palette, colour);
        // A pressed button shifts its contents by one pixel. An icon position or text rectangle
        // set on the button is used as it stands and does not shift.
        if (own.state & State_Sunken)
            label.translate(1, 1);
    } else {
        // A disabled button keeps its normal font, but the colour found with it is dropped for a
        // translucent grey.
        painter->setFont(FaceOf(button ? &button->m_font : nullptr, Font(0), &colour));
        icon = own.icon.pixmap(own.iconSize, QIcon::Disabled, QIcon::On);
        palette.setColor(QPalette::All, QPalette::Text, QColor(200, 200, 200, 100));
    }

    if (!icon.isNull()) {
        QPoint at;
        // QPoint::isNull is true for (0, 0), so that position counts as "not set". The icon then
        // goes to the top left corner when there is a caption and to the middle when there is
        // none.
        if (button && !button->m_iconPos.isNull())
            at = button->m_iconPos;
        else if (!own.text.isEmpty())
            at = label.topLeft();
        else
            at = label.center() - QPoint(icon.width() / 2, icon.height() / 2);
        painter->drawPixmap(at, icon);
    }
    if (!own.text.isEmpty()) {
        const QRect textRect = button && button->m_textRect.isValid() ? button->m_textRect : label;
        // "&Choose" of a dialog of Qt's: the mnemonic marks a key, it is not drawn.
        drawItemText(
            painter, textRect, Qt::AlignCenter | Qt::TextHideMnemonic, palette, true, own.text, QPalette::Text);
    }
}

void C_KVStyle::drawTabLabel(bool vertical, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* tab = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (!tab)
        return;
    const auto* button = qobject_cast<const C_KVButton*>(widget);
    const State state = option->state;
    QPalette palette = standardPalette();
    QColor colour;
    // Selected is tested first, so a selected tab keeps the selected font even when disabled or
    // pressed. The button's mouse-over font doubles as its selected font.
    if (state & State_On) {
        painter->setFont(FaceOf(button ? &button->m_fontMouseOver : nullptr, Font(2), &colour));
    } else if (!(state & State_Enabled) || (state & State_Sunken)) {
        painter->setFont(FaceOf(button ? &button->m_font : nullptr, Font(4), &colour));
        // Overrides the colour FaceOf found: a pressed or disabled tab may use the button's own
        // font, but its colour comes from the skin.
        colour = Font(4).color;
    } else {
        painter->setFont(FaceOf(button ? &button->m_font : nullptr, Font(3), &colour));
    }
    SetText(palette, colour);

    // Vertical tabs have their text centred in the full rectangle and return before the icon code,
    // so they show no icon.
    if (vertical) {
        drawItemText(painter, option->rect, Qt::AlignCenter, palette, true, tab->text, QPalette::Text);
        return;
    }
    drawItemText(painter, option->rect.adjusted(0, 4, 0, 0), Qt::AlignCenter, palette, true, tab->text, QPalette::Text);
    // The icon's 24x24 box starts at m_tabIconsOffset in the painter's coordinates, independent of
    // option->rect.
    if (!tab->icon.isNull())
        drawItemPixmap(painter, QRect(m_tabIconsOffset, QSize(24, 24)), Qt::AlignLeft | Qt::AlignVCenter,
            tab->icon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off));
}

bool C_KVStyle::drawToolBoxTab(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* box = qobject_cast<const C_KVToolBox*>(widget);
    const auto* tab = qstyleoption_cast<const QStyleOptionToolBox*>(option);
    if (!box || !tab)
        return false;
    // True tells drawControl that the tab is dealt with; false would let the base style paint the
    // tab that is meant to stay hidden.
    if (tab->text == kInvisibleTab)
        return true;
    const QPalette palette = standardPalette();
    const QRect rect = subElementRect(SE_ToolBoxTabContents, option, widget);
    drawSkinFromPixmap(painter, rect, Image(KVIMG_ToolBoxTab), 2, 2, 2, 2);

    // Two overlapping boxes share the tab: a holds the left-aligned icon and title, b the
    // right-aligned arrow and caption. The left edge of a is a fixed 5, not measured from the
    // tab's own left edge.
    QRect a(QPoint(5, rect.top()), QPoint(rect.right(), rect.bottom()));
    QRect b(QPoint(rect.left(), rect.top()), QPoint(rect.right() - 5, rect.bottom()));
    const QPixmap item = box->getItemPixmap(tab->text);
    if (!item.isNull())
        drawItemPixmap(painter, a, Qt::AlignLeft | Qt::AlignVCenter, item);

    // The open page is recognised by its title, as is its icon above. Pages in one tool box need
    // different titles, or those sharing the current page's title show as open together.
    const bool open = tab->text == box->itemText(box->currentIndex());
    drawItemPixmap(
        painter, b, Qt::AlignRight | Qt::AlignVCenter, Image(open ? KVIMG_ToolBoxArrowUp : KVIMG_ToolBoxArrowDown));
    // The arrow has been painted by now, so b can be narrowed for the caption beside it. Example:
    // on a tab from x 0 to 199 the arrow ends at 194 and the caption gets 50 to 169.
    b.setLeft(b.left() + 50);
    b.setRight(b.right() - 25);
    drawItemText(painter, b, Qt::AlignRight | Qt::AlignVCenter, palette, true, open ? m_toolBoxClose : m_toolBoxOpen,
        QPalette::Text);

    // The title starts at 25, which leaves the icon 20 pixels from x 5 to 24.
    a.setLeft(25);
    drawItemText(painter, a, Qt::AlignLeft | Qt::AlignVCenter, palette, true, tab->text, QPalette::Text);
    return true;
}

void C_KVStyle::drawComboLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    QRect textRect = option->rect.adjusted(10, 0, 0, 0);
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (!combo)
        return;
    const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
    painter->save();
    // Clipping to the edit field keeps a long text from running under the arrow button. It lasts
    // until the restore at the end, so a return added in between must restore the painter too.
    painter->setClipRect(field);
    if (!combo->currentIcon.isNull()) {
        const QIcon::Mode mode = combo->state & State_Enabled ? QIcon::Normal : QIcon::Disabled;
        const QPixmap pixmap = combo->currentIcon.pixmap(combo->iconSize, mode);
        QRect iconBox(field);
        iconBox.setWidth(combo->iconSize.width() + 4);
        // alignedRect mirrors the position for right-to-left layouts, and the text is shifted the
        // opposite way below. Example: a 16 pixel icon gets a box of 20, and the text moves by the
        // same 20.
        iconBox = alignedRect(combo->direction, Qt::AlignLeft | Qt::AlignVCenter, iconBox.size(), field);
        if (combo->editable)
            painter->fillRect(iconBox, combo->palette.brush(QPalette::Base));
        drawItemPixmap(painter, iconBox, Qt::AlignCenter, pixmap);
        const int shift = combo->iconSize.width() + 4;
        textRect.translate(combo->direction == Qt::RightToLeft ? -shift : shift, 0);
    }
    // In an editable combo box the line edit shows the text itself; painting it here as well would
    // double it.
    if (!combo->editable && !combo->currentText.isEmpty()) {
        // With a widget at hand its palette, enabled state and foreground role decide how the text
        // looks; the option's values serve when there is none.
        const QPalette palette = widget ? widget->palette() : combo->palette;
        const bool enabled = widget ? widget->isEnabled() : bool(combo->state & State_Enabled);
        const QPalette::ColorRole role = widget ? widget->foregroundRole() : QPalette::ButtonText;
        drawItemText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter, palette, enabled, combo->currentText, role);
    }
    painter->restore();
}
