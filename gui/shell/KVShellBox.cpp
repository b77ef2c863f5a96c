/*
 * Changes a message box through its own calls, then turns the line just added into plain text.
 */
#include "gui/shell/KVShellBox.h"

#include "gui/custo/C_KVGUICenter.h"
#include "gui/widgets/C_KVLabel.h"
#include "gui/widgets/C_KVLink.h"

namespace {

void MakePlain(C_KVLabel* label)
{
    label->setTextFormat(Qt::PlainText);
    // The size is worked out again, since plain text can need another width than markup.
    label->adjustSize();
}

} // namespace

void KVSkinShellBox(C_KVMessageBox& box)
{
    if (GetGUICenter())
        box.SetSkin(GetGUICenter()->GetPixmapByID("IDRSC_GUI_MessageBox"), C_KVPanelBorder(5, 5, 5, 5));
}

void KVSetPlainText(C_KVMessageBox& box, const QString& text, e_KVMessageBoxIcon icon)
{
    box.SetText(text, icon);
    // The new line is the last in the list.
    MakePlain(box.Texts().last());
}

void KVAddPlainText(C_KVMessageBox& box, const QString& text)
{
    box.AddText(text);
    MakePlain(box.Texts().last());
}

void KVAddPlainLink(C_KVMessageBox& box, const QString& link)
{
    box.AddLink(link, link);
    MakePlain(box.Links().last());
}
