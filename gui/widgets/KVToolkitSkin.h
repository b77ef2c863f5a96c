// The customisation centre's skin steps for the toolkit's own widget kinds: a panel's place, skin
// image and border, a button's fonts and images, a link's target, and the placing of labels and
// panels through their own geometry. Installed into the centre by KVInstallWidgetsLayer().
#pragma once

class C_KVButton;
class C_KVGUICustomCenter;
class C_KVLink;
class C_KVPanel;
class QRect;
class QWidget;

namespace kvtoolkit {

// Each false for a null widget, an empty object name, a name without entry of its kind, or an entry
// that is not valid.
bool CustomizePanel(C_KVGUICustomCenter& centre, C_KVPanel* panel);
bool CustomizeButton(C_KVGUICustomCenter& centre, C_KVButton* button);
bool CustomizeLink(C_KVGUICustomCenter& centre, C_KVLink* link);
// The panel, button and link steps in this order, for whichever kind the widget is.
bool SkinToolkitWidget(C_KVGUICustomCenter& centre, QWidget* widget);
// A label (with its background) or a panel (with its skin slices) placed by its own geometry; false
// for any other widget.
bool PlaceToolkitWidget(QWidget* widget, const QRect& geometry);

} // namespace kvtoolkit
