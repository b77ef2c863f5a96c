#include "gui/widgets/KVWidgetsLayer.h"

#include "gui/custo/KVCustoParts.h"
#include "gui/widgets/C_KVStyle.h"
#include "gui/widgets/KVToolkitSkin.h"

namespace {
I_KVSkinStyle* MakeStyle(s_KVSkinFont* fonts, const QColor& select, const QColor& object)
{
    return new C_KVStyle(fonts, select, object);
}
} // namespace

bool KVInstallWidgetsLayer()
{
    if (KVGetCustoParts())
        return true;
    s_KVCustoParts parts;
    parts.makeStyle = &MakeStyle;
    parts.skinToolkitWidget = &kvtoolkit::SkinToolkitWidget;
    parts.placeToolkitWidget = &kvtoolkit::PlaceToolkitWidget;
    return KVInstallCustoParts(parts);
}
