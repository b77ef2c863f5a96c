// The skin of an image push button {"button": {...}}: the widget members plus the image file names
// "img_normal", "img_click", "img_disable" and the mouse-over font entry "font_mouseover".
#pragma once

#include "gui/custo/C_KVCustoWidget.h"

class C_KVCustoButton : public C_KVCustoWidget
{
public:
    using C_KVCustoWidget::C_KVCustoWidget;

    QString font_mouseover(bool& present) const;
    QString img_normal(bool& present) const;
    QString img_click(bool& present) const;
    QString img_disable(bool& present) const;

    // Only on a validated value.
    void SetImgNormal(const QString& file);
    void SetImgClick(const QString& file);
    void SetImgDisable(const QString& file);
    void SetFontMouseOver(const QString& font);

    bool operator==(const C_KVCustoButton& other) const;
    bool operator!=(const C_KVCustoButton& other) const { return !(*this == other); }

protected:
    QString Parse() const override;
};
