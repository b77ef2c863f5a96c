// What the customisation centre takes from the widget toolkit above it: the skin style's maker and
// the skin step of the toolkit's own widget kinds (panels, buttons, labels, links). The toolkit
// installs them once at start-up; the centre reports a missing maker as an error.
#pragma once

#include <QColor>
#include <QFont>

class C_KVGUICustomCenter;
class QRect;
class QStyle;
class QWidget;

// A font of the skin with its text colour; valid exactly when the colour is.
struct s_KVSkinFont {
    QFont font;
    QColor color;
    bool IsValid() const { return color.isValid(); }
};

// Border widths of a nine-slice skin, always in the order left, right, top, bottom.
struct s_KVSkinBorder {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    bool operator==(const s_KVSkinBorder& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
};

// The skin style as the centre drives it.
class I_KVSkinStyle
{
public:
    virtual ~I_KVSkinStyle() = default;
    virtual QStyle* AsStyle() = 0;
    // Reloads the style's images (and the texts it draws) from the customisation the centre has just
    // loaded; the style keeps no pointer to the centre.
    virtual void initializePixmaps(const C_KVGUICustomCenter& centre) = 0;
};

// Makes the one skin style from the five button and tab fonts (kept, not owned), the select and the
// object colour.
using KVSkinStyleMaker = I_KVSkinStyle* (*)(s_KVSkinFont* fonts, const QColor& select, const QColor& object);
// Skins a widget of the toolkit's own kinds; false when the widget is none of them or its entry is
// absent or not valid, so that the centre goes on with the standard kinds.
using KVToolkitSkinStep = bool (*)(C_KVGUICustomCenter& centre, QWidget* widget);
// Places a widget of the toolkit's own kinds by its own geometry (a label moves its background, a
// panel recomputes its skin); false for any other widget, which the centre then places itself.
using KVToolkitPlacer = bool (*)(QWidget* widget, const QRect& geometry);

struct s_KVCustoParts {
    KVSkinStyleMaker makeStyle = nullptr;
    KVToolkitSkinStep skinToolkitWidget = nullptr;
    KVToolkitPlacer placeToolkitWidget = nullptr;
};

// Once at start-up; a second call changes nothing and returns false.
bool KVInstallCustoParts(const s_KVCustoParts& parts);
const s_KVCustoParts* KVGetCustoParts();
void KVUninstallCustoParts();
