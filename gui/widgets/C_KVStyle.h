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

    const s_KVSkinFont* GetFonts() const { return m_fonts; }

private:
    s_KVSkinFont* m_fonts;
    QColor m_select;
    QColor m_object;
};
