#include "gui/widgets/KVToolkitSkin.h"

#include "gui/custo/C_KVCustoInterpreter.h"
#include "gui/custo/C_KVGUICustomCenter.h"
#include "gui/widgets/C_KVButton.h"
#include "gui/widgets/C_KVButtonOnOff.h"
#include "gui/widgets/C_KVLink.h"
#include "gui/widgets/C_KVPanel.h"

namespace kvtoolkit {

namespace {

// The valid entry of the widget's object name in one of the interpreter's maps; null otherwise.
template <typename Entry>
const Entry* Find(const C_KVGUICustomCenter& centre, const QWidget* widget,
    const QMap<QString, Entry>& (C_KVCustoInterpreter::*map)() const)
{
    const C_KVCustoInterpreter* interpreter = centre.GetInterpreter();
    if (!widget || !interpreter || widget->objectName().isEmpty())
        return nullptr;
    const QMap<QString, Entry>& entries = (interpreter->*map)();
    const auto it = entries.constFind(widget->objectName());
    return it != entries.constEnd() && it.value().isValid() ? &it.value() : nullptr;
}

C_KVFont ButtonFont(const C_KVGUICustomCenter& centre, const QString& name)
{
    const s_KVSkinFont font = centre.GetFont(name);
    return font.IsValid() ? C_KVFont(font.font, font.color) : C_KVFont();
}

} // namespace

bool CustomizePanel(C_KVGUICustomCenter& centre, C_KVPanel* panel)
{
    const C_KVCustoPanel* entry = Find(centre, panel, &C_KVCustoInterpreter::GetPanels);
    if (!entry)
        return false;
    bool present = false;
    const bool visible = entry->visible(present);
    if (present)
        panel->setVisible(visible);
    const bool enable = entry->enable(present);
    if (present)
        panel->setEnabled(enable);
    const QString background = entry->background(present);
    if (present) {
        const QRect border = entry->border(present);
        // A border entry is read as left, right, top, bottom.
        const C_KVPanelBorder widths
            = present ? C_KVPanelBorder(border.x(), border.y(), border.width(), border.height()) : C_KVPanelBorder();
        panel->SetSkin(centre.GetPixmap(background), widths);
    }
    const QRect geometry = entry->geometry(present);
    if (present)
        panel->setGeometry(geometry);
    return true;
}

bool CustomizeButton(C_KVGUICustomCenter& centre, C_KVButton* button)
{
    const C_KVCustoButton* entry = Find(centre, button, &C_KVCustoInterpreter::GetButtons);
    if (!entry)
        return false;
    centre.CustomizeWidget(button, *entry);
    centre.CustomizeTextWidget(button, *entry);
    bool present = false;
    const QString textName = entry->text(present);
    if (auto* onOff = qobject_cast<C_KVButtonOnOff*>(button); onOff && present) {
        const QString text = centre.GetString(textName);
        if (!text.isEmpty())
            onOff->SetTexts(text, text);
    }
    // The style paints a button with the button's own fonts, not with the widget's.
    const C_KVFont over = ButtonFont(centre, entry->font_mouseover(present));
    if (present && over.isValid())
        button->m_fontMouseOver = over;
    const C_KVFont normal = ButtonFont(centre, entry->font(present));
    if (present && normal.isValid())
        button->m_font = normal;
    const QString imageNormal = entry->img_normal(present);
    if (present)
        button->m_pixNormal = centre.GetPixmap(imageNormal);
    const QString imageClick = entry->img_click(present);
    if (present)
        button->m_pixClick = centre.GetPixmap(imageClick);
    const QString imageDisable = entry->img_disable(present);
    if (present)
        button->m_pixDisable = centre.GetPixmap(imageDisable);
    button->update();
    return true;
}

bool CustomizeLink(C_KVGUICustomCenter& centre, C_KVLink* link)
{
    const C_KVCustoLink* entry = Find(centre, link, &C_KVCustoInterpreter::GetLinks);
    if (!entry)
        return false;
    centre.CustomizeWidget(link, *entry);
    centre.CustomizeTextWidget(link, *entry);
    bool present = false;
    const QString url = entry->url(present);
    if (present) {
        const QString target = centre.GetString(url);
        link->SetTarget(target.isEmpty() ? url : target);
    }
    return true;
}

bool SkinToolkitWidget(C_KVGUICustomCenter& centre, QWidget* widget)
{
    if (auto* panel = qobject_cast<C_KVPanel*>(widget); panel && CustomizePanel(centre, panel))
        return true;
    if (auto* button = qobject_cast<C_KVButton*>(widget); button && CustomizeButton(centre, button))
        return true;
    auto* link = qobject_cast<C_KVLink*>(widget);
    return link && CustomizeLink(centre, link);
}

bool PlaceToolkitWidget(QWidget* widget, const QRect& geometry)
{
    if (auto* label = qobject_cast<C_KVLabel*>(widget)) {
        label->setGeometry(geometry);
        return true;
    }
    if (auto* panel = qobject_cast<C_KVPanel*>(widget)) {
        panel->setGeometry(geometry);
        return true;
    }
    return false;
}

} // namespace kvtoolkit
