// The application-wide skin style: Qt's classic look under the skin's palette, keeping the button
// and tab fonts and the two colours the customisation gives it.
#pragma once

#include "gui/custo/KVCustoParts.h"

#include <QProxyStyle>

class C_KVStyle : public QProxyStyle, public I_KVSkinStyle
{
    Q_OBJECT
public:
    // The five fonts stay the caller's, for the rest of the process.
    C_KVStyle(s_KVSkinFont* fonts, const QColor& select, const QColor& object);

    QStyle* AsStyle() override { return this; }
    void initializePixmaps() override;
    QPalette standardPalette() const override;
    // A tool-box header titled "#KV#invisible" (the hidden last page) is not drawn.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(
        PixelMetric metric, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;

    // The hover fade of a button: over the area both images share, each channel of the first becomes
    // a*(255-alpha)/255 + b*alpha/255 in integers (alpha cut to 0..255); the rest keeps the first image.
    static QImage BlendImages(const QImage& from, const QImage& to, int alpha);

    const s_KVSkinFont* GetFonts() const { return m_fonts; }

private:
    s_KVSkinFont* m_fonts;
    QColor m_select;
    QColor m_object;
};
