// What the settings dialogs and panels share: the Conf behaviour they talk to, fonts and images of the
// skin by name, the skinned popup frame of their dialogs and the warning box that answers a refusal.
#pragma once

#include "gui/widgets/C_KVFont.h"
#include "gui/widgets/C_KVMessageBox.h"

#include <QPixmap>
#include <QString>

class C_KVBackupGUI;
class C_KVBehaviorConf;
class C_KVLabel;
class QDialog;
class QWidget;

namespace kvsettings {

// Null without the engine's behaviour layer.
C_KVBehaviorConf* Conf();
// The customisation font of the role (an "IDFONT_KVFONT_" name); the normal font when it has none.
C_KVFont Font(const char* role);
QPixmap Pixmap(const char* id);
// A customisation switch; false without the GUI centre.
bool Switch(const char* key);
QString String(const char* key);
// Applies the customisation's entry of the widget's object name, button and panel entries included.
bool Customize(QWidget* widget);
// Gives the widget the font's face and text colour; an invalid font changes nothing.
void ApplyFont(QWidget* widget, const C_KVFont& font);

// The frame of every settings dialog: frameless, never ending the application, of a fixed size, the
// popup border image over it and the popup background inset by the window's popup border width.
struct s_PopupFrame {
    C_KVLabel* border = nullptr;
    C_KVLabel* background = nullptr;
};
s_PopupFrame MakePopupFrame(QDialog* dialog, C_KVBackupGUI* gui, int width, int height);
// Stretches the frame to a new height of the dialog.
void ResizePopupFrame(const s_PopupFrame& frame, QDialog* dialog, C_KVBackupGUI* gui, int width, int height);
// Re-parents the built dialog to its opener as a frameless dialog window, hidden until the opener runs
// it. A splash-screen window would take no keyboard focus here and could not end a modal run.
void AttachToOpener(QDialog* dialog, QWidget* parent);

// A modal message box over the parent (200 x 20, the skin's box image, border 5): the text, the
// buttons, and with countdown seconds above 0 a countdown that closes it. The main window's modal
// mode is on while it runs. The index of the pressed button, or the box's own results.
int ShowMessage(QWidget* parent, const QString& text, e_KVMessageBoxIcon icon, const QStringList& buttons,
    int buttonWidth, int countdown = 0);
// A warning with one "Ok" button 40 pixels wide.
void ShowWarning(QWidget* parent, const QString& text);
// The length of one countdown second of these boxes (tests shorten it).
void SetCountdownTick(int milliseconds);

} // namespace kvsettings
