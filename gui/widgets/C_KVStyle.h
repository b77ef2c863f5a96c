// The application-wide skin style: paints the standard controls, the tab buttons and the tool-box
// headers from 53 skin images cut in nine parts, over Qt's classic look, and gives the skin's palette.
#pragma once

#include "gui/custo/KVCustoParts.h"

#include <QPixmap>
#include <QProxyStyle>

// The index of a skin image; the order of the resource identifiers the style loads.
enum e_KVStyleImage : int {
    KVIMG_CheckBox = 0,
    KVIMG_CheckBox_Checked,
    KVIMG_CheckBox_Tristate,
    KVIMG_CheckBox_Disabled,
    KVIMG_CheckBox_Checked_Disabled,
    KVIMG_CheckBox_Tristate_Disabled,
    KVIMG_RadioButton,
    KVIMG_RadioButton_Checked,
    KVIMG_RadioButton_Disabled,
    KVIMG_RadioButton_Checked_Disabled,
    KVIMG_PushButton,
    KVIMG_PushButton_Disabled,
    KVIMG_PushButton_Clicked,
    KVIMG_ComboField,
    KVIMG_ComboButton,
    KVIMG_ComboButtonClicked,
    KVIMG_ComboEdit,
    KVIMG_ComboEditDisabled,
    KVIMG_LineEdit,
    KVIMG_ProgressBarGroove,
    KVIMG_ProgressBarChunk,
    KVIMG_ProgressBarGroove_Disabled,
    KVIMG_ScrollBarHorizontalGroove,
    KVIMG_ScrollBarHorizontalSlider,
    KVIMG_ScrollBarHorizontalGroove_Disabled,
    KVIMG_ScrollBarHorizontalSlider_Disabled,
    KVIMG_ScrollBarVerticalGroove,
    KVIMG_ScrollBarVerticalSlider,
    KVIMG_ScrollBarVerticalGroove_Disabled,
    KVIMG_ScrollBarVerticalSlider_Disabled,
    KVIMG_ArrowUp,
    KVIMG_ArrowDown,
    KVIMG_ArrowLeft,
    KVIMG_ArrowRight,
    KVIMG_ArrowUp_Disabled,
    KVIMG_ArrowDown_Disabled,
    KVIMG_ArrowLeft_Disabled,
    KVIMG_ArrowRight_Disabled,
    KVIMG_TabBarButton,
    KVIMG_TabBarButton_Clicked,
    KVIMG_VerticalTabBarButton,
    KVIMG_VerticalTabBarButton_Clicked,
    KVIMG_OpenFileDialogButton,
    KVIMG_OpenFileDialogButtonOnMouseOver,
    KVIMG_PushButtonON,
    KVIMG_PushButtonOFF,
    KVIMG_PushButtonON_Clicked,
    KVIMG_PushButtonOFF_Clicked,
    KVIMG_PushButtonON_Disabled,
    KVIMG_PushButtonOFF_Disabled,
    KVIMG_ToolBoxTab,
    KVIMG_ToolBoxArrowUp,
    KVIMG_ToolBoxArrowDown,
    KVIMG_Count
};

// The nine parts of a skin image laid onto a target, each a source rectangle in the image and a target
// rectangle on the surface.
struct S_SkinSet {
    enum Part { TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right, Centre, PartCount };
    QRect source[PartCount];
    QRect target[PartCount];
};

class C_KVStyle : public QProxyStyle, public I_KVSkinStyle
{
    Q_OBJECT
public:
    // The toolkit's own elements, numbered from Qt's custom bases.
    static constexpr PrimitiveElement PE_KVTabPanel = PrimitiveElement(PE_CustomBase + 1);
    static constexpr PrimitiveElement PE_KVVTabPanel = PrimitiveElement(PE_CustomBase + 2);
    static constexpr PrimitiveElement PE_KVFileDialogPanel = PrimitiveElement(PE_CustomBase + 3);
    static constexpr ControlElement CE_KVTabButton = ControlElement(CE_CustomBase + 1);
    static constexpr ControlElement CE_KVVTabButton = ControlElement(CE_CustomBase + 2);
    static constexpr ControlElement CE_KVTabLabel = ControlElement(CE_CustomBase + 3);
    static constexpr ControlElement CE_KVVTabLabel = ControlElement(CE_CustomBase + 4);

    // The font a push button's label is painted with, at rest or under the mouse: its own skin
    // font, else the style's.
    QFont PushButtonFace(const QWidget* widget, bool over) const;

    // The resource identifier of each image, in index order.
    static const char* const kImageIds[KVIMG_Count];

    // The five fonts (button, button under the mouse, checked tab, idle tab, disabled or pressed tab)
    // stay the caller's, for the rest of the process.
    C_KVStyle(s_KVSkinFont* fonts, const QColor& select, const QColor& object);

    QStyle* AsStyle() override { return this; }
    void initializePixmaps(const C_KVGUICustomCenter& centre) override;

    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;

    // Owned by the style; null for an index out of range.
    QPixmap* getPixmap(e_KVStyleImage image);
    QPixmap* getPixmap(int image);

    // Nine-slice drawing; the borders always in the order left, right, top, bottom.
    static S_SkinSet calculateSkin(const QRect& target, const QSize& image, int left, int right, int top, int bottom);
    // Corners at their size, edges and centre stretched; parts whose source is empty are skipped.
    static void drawSkinFromPixmap(
        QPainter* painter, const QRect& target, const QPixmap& image, int left, int right, int top, int bottom);
    // The centre tiled in the directions asked (and stretched in the others).
    static void drawUnstrechedSkinFromPixmap(QPainter* painter, const QRect& target, const QPixmap& image, int left,
        int right, int top, int bottom, bool tileHorizontally, bool tileVertically);
    // The nine parts of a blend of two images (alpha 0 the first, 255 the second).
    static void drawAlphaSkinFromPixmap(QPainter* painter, const QRect& target, const QPixmap& from, const QPixmap& to,
        int alpha, int left, int right, int top, int bottom);
    static QPixmap cutPixmap(const QPixmap& image, const QRect& rect);

    // The hover fade of a button: over the area both images share, each channel of the first becomes
    // a*(255-alpha)/255 + b*alpha/255 in integers (alpha cut to 0..255); the rest keeps the first image.
    static QImage BlendImages(const QImage& from, const QImage& to, int alpha);

    const s_KVSkinFont* GetFonts() const { return m_fonts; }

    // The top-left corner of the 24x24 icon box of horizontal tab labels.
    static QPoint m_tabIconsOffset;

private:
    const QPixmap& Image(int index) const { return m_images[index]; }
    s_KVSkinFont Font(int index) const;
    void drawPushButtonPanel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawTabPanel(bool vertical, const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawPushButtonLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawTabLabel(bool vertical, const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    bool drawToolBoxTab(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawComboLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawSpinBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void drawComboBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    void drawScrollBar(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;

    QPixmap m_images[KVIMG_Count];
    QColor m_select;
    QColor m_object;
    s_KVSkinFont* m_fonts;
    // The tool box's open and close hints, read with the images.
    QString m_toolBoxClose;
    QString m_toolBoxOpen;
};
