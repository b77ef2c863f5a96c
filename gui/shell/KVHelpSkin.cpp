#include "gui/shell/KVHelpSkin.h"

#include "gui/custo/C_KVCustoInterpreter.h"
#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVPanel.h"

namespace {

bool SkinPanel(C_KVGUICenter& centre, C_KVPanel* panel, const C_KVCustoPanel& entry)
{
    bool present = false;
    const QRect geometry = entry.geometry(present);
    if (present)
        panel->setGeometry(geometry);
    const QString background = entry.background(present);
    if (present) {
        const QRect border = entry.border(present);
        const C_KVPanelBorder widths
            = present ? C_KVPanelBorder(border.x(), border.y(), border.width(), border.height()) : C_KVPanelBorder();
        panel->SetSkin(centre.GetPixmap(background), widths);
    }
    const bool visible = entry.visible(present);
    if (present)
        panel->setVisible(visible);
    const bool enable = entry.enable(present);
    if (present)
        panel->setEnabled(enable);
    return true;
}

bool SkinButton(C_KVGUICenter& centre, C_KVButton* button, const C_KVCustoButton& entry)
{
    centre.CustomizeWidget(button, entry);
    centre.CustomizeTextWidget(button, entry);
    bool present = false;
    // The style paints the button's own fonts: the entry's font would else reach the widget alone.
    const s_KVSkinFont font = centre.GetFont(entry.font(present));
    if (present && font.IsValid()) {
        button->m_font = C_KVFont(font.font, font.color);
        button->m_fontMouseOver = button->m_font;
    }
    const s_KVSkinFont over = centre.GetFont(entry.font_mouseover(present));
    if (present && over.IsValid())
        button->m_fontMouseOver = C_KVFont(over.font, over.color);
    const QString normal = entry.img_normal(present);
    if (present)
        button->m_pixNormal = centre.GetPixmap(normal);
    const QString click = entry.img_click(present);
    if (present)
        button->m_pixClick = centre.GetPixmap(click);
    const QString disable = entry.img_disable(present);
    if (present)
        button->m_pixDisable = centre.GetPixmap(disable);
    button->update();
    return true;
}

} // namespace

bool KVSkinHelpPart(QWidget* widget)
{
    C_KVGUICenter* centre = GetGUICenter();
    if (!centre || !widget)
        return false;
    if (centre->CustomizeObject(widget))
        return true;
    const C_KVCustoInterpreter* interpreter = centre->GetInterpreter();
    if (!interpreter)
        return false;
    const QString name = widget->objectName();
    if (auto* panel = qobject_cast<C_KVPanel*>(widget)) {
        const auto it = interpreter->GetPanels().constFind(name);
        if (it != interpreter->GetPanels().constEnd())
            return SkinPanel(*centre, panel, it.value());
    }
    if (auto* button = qobject_cast<C_KVButton*>(widget)) {
        const auto it = interpreter->GetButtons().constFind(name);
        if (it != interpreter->GetButtons().constEnd())
            return SkinButton(*centre, button, it.value());
    }
    return false;
}
