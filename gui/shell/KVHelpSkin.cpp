/*
 * Looks the customisation centre up on each call, so timing matters.
 */
#include "gui/shell/KVHelpSkin.h"

#include "gui/custo/C_KVGUICenter.h"

bool KVSkinHelpPart(QWidget* widget)
{
    C_KVGUICenter* centre = GetGUICenter();
    return centre && centre->CustomizeObject(widget);
}
